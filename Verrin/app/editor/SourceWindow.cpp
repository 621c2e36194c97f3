/*
 * Keeps a registry of open source windows and shows one page's source in each, under a strip of
 * facts about it. A request goes to open, which raises the window found for an equal request or
 * makes a new one, registers it and announces the change; the destructor takes it out again and
 * announces that. Within a window, the find bar works through the finder on the text view, and
 * shortcuts drive the bar. The first expose event after showing sets off the shown signal, once in
 * the window's life.
 */
#include "Verrin/app/editor/SourceWindow.h"

#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/app/common/FileSizeText.h"
#include "Verrin/app/common/PlainLabel.h"
#include "Verrin/app/common/Tints.h"
#include "Verrin/app/editor/SourceWindowTextView.h"
#include "Verrin/pageview/FindBar.h"
#include "Verrin/pageview/TextEditFinder.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

namespace verrin {
namespace {

// The strip's caption font: this much of the window's font size.
constexpr double captionScale = 0.85;
// Room at the strip's ends and between its items.
constexpr int stripPadding = 14;
constexpr int stripSpacing = 12;

// The one list behind open, find and openWindows, in opening order. It doesn't own the windows:
// each deletes itself on closing and must leave the list in its destructor, or find would read a
// dangling pointer.
QList<SourceWindow*>& windowsOpen()
{
    static QList<SourceWindow*> windows;
    return windows;
}

}  // namespace

SourceWindow* SourceWindow::open(const SourceRequest& request)
{
    if (SourceWindow* window = find(request)) {
        window->raise();
        window->activateWindow();
        return window;
    }
    auto* window = new SourceWindow(request);
    // Registered before the signal goes out, so that a listener asking for openWindows already
    // finds it.
    windowsOpen().append(window);
    window->show();
    Q_EMIT list().changed();
    return window;
}

SourceWindow* SourceWindow::find(const SourceRequest& request)
{
    for (SourceWindow* window : windowsOpen())
        if (window->request() == request)
            return window;
    return nullptr;
}

// Gives a copy, so a caller can close windows while going through it without upsetting the loop.
QList<SourceWindow*> SourceWindow::openWindows()
{
    return windowsOpen();
}

SourceWindowList& SourceWindow::list()
{
    static SourceWindowList list;
    return list;
}

// The find bar is built from the finder, so m_finder has to stay declared before m_findBar. The
// finder gets a function that looks up m_text when called.
SourceWindow::SourceWindow(const SourceRequest& request)
    : m_request(request)
    , m_text(new SourceWindowTextView(request.source))
    , m_finder(new TextEditFinder([this] { return QList<QWidget*>{m_text}; }, this))
    , m_findBar(new FindBar(*m_finder))
{
    // A window of its own, which outlives the browser window it came from:
    // closing that one does not take the text with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Source of \u201C%1\u201D").arg(request.title));
    setMinimumSize(minimumContentSize);
    resize(openingSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeStrip());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    layout->addWidget(m_findBar);
    layout->addWidget(m_text, 1);
    connect(m_findBar, &FindBar::closed, m_text, [this] { m_text->setFocus(Qt::OtherFocusReason); });
    // The browser window's keys for finding.
    const auto addShortcuts = [this](Command command, const std::function<void()>& action) {
        for (const QKeySequence& keys : commandShortcuts(command))
            connect(new QShortcut(keys, this), &QShortcut::activated, this, action);
    };
    addShortcuts(Command::find, [this] { m_findBar->open(); });
    addShortcuts(Command::findNext, [this] { m_findBar->step(1); });
    addShortcuts(Command::findPrevious, [this] { m_findBar->step(-1); });
    // Ctrl+W closes the window on every desktop, with the desktop's own
    // Close keys, which may leave it out. (Escape closes the find bar.)
    QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    // Added only when missing: two shortcuts with the same keys in one window are ambiguous to Qt,
    // and neither would then fire activated.
    if (!closeKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_W)))
        closeKeys.append(QKeySequence(Qt::CTRL | Qt::Key_W));
    for (const QKeySequence& keys : closeKeys)
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
}

SourceWindow::~SourceWindow()
{
    // Removed before the signal, so that listeners no longer find a window that is being
    // destroyed.
    windowsOpen().removeAll(this);
    Q_EMIT list().changed();
}

// Builds the strip from direct children of m_strip, created in the order information reads them
// back. Another label or line edit added here would show up in that list too.
QWidget* SourceWindow::makeStrip()
{
    m_strip = new QWidget(this);
    m_strip->setFixedHeight(stripHeight);
    m_strip->setAutoFillBackground(true);
    m_strip->setBackgroundRole(QPalette::Window);
    QFont caption = font();
    // The strip's children inherit this font: a window font of 10 points gives captions of 8.5.
    caption.setPointSizeF(caption.pointSizeF() * captionScale);
    m_strip->setFont(caption);
    auto* row = new QHBoxLayout(m_strip);
    row->setContentsMargins(stripPadding, 0, stripPadding, 0);
    row->setSpacing(stripSpacing);
    // The address can be selected and copied whole; a long one scrolls in its field.
    auto* address = new QLineEdit(m_request.url.toString(), m_strip);
    address->setReadOnly(true);
    address->setFrame(false);
    // Shows a long address from its start, where the field would otherwise scroll to its end.
    address->setCursorPosition(0);
    address->setAutoFillBackground(false);
    address->setStyleSheet(u"QLineEdit { background: transparent; }"_qs);
    applyTint(*address, Tint::secondary);
    row->addWidget(address, 1);
    row->addWidget(plainLabel(m_request.contentType, Tint::secondary, m_strip));
    row->addWidget(plainLabel(fileSizeText(m_request.byteCount), Tint::secondary, m_strip));
    if (m_request.etag)
        row->addWidget(plainLabel(tr("ETag %1").arg(*m_request.etag), Tint::secondary, m_strip));
    return m_strip;
}

QStringList SourceWindow::information() const
{
    QStringList items;
    // Direct children only, which leaves out widgets nested inside an item. The address is a line
    // edit and the rest are labels, so each kind is read in its own way.
    for (const QWidget* item : m_strip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (const auto* field = qobject_cast<const QLineEdit*>(item))
            items.append(field->text());
        else if (const auto* label = qobject_cast<const QLabel*>(item))
            items.append(label->text());
    }
    return items;
}

void SourceWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // On screen is when the desktop exposes the window, which may be later
    // than being shown.
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
}

bool SourceWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The exchange comes last, so m_wasShown is set only by an expose event that finds the window
    // really exposed. It also keeps the signal from repeating when the window is hidden and shown
    // again, which installs the filter anew.
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()
        && !std::exchange(m_wasShown, true)) {
        windowHandle()->removeEventFilter(this);
        Q_EMIT shown();
    }
    // The expose event is passed on rather than swallowed, since the window still needs it to
    // paint.
    return QWidget::eventFilter(watched, event);
}

}  // namespace verrin
