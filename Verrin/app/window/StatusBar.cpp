/*
 * Shows the window's state and the application's state in one row of widgets and turns clicks into
 * signals. setState() stores both and refreshes each part from what the StatusBarContent functions
 * return; the one derived fact kept is m_markCanLink, which the mark button's click reads. A
 * palette change replays the stored state to recolour icons and tints, with m_retinting guarding
 * against recursion.
 */
#include "Verrin/app/window/StatusBar.h"

#include "Verrin/app/common/ElidedLabel.h"
#include "Verrin/app/window/StatusBarContent.h"
#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/app/common/Tints.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>


namespace verrin {
namespace {

constexpr int barHeight = 22;
constexpr int sidePadding = 12;
constexpr int statusItemSpacing = 10;
constexpr int iconSize = 14;
// The caption font: this much of the window's font size.
constexpr double captionScale = 0.85;

QToolButton* plainButton(QWidget* parent, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

}  // namespace

StatusBar::StatusBar(QWidget* parent)
    : QWidget(parent)
    , m_statusIcon(new QLabel(this))
    , m_statusText(new ElidedLabel(this))
    , m_secondText(new QLabel(this))
    , m_markButton(plainButton(this, QStringLiteral("mark")))
    , m_forgetButton(plainButton(this, QStringLiteral("forgetMark")))
    , m_zoomButton(plainButton(this, QStringLiteral("zoom")))
    , m_languageButton(plainButton(this, QStringLiteral("languages")))
    , m_languageMenu(new QMenu(this))
    , m_devToolsButton(plainButton(this, QStringLiteral("developerTools")))
{
    setFixedHeight(barHeight);
    QFont caption = font();
    // A window font of 10 points gives 8.5 here, and the children inherit it from the bar.
    caption.setPointSizeF(caption.pointSizeF() * captionScale);
    setFont(caption);
    // Tinting can send a palette change, which runs changeEvent() and setState() this early. That
    // works because the initializer list has already created every child they touch.
    applyTint(*this, Tint::secondary);
    m_statusText->setObjectName(QStringLiteral("status"));
    m_secondText->setObjectName(QStringLiteral("secondStatus"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sidePadding, 0, sidePadding, 0);
    row->setSpacing(statusItemSpacing);
    row->addWidget(m_statusIcon);
    row->addWidget(m_statusText);
    row->addWidget(m_secondText);
    row->addStretch();
    row->addWidget(m_markButton);
    row->addWidget(m_forgetButton);
    row->addWidget(m_zoomButton);
    row->addWidget(m_languageButton);
    row->addWidget(m_devToolsButton);

    m_forgetButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // An icon-only button does not draw its text, but the text still names it to assistive
    // technology.
    m_forgetButton->setText(forgetMarkTitle());
    m_forgetButton->setToolTip(forgetMarkHelp());
    m_zoomButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_zoomButton->setToolTip(zoomButtonHelp());
    m_devToolsButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_devToolsButton->setText(developerToolsTitle());
    m_devToolsButton->setToolTip(developerToolsHelp());
    m_devToolsButton->setEnabled(commandBuilt(Command::toggleDevTools));

    connect(m_markButton, &QToolButton::clicked, this, [this] {
        // Read at the click, so the answer is that of the latest setState(). When it is false the
        // chip acts as a plain label and the click is dropped.
        if (m_markCanLink)
            Q_EMIT linkToMarked();
    });
    connect(m_forgetButton, &QToolButton::clicked, this, &StatusBar::forgetMark);
    connect(m_zoomButton, &QToolButton::clicked, this, &StatusBar::resetZoom);
    connect(m_devToolsButton, &QToolButton::clicked, this, &StatusBar::toggleDevTools);
    // Gives every part a defined look before the window supplies its first real state.
    setState({}, {});
}

void StatusBar::setState(const BrowserState& state, const AppState& app)
{
    // When changeEvent() replays the state, the arguments are these members themselves, so both
    // types must tolerate being assigned to themselves.
    m_state = state;
    m_app = app;
    m_forgetButton->setIcon(themedIcon(Icon::forgetMark, palette()));
    m_languageButton->setIcon(themedIcon(Icon::languages, palette()));
    m_devToolsButton->setIcon(themedIcon(Icon::developerTools, palette()));
    showStatus(state);
    showMark(state, app.mark);
    showZoom(app.zoom);
    showLanguages(state);
    applyTint(*m_devToolsButton, state.showsDevTools ? Tint::accent : Tint::secondary);
}

void StatusBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Icons and tints follow the window's colours; tinting changes the
    // palette once more.
    if (event->type() != QEvent::PaletteChange || m_retinting)
        return;
    // Raised before the first tint, since a palette change is delivered at once, inside the call
    // that causes it. Without the flag each replay would start another.
    m_retinting = true;
    applyTint(*this, Tint::secondary);
    setState(m_state, m_app);
    m_retinting = false;
}

void StatusBar::showStatus(const BrowserState& state)
{
    using Kind = StatusItem::Kind;
    const StatusItem item = statusItem(state);
    // Timings show text alone; a pixmap left from an earlier link or failure stays hidden with its
    // label.
    const bool iconShown = item.kind == Kind::link || item.kind == Kind::failure;
    m_statusIcon->setVisible(iconShown);
    if (iconShown)
        m_statusIcon->setPixmap(
            themedIcon(item.kind == Kind::link ? Icon::link : Icon::warning, palette()).pixmap(iconSize));
    m_statusText->setVisible(item.kind != Kind::none);
    m_statusText->setText(item.text);
    applyTint(*m_statusText, item.kind == Kind::failure ? Tint::orange : Tint::secondary);
    m_secondText->setVisible(!item.secondText.isEmpty());
    m_secondText->setText(item.secondText);
    m_secondText->setToolTip(item.secondHelp);
}

void StatusBar::showMark(const BrowserState& state, const std::optional<MarkedPage>& mark)
{
    m_markButton->setVisible(mark.has_value());
    m_forgetButton->setVisible(mark.has_value());
    if (!mark) {
        // Without a mark there is nothing to link to, so the answer for the previous one must not
        // linger.
        m_markCanLink = false;
        return;
    }
    const MarkChipContent chip = markChipContent(state, *mark);
    m_markCanLink = chip.canLink;
    m_markButton->setText(menuItemText(chip.title));
    m_markButton->setIcon(themedIcon(chip.icon, palette()));
    m_markButton->setToolTip(chip.help);
    // Tab focus excludes focus by clicking, so pressing the chip does not take the keyboard focus
    // from the page whose words are selected. As a label, the chip is skipped by the Tab key too.
    m_markButton->setFocusPolicy(chip.canLink ? Qt::TabFocus : Qt::NoFocus);
    applyTint(*m_markButton, chip.canLink ? Tint::accent : Tint::secondary);
}

void StatusBar::showZoom(double zoom)
{
    const auto title = zoomButtonTitle(zoom);
    m_zoomButton->setVisible(title.has_value());
    m_zoomButton->setText(title.value_or(QString()));
}

void StatusBar::showLanguages(const BrowserState& state)
{
    using Kind = LanguageMenuContent::Kind;
    const LanguageMenuContent content = languageMenuContent(state);
    m_languageButton->setVisible(content.kind != Kind::none);
    m_languageButton->setText(menuItemText(content.title));
    m_languageButton->setToolTip(content.help);
    // Clearing deletes the actions the menu owns, and their connections with them, so repeated
    // calls do not pile up entries.
    m_languageMenu->clear();
    for (const auto& item : content.items) {
        connect(m_languageMenu->addAction(menuItemText(item.name)), &QAction::triggered, this,
            [this, url = item.url] { Q_EMIT openAddress(url); });
    }
    const bool isMenu = content.kind == Kind::menu;
    // A label gets no menu, and since nothing is connected to this button's click, pressing it has
    // no effect. The menu itself stays a child of the bar and is kept for the next page that needs
    // it.
    m_languageButton->setMenu(isMenu ? m_languageMenu : nullptr);
    m_languageButton->setPopupMode(QToolButton::InstantPopup);
}

}  // namespace verrin
