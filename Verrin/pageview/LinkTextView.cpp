/*
 * Shows a laid out page in a read-only text browser and turns mouse, keyboard and wheel input into
 * opened links, menus, drags and scrolling. Setting a page joins a shared document, its layout and
 * a source of pictures, after the page before has been detached from its own. Questions about a
 * point add the scroll offset, ask the layout for a character position and read the format there.
 * After each paint the layout learns what is visible, the spinner timer is started or stopped, and
 * the helpers for pictures, labels and videos follow what is on screen. Links open through the
 * host and edits leave through callbacks, and the code allows for either being unset.
 */
#include "Verrin/pageview/LinkTextView.h"

#include "Verrin/mediaviews/VideoBoxes.h"
#include "Verrin/pageview/MovingPictures.h"
#include "Verrin/pageview/SVGPictures.h"
#include "Verrin/pageview/PageDrag.h"
#include "Verrin/pageview/PageScrollView.h"
#include "Verrin/pageview/PageViewHost.h"
#include "Verrin/pageview/PictureLabels.h"
#include "Verrin/rendering/CopiedText.h"
#include "Verrin/rendering/PictureSource.h"
#include "Verrin/rendering/RemoteImageAttachment.h"
#include "Verrin/rendering/SelectionMimeData.h"
#include "Verrin/rendering/StyleElement.h"
#include "Verrin/rendering/TextAttributes.h"
#include "base/motion/DesktopMotion.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace verrin {

namespace {

// How often a loading spinner moves, and how long it takes to go round.
constexpr std::chrono::milliseconds spinnerInterval{50};
constexpr double spinnerTurnSeconds = 1;

}  // namespace

LinkTextView::LinkTextView(QWidget* parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    // The browser must not navigate by itself: a click is judged in mouseReleaseEvent() and the
    // Enter key in keyPressEvent(), and both go through openLink() to the host.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // No selection by keyboard: a page has no caret, and the arrow keys scroll.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_spinnerTimer.setInterval(spinnerInterval);
    connect(&m_spinnerTimer, &QTimer::timeout, this, &LinkTextView::turnSpinners);
    // The helpers keep this function rather than an offset, so a point is mapped with the scroll
    // position of the moment it is called.
    const auto toViewport = [this](QPointF point) { return point - visibleRect().topLeft(); };
    m_moving = new MovingPictures(*viewport(), toViewport);
    m_svgs = new SVGPictures(*viewport(), toViewport);
    m_labels = new PictureLabels(*viewport(), toViewport);
    m_videos = new VideoBoxes(*viewport(), toViewport);
    // Pictures stop when the desktop asks for less motion and play again
    // (from the next paint) when it lets them.
    connect(&DesktopMotion::shared(), &DesktopMotion::changed, this, [this] {
        if (DesktopMotion::shared().reduced())
            m_moving->stopAll(m_pictures);
        // SVG pictures start again at the next paint, as the desktop now asks.
        m_svgs->stopAll(m_pictures);
        viewport()->update();
    });
    // The second value can be true without a selection, since selectedLink() then looks at the
    // cursor's own position.
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (m_host)
            m_host->selectionChanged(textCursor().hasSelection(), selectedLink().has_value());
    });
}

LinkTextView::~LinkTextView()
{
    // The document may outlive the view in someone else's hands; it must not
    // keep asking a view that is gone for pictures.
    detachPictures();
    // A long page is freed on another thread once its last holder lets it
    // go, which may be this view's member right after this body: no cursor
    // of the text edit (its own, the highlights') may still be on it then,
    // or their removal would race with the freeing.
    setExtraSelections({});
    setDocument(nullptr);
}

// Must run while m_document still holds the page that is going, because pageLayout() finds the
// layout through it. The helpers are stopped with the old source still in m_pictures, so that is
// cleared only after them.
void LinkTextView::detachPictures()
{
    // No frame may reach pictures that are going.
    m_moving->stopAll(m_pictures);
    m_svgs->stopAll(m_pictures);
    m_videos->clear();
    m_pictures = nullptr;
    if (PageLayout* layout = pageLayout())
        layout->setPictureSource(nullptr);
}

