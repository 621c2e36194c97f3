/*
 * Shows at most one button over a page, chosen afresh from the model's state at each change of
 * page, access or editor. refresh() stores the choice in m_shown, and press() acts on that stored
 * choice, so a click does what the visible title says. A filter on the page's resize events keeps
 * the button centred near the bottom.
 */
#include "Verrin/app/window/PageButtonOverlay.h"

#include "Verrin/app/commands/BrowserModelState.h"
#include "Verrin/app/common/Tints.h"
#include "Verrin/browser/BrowserModel.h"

#include <QEvent>

namespace verrin {
namespace {

// Space between the button and the bottom of the page.
constexpr int bottomPadding = 40;
// A large control: the window's text this much bigger.
constexpr double largeTextScale = 1.2;

}  // namespace

PageButtonOverlay::PageButtonOverlay(BrowserModel& model, QWidget* page) : QPushButton(page), m_model(model)
{
    QFont large = font();
    large.setPointSizeF(large.pointSizeF() * largeTextScale);
    large.setWeight(QFont::DemiBold);
    setFont(large);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(20, 20));
    page->installEventFilter(this);
    connect(this, &QPushButton::clicked, this, &PageButtonOverlay::press);
    // The braced list deduces a single type, so a signal added here must have the same signature
    // as the others.
    for (auto changed : {&BrowserModel::pageChanged, &BrowserModel::accessChanged, &BrowserModel::editorChanged})
        connect(&model, changed, this, &PageButtonOverlay::refresh);
    refresh();
}

void PageButtonOverlay::refresh()
{
    // The editor takes the page's place, and with it the button's.
    m_shown = m_model.editor() ? PageButton::none : pageButton(browserState(m_model));
    if (m_shown == PageButton::none) {
        hide();
        return;
    }
    const bool signIn = m_shown == PageButton::signInToView;
    setText(pageButtonTitle(m_shown));
    const QColor tint = tintColor(signIn ? Tint::orange : Tint::green, palette());
    setIcon(tintedIcon(themedIcon(signIn ? Icon::signIn : Icon::newPage), Qt::white));
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 18px;"
                                 " padding: 8px 22px; } QPushButton:hover { background: %2; }")
                      .arg(tint.name(), tint.darker(112).name()));
    // The new title may change the button's width, so the size has to be settled before place()
    // centres by it.
    adjustSize();
    place();
    show();
    raise();
}

void PageButtonOverlay::press()
{
    // The request is a counter: going from 3 to 4 makes a second press differ from the first.
    if (m_shown == PageButton::signInToView)
        m_model.setSignInRequest(m_model.signInRequest() + 1);
    else if (m_shown == PageButton::createThisPage)
        m_model.edit();
}

bool PageButtonOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QPushButton::eventFilter(watched, event);
}

void PageButtonOverlay::place()
{
    const QWidget* page = parentWidget();
    // On a page of 800 by 600, a button of 200 by 40 lands at x 300 and y 520.
    move((page->width() - width()) / 2, page->height() - bottomPadding - height());
}

}  // namespace verrin