// `document` must not be null; `pictures` may be, and then no picture can be dragged. The view
// shares ownership of the document but only borrows the source, which has to stay alive until
// another page is set or the view goes.
void LinkTextView::setPage(std::shared_ptr<QTextDocument> document, PictureSource* pictures)
{
    detachPictures();
    // A page shown before (the browser model's rendering, shown again at its
    // zoom) keeps its layout: Qt drops every paragraph's user data, and with
    // it the decorations and table rows, when a document gets a second one.
    // documentLayout() would make a default layout first, so it is not asked.
    auto* layout = document->findChild<PageLayout*>(QString(), Qt::FindDirectChildrenOnly);
    if (!layout) {
        // The document is made the layout's parent, which lets the search above find the layout
        // when the same document is shown again, and ties its lifetime to the page.
        layout = new PageLayout(document.get());
        document->setDocumentMargin(0);
        document->setDocumentLayout(layout);
    }
    // Source, column and spinner phase are set before the document is shown, so a layout kept from
    // an earlier showing does not appear with that showing's values.
    layout->setPictureSource(pictures);
    m_pictures = pictures;
    layout->setColumn(m_maxContentWidth);
    layout->setSpinnerPhase(m_spinnerPhase);
    // The highlights of the page going hold cursors on it.
    setExtraSelections({});
    // The text edit is switched over while m_document still holds the old page; replacing
    // m_document first could free a document the edit is still using. The move also has to come
    // after the last use of `document`.
    setDocument(document.get());
    m_document = std::move(document);
    // The new page's layout asks to draw only what it covers; a shorter page
    // would leave the longer one's lower part on screen.
    viewport()->update();
    setHovered(std::nullopt);
    updateSpinners();
    Q_EMIT pageShown();
}

// Null before the first page is set, or if the document has some other layout. Callers test for
// it, and a layout that is there also tells them that m_document is set.
PageLayout* LinkTextView::pageLayout() const
{
    return m_document ? qobject_cast<PageLayout*>(m_document->documentLayout()) : nullptr;
}

void LinkTextView::setMaxContentWidth(double width)
{
    m_maxContentWidth = width;
    if (PageLayout* layout = pageLayout())
        layout->setColumn(m_maxContentWidth);
}

// Viewport to document coordinates: with the page scrolled down by 300, the point (10, 20) becomes
// (10, 320). Hit tests on the layout need this form, while mouse events bring the other.
QPointF LinkTextView::documentPoint(const QPoint& point) const
{
    return QPointF(point) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF LinkTextView::visibleRect() const
{
    return QRectF(documentPoint(QPoint(0, 0)), QSizeF(viewport()->size()));
}

std::optional<int> LinkTextView::linkIndex(const QPoint& point) const
{
    const PageLayout* layout = pageLayout();
    if (!layout)
        return std::nullopt;
    const int position = layout->hitTest(documentPoint(point), Qt::ExactHit);
    // characterCount() includes the final paragraph separator, which is no character of the page.
    // Five letters count as 6, so 4 is the last position let through; a miss arrives as a negative
    // number.
    if (position < 0 || position >= m_document->characterCount() - 1)
        return std::nullopt;
    if (!charFormatAt(*m_document, position).isAnchor())
        return std::nullopt;
    return position;
}

// Unlike linkIndex(), this takes a fuzzy hit, so a point beside the letters can still give a
// character. The menu uses it to find the element whose style is asked for.
std::optional<int> LinkTextView::characterIndex(const QPoint& point) const
{
    const PageLayout* layout = pageLayout();
    if (!layout)
        return std::nullopt;
    const int position = layout->hitTest(documentPoint(point), Qt::FuzzyHit);
    if (position < 0 || position >= m_document->characterCount() - 1)
        return std::nullopt;
    return position;
}

// The standard menu is made first and the page's own items go in front of its first action: edit
// items, then link items, then the standard ones, with sharing and style added at the end. If the
// standard menu is empty, that first action is null and inserting before it appends instead.
std::unique_ptr<QMenu> LinkTextView::pageMenu(const QPoint& point)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(documentPoint(point).toPoint()));
    if (!menu)
        menu = std::make_unique<QMenu>();
    QAction* systemItems = menu->actions().value(0);
    addPageEditItems(*menu, point, systemItems);
    if (const std::optional<URL> link = linkURL(point)) {
        addLinkItems(*menu, *link, systemItems);
        menu->insertSeparator(systemItems);
    }
    // FIXME: sharing the selection or the page comes with the desktop's sharing; until then the item is disabled.
    menu->addAction(QIcon::fromTheme(u"emblem-shared"_qs), tr("Share…"))->setEnabled(false);
    const std::optional<int> index = characterIndex(point);
    if (onShowStyle && index) {
        // The element is looked up now and copied into the action, so the request stays that of
        // the click. The callback is tested again on triggering, as it may have been unset while
        // the menu was open.
        const StyleRequest request{styleElementAt(*m_document, *index), point};
        menu->addSeparator();
        QAction* style = menu->addAction(QIcon::fromTheme(u"preferences-desktop-theme"_qs),
            tr("%1 Style…").arg(elementLabel(request.element)));
        connect(style, &QAction::triggered, this, [this, request] {
            if (onShowStyle)
                onShowStyle(request);
        });
    }
    return menu;
}

// Without a selection `words` is unset, and the mark then carries an empty string and is titled
// for the whole page. The separator is added only when there are items for it to divide from the
// rest.
void LinkTextView::addPageEditItems(QMenu& menu, const QPoint& point, QAction* before)
{
    const QTextCursor cursor = textCursor();
    const std::optional<QString> words =
        cursor.hasSelection() ? std::optional(plainText(cursor.selectionStart(), cursor.selectionEnd())) : std::nullopt;
    QList<QAction*> items = linkingItems(menu, point, words);
    if (onEdit)
        items.append(editItem(menu, u"bookmark-new"_qs, words ? tr("Mark Selection") : tr("Mark This Page"),
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M), true, raising(PageEdit{PageEdit::Mark{words.value_or(QString())}})));
    if (items.isEmpty())
        return;
    menu.insertActions(before, items);
    menu.insertSeparator(before);
}

// Without onLinkToNew there are no linking items, not even the one that removes a link. An unset
// mayEditPage counts as permission. Linking to a new page needs only that permission, while the
// other items also need onEdit to carry their request. Removing a link depends on the point
// clicked, the rest on selected words.
QList<QAction*> LinkTextView::linkingItems(QMenu& menu, const QPoint& point, const std::optional<QString>& words)
{
    if (!onLinkToNew)
        return {};
    const bool mayEdit = !mayEditPage || mayEditPage();
    const bool mayRequest = mayEdit && onEdit;
    QList<QAction*> items;
    if (const std::optional<std::pair<URL, QString>> link = linkAndText(point))
        items.append(editItem(menu, u"remove-link"_qs, tr("Remove Link"), {}, mayRequest,
            raising(PageEdit{PageEdit::Unlink{link->first, link->second}})));
    if (!words)
        return items;
    items.append(editItem(menu, u"document-new"_qs, tr("Link to New Page"), QKeySequence(Qt::CTRL | Qt::Key_K), mayEdit,
        [this, words = *words] {
            if (onLinkToNew)
                onLinkToNew(words);
        }));
    if (const std::optional<QString> title = markedTitle ? markedTitle() : std::nullopt)
        items.append(editItem(menu, u"insert-link"_qs, tr("Link to \u201C%1\u201D").arg(*title),
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K), mayRequest, raising(PageEdit{PageEdit::LinkToMarked{*words}})));
    items.append(editItem(menu, u"insert-link"_qs, tr("Link to Address…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K),
        mayRequest, raising(PageEdit{PageEdit::LinkToAddress{*words}})));
    return items;
}

// The menu owns the action but does not show it yet; addPageEditItems() inserts the finished list,
// which keeps the items in order and before the standard ones.
QAction* LinkTextView::editItem(QMenu& menu, const QString& icon, const QString& title, const QKeySequence& keys,
    bool enabled, std::function<void()> action)
{
    auto* item = new QAction(QIcon::fromTheme(icon), title, &menu);
    // The keys are shown, not taken: the menu bar's items have them.
    item->setShortcut(keys);
    item->setShortcutContext(Qt::WidgetShortcut);
    item->setEnabled(enabled);
    connect(item, &QAction::triggered, this, std::move(action));
    return item;
}

// Wraps an edit for a menu item. The edit is copied into the function, since the item may be
// triggered after the caller's values are gone, and onEdit is looked up only then.
std::function<void()> LinkTextView::raising(PageEdit edit)
{
    return [this, edit = std::move(edit)] {
        if (onEdit)
            onEdit(edit);
    };
}

void LinkTextView::addLinkItems(QMenu& menu, const URL& link, QAction* before)
{
    const auto add = [&](const QString& title, std::function<void()> action) {
        auto* item = new QAction(title, &menu);
        connect(item, &QAction::triggered, this, std::move(action));
        menu.insertAction(before, item);
    };
    // Through the host, which refuses what the page may not open, as a click does.
    add(tr("Open Link in New Tab"), [this, link] {
        if (m_host)
            m_host->openLink(link, LinkTarget::newTab(false));
    });
    add(tr("Open Link in New Window"), [this, link] {
        if (m_host)
            m_host->openLink(link, LinkTarget::newWindow());
    });
    // The scheme is lowered before comparing, so "HTTPS" is offered a browser too; a link without
    // a scheme compares as empty text and is not.
    const QString scheme = link.scheme.value_or(QString()).toLower();
    if ((scheme == u"http"_qs || scheme == u"https"_qs) && browserName && onOpenInBrowser) {
        if (const std::optional<QString> name = browserName(link))
            add(tr("Open in %1").arg(*name), [this, link] {
                if (onOpenInBrowser)
                    onOpenInBrowser(link);
            });
    }
    // The clipboard takes ownership of the data, hence the release().
    add(tr("Copy Link"), [link] { QGuiApplication::clipboard()->setMimeData(linkMimeData(link).release()); });
}

void LinkTextView::contextMenuEvent(QContextMenuEvent* event)
{
    // exec() returns only when the menu has closed, so the menu can live in this scope and be
    // freed on return.
    const std::unique_ptr<QMenu> menu = pageMenu(event->pos());
    menu->exec(event->globalPos());
}

std::optional<URL> LinkTextView::linkURL(const QPoint& point) const
{
    const auto index = linkIndex(point);
    if (!index)
        return std::nullopt;
    return URL::parse(charFormatAt(*m_document, *index).anchorHref());
}

// Ctrl opens a new tab, passing true to newTab(), and Ctrl+Shift passes false; Shift without Ctrl
// changes nothing. Clicks and the Enter key both come through here and so treat the modifiers
// alike.
void LinkTextView::openLink(const URL& link, Qt::KeyboardModifiers modifiers)
{
    if (!m_host)
        return;
    if (modifiers & Qt::ControlModifier)
        m_host->openLink(link, LinkTarget::newTab(!(modifiers & Qt::ShiftModifier)));
    else
        m_host->openURL(link);
}

// Lines of three or more characters count as text whatever they hold. With one or two, the first
// character decides: a picture alone gives false, the word "No" gives true.
bool LinkTextView::isOverText(const QPoint& point) const
{
    const PageLayout* layout = pageLayout();
    if (!layout)
        return false;
    const int position = layout->hitTest(documentPoint(point), Qt::ExactHit);
    if (position < 0)
        return false;
    const QTextBlock block = m_document->findBlock(position);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    if (!line.isValid() || line.textLength() == 0)
        return false;
    // A picture or formula alone on its line is no text.
    return line.textLength() > 2
        || charFormatAt(*m_document, block.position() + line.textStart()).objectType() == QTextFormat::NoObject;
}

std::shared_ptr<const RemoteImageAttachment> LinkTextView::pictureAt(const QPoint& point) const
{
    const PageLayout* layout = pageLayout();
    if (!layout)
        return nullptr;
    const int position = layout->hitTest(documentPoint(point), Qt::ExactHit);
    if (position < 0 || position >= m_document->characterCount() - 1)
        return nullptr;
    const QTextCharFormat format = charFormatAt(*m_document, position);
    if (format.objectType() != TextObject::picture)
        return nullptr;
    return format.property(TextProperty::attachment).value<std::shared_ptr<const RemoteImageAttachment>>();
}

std::optional<QString> LinkTextView::pictureToolTip(const QPoint& point) const
{
    const auto picture = pictureAt(point);
    if (!picture)
        return std::nullopt;
    // An empty title counts as none and gives way to the alternative text. If that is empty as
    // well there is no tip, and viewportEvent() leaves the event to the base class.
    const QString tip = picture->title && !picture->title->isEmpty() ? *picture->title : picture->alt;
    return tip.isEmpty() ? std::nullopt : std::optional(tip);
}

// The link is asked for first, so a linked picture drags as its address. Null means nothing to
// drag, as for a picture whose image has not arrived, and the mouse move is then handled as an
// ordinary one.
std::unique_ptr<QMimeData> LinkTextView::dragData(const QPoint& point) const
{
    if (const std::optional<URL> link = linkURL(point))
        return linkMimeData(*link);
    const auto picture = pictureAt(point);
    if (!picture || !m_pictures)
        return nullptr;
    const PictureState state = m_pictures->state(*picture);

    if (state.image.isNull())
        return nullptr;
    return pictureMimeData(state.image, picture->url);
}

void LinkTextView::mousePressEvent(QMouseEvent* event)
{
    m_dragStart.reset();
    const QPoint point = event->position().toPoint();
    m_linkPressed = event->button() == Qt::LeftButton ? linkURL(point) : std::nullopt;
    // A press inside the selection drags the selected text, as the text view does.
    if (event->button() == Qt::LeftButton && (m_linkPressed || pictureAt(point))) {
        // The selection is read before the base class sees the press and may change it. With 10 to
        // 20 selected, a press on 19 leaves the drag to the text edit, while one on 20, or a miss
        // at -1, lets the link or picture be dragged.
        const int position = pageLayout() ? pageLayout()->hitTest(documentPoint(point), Qt::ExactHit) : -1;
        const QTextCursor cursor = textCursor();
        if (!(cursor.hasSelection() && position >= cursor.selectionStart() && position < cursor.selectionEnd()))
            m_dragStart = point;
    }
    QTextBrowser::mousePressEvent(event);
}

void LinkTextView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first so that the selection is final when it is tested below. Taking
    // m_linkPressed out with exchange() clears it on every path, so no later release can open the
    // same link.
    QTextBrowser::mouseReleaseEvent(event);
    const std::optional<URL> pressed = std::exchange(m_linkPressed, std::nullopt);
    // A click opens the link it began and ended on, unless it selected text.
    if (event->button() == Qt::LeftButton && pressed && !textCursor().hasSelection()
        && linkURL(event->position().toPoint()) == pressed)
        openLink(*pressed, event->modifiers());
}

bool LinkTextView::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab go from link to link, from the selected one or from
    // the page's start or end, and on to the next control past the last.
    if (m_document) {
        // The selection is the only record of which link Tab has reached. Going on from its end,
        // or backwards from its start, steps past that link, and keyPressEvent() reads the same
        // selection to open it. Returning true keeps the focus in the page.
        const QTextCursor cursor = textCursor();
        const int from = cursor.hasSelection() ? (next ? cursor.selectionEnd() : cursor.selectionStart())
                                               : (next ? 0 : m_document->characterCount() - 1);
        if (const std::optional<LinkStretch> link = nextLink(*m_document, from, next)) {
            QTextCursor selection(m_document.get());
            selection.setPosition(link->start);
            selection.setPosition(link->end, QTextCursor::KeepAnchor);
            setTextCursor(selection);
            ensureCursorVisible();
            return true;
        }
    }
    return QTextBrowser::focusNextPrevChild(next);
}

bool LinkTextView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const auto tip = pictureToolTip(help->pos())) {
            QToolTip::showText(help->globalPos(), *tip, viewport());
            return true;
        }
    }
    return QTextBrowser::viewportEvent(event);
}

void LinkTextView::showEvent(QShowEvent* event)
{
    // Goes straight to the scroll area's handler, passing over QTextEdit's own, so what that one
    // does when the view is shown does not happen here.
    QAbstractScrollArea::showEvent(event);
}

void LinkTextView::paintEvent(QPaintEvent* event)
{
    QTextBrowser::paintEvent(event);
    // Pictures scrolled away stop waiting for their sharper drawings.
    if (PageLayout* layout = pageLayout())
        layout->setVisibleArea(visibleRect());
    Q_EMIT painted();
    updateSpinners();
    followPictures();
}

void LinkTextView::followPictures()
{
    const PageLayout* layout = pageLayout();
    const QRectF visible = visibleRect();
    // Without a layout the helpers are still called, with empty lists, so that they follow nothing
    // instead of keeping the pictures of an earlier paint.
    m_moving->follow(layout ? layout->movingPictures(visible) : std::vector<PageLayout::PlacedPicture>{}, m_pictures);
    m_svgs->follow(layout ? layout->animatedVectors(visible) : std::vector<PageLayout::PlacedPicture>{}, m_pictures);
    const std::vector<PageLayout::PlacedPicture> onScreen =
        layout ? layout->picturesIn(visible) : std::vector<PageLayout::PlacedPicture>{};
    m_labels->follow(onScreen);
    m_videos->follow(onScreen, m_pictures, pageLayout());
}

std::vector<QRectF> LinkTextView::loadingPictures() const
{
    const PageLayout* layout = pageLayout();
    return layout ? layout->loadingPictures(visibleRect()) : std::vector<QRectF>{};
}

void LinkTextView::updateSpinners()
{
    // A running timer is left alone: start() would begin its interval anew, and as this is called
    // on every paint, paints closer together than 50 ms would keep it from ever firing.
    if (loadingPictures().empty())
        m_spinnerTimer.stop();
    else if (!m_spinnerTimer.isActive())
        m_spinnerTimer.start();
}

void LinkTextView::turnSpinners()
{
    const std::vector<QRectF> rects = loadingPictures();
    if (rects.empty()) {
        m_spinnerTimer.stop();
        return;
    }
    // Each tick adds 0.05 of a turn, so 20 ticks go round once. Taking off the whole part keeps
    // the phase from 0 up to but not including 1. Only the spinners' rectangles are repainted,
    // moved from document to viewport coordinates.
    m_spinnerPhase += std::chrono::duration<double>(spinnerInterval).count() / spinnerTurnSeconds;
    m_spinnerPhase -= std::floor(m_spinnerPhase);
    pageLayout()->setSpinnerPhase(m_spinnerPhase);
    const QPointF scroll = visibleRect().topLeft();
    for (const QRectF& rect : rects)
        viewport()->update(rect.translated(-scroll).toAlignedRect());
}

std::optional<std::pair<URL, QString>> LinkTextView::selectedLink() const
{
    if (!m_document)
        return std::nullopt;
    return linkAround(textCursor().selectionStart());
}

std::optional<std::pair<URL, QString>> LinkTextView::linkAndText(const QPoint& point) const
{
    const std::optional<int> index = linkIndex(point);
    return index ? linkAround(*index) : std::nullopt;
}

// Needs a document, which selectedLink() tests for and linkAndText() has from linkIndex(). The
// text is that of the whole link, however little of it is selected; an address that cannot be
// parsed counts as no link.
std::optional<std::pair<URL, QString>> LinkTextView::linkAround(int position) const
{
    const std::optional<LinkStretch> link = linkAt(*m_document, position);
    const auto url = link ? URL::parse(link->address) : std::nullopt;
    if (!url)
        return std::nullopt;
    return std::pair(*url, plainText(link->start, link->end));
}

QString LinkTextView::plainText(int from, int to) const
{
    return m_document ? copiedText(*m_document, from, to) : QString();
}

QMimeData* LinkTextView::createMimeDataFromSelection() const
{
    return new SelectionMimeData(m_document, textCursor());
}

void LinkTextView::updateCursor(bool overLink, bool overText)
{
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : overText ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void LinkTextView::setHovered(const std::optional<URL>& url)
{
    // Mouse moves arrive in great number, so the host is told only when the link changes,
    // including the change to none.
    if (url == m_hovered)
        return;
    m_hovered = url;
    if (m_host)
        m_host->linkHovered(url);
}

void LinkTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragStart && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
        // The start point is used up whether or not there is data, so each press tries a drag
        // once. Distance is counted along both axes: with a threshold of 10, a move of 6 across
        // and 4 down is enough.
        std::unique_ptr<QMimeData> data = dragData(*std::exchange(m_dragStart, std::nullopt));
        if (data) {
            auto* drag = new QDrag(this);
            drag->setMimeData(data.release());
            drag->exec(Qt::CopyAction);
            return;
        }
    }
    QTextBrowser::mouseMoveEvent(event);
    const QPoint point = event->position().toPoint();
    const auto link = linkURL(point);
    updateCursor(link.has_value(), isOverText(point));
    setHovered(link);
}

void LinkTextView::leaveEvent(QEvent* event)
{
    QTextBrowser::leaveEvent(event);
    setHovered(std::nullopt);
}

void LinkTextView::keyPressEvent(QKeyEvent* event)
{
    // While the host is editing, keys go to the text browser untouched; the page's own use of
    // Space, Enter, Home and End must not take them.
    if (m_host && m_host->isEditing()) {
        QTextBrowser::keyPressEvent(event);
        return;
    }
    if (PageScrollView::handleSpaceKey(*event, *this))
        return;
    // Enter opens the link reached by Tab (or selected).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Select) {
        // The test for a selection is needed because selectedLink() also answers for a bare
        // cursor, and Enter would then open a link that nothing on screen shows as chosen.
        if (const std::optional<std::pair<URL, QString>> link = textCursor().hasSelection() ? selectedLink() : std::nullopt) {
            openLink(link->first, event->modifiers());
            event->accept();
            return;
        }
    }
    // Home and End, alone or with Ctrl, go to the page's top and bottom.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End)
        && (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
        const int direction = event->key() == Qt::Key_Home ? -1 : 1;
        // The bottom is where the last paragraph ends, not an estimate.
        if (PageLayout* layout = pageLayout(); layout && direction > 0 && !layout->isComplete())
            layout->layoutAll();
        PageScrollView::scrollToEnd(*this, direction);
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void LinkTextView::wheelEvent(QWheelEvent* event)
{
    // One notch of a wheel, 120 eighths of a degree, moves a table this far.
    constexpr double pixelsPerNotch = 60;
    double dx = event->pixelDelta().x();
    if (dx == 0)
        dx = event->angleDelta().x() * pixelsPerNotch / 120;
    // Shift turns a plain wheel sideways.
    if (dx == 0 && (event->modifiers() & Qt::ShiftModifier))
        dx = (event->pixelDelta().y() ? event->pixelDelta().y() : event->angleDelta().y() * pixelsPerNotch / 120);
    PageLayout* layout = pageLayout();
    // The movement is handed over with its sign turned: Shift with one notch of -120 gives a dx of
    // -60 and moves the table by 60. If no table takes it, the event scrolls the page as usual.
    if (dx != 0 && layout && layout->scrollTableAt(documentPoint(event->position().toPoint()), -dx)) {
        event->accept();
        return;
    }
    QTextBrowser::wheelEvent(event);
}

std::optional<int> LinkTextView::textOffset(double y) const
{
    PageLayout* layout = pageLayout();
    if (!layout)
        return std::nullopt;
    // Layout has to reach `y` first, or a point further down than the finished part would have no
    // block to be found.
    layout->ensureLayoutDownTo(y);
    return layout->blockPositionAt(y);
}

void LinkTextView::scrollToBlock(int offset, double margin)
{
    PageLayout* layout = pageLayout();
    if (!layout || offset < 0 || offset >= m_document->characterCount())
        return;
    // The block's place is known only once layout has reached it. The target is rounded up and
    // kept from going negative: a top of 240.4 with a margin of 20 scrolls to 221, and a top of 5
    // to 0.
    layout->ensureLayout(offset);
    const QRectF rect = layout->blockBoundingRect(m_document->findBlock(offset));
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(int(std::ceil(std::max(rect.top() - margin, 0.0))));
}

void LinkTextView::scrollToOffset(int offset, double margin)
{
    // The first call moves the page at once; the second runs when control is back in the event
    // loop, and not at all if the view has gone by then.
    scrollToBlock(offset, margin);
    // Layout that finishes in between can move the place; go there again.
    QTimer::singleShot(0, this, [this, offset, margin] { scrollToBlock(offset, margin); });
}

int LinkTextView::bottomOffset() const
{
    // The rectangle's bottom lies just past the last visible row: scrolled to 300 in a viewport
    // 600 high it is 900, so 899 is asked for. Without an answer the document's last position is
    // used, or 0 without a document.
    return textOffset(visibleRect().bottom() - 1).value_or(m_document ? m_document->characterCount() - 1 : 0);
}

}  // namespace verrin
