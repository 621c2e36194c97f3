/*
 * Keeps a row of buttons in step with the favorites in the bookmark store. Changes are written to
 * the store, whose itemsChanged signal schedules a rebuild; rebuild copies the list and makes a
 * button for each entry, and layOut places those that fit. m_buttons and m_favorites therefore run
 * in parallel, index by index, until the next rebuild. Clicks and menu picks of a link end in
 * openFavorite, and drops end in one of the two addDropped methods. While m_renaming holds an id,
 * a text field stands in for that entry's button.
 */
#include "Verrin/app/bookmarks/FavoritesBar.h"

#include "Verrin/app/bookmarks/BookmarkMenu.h"
#include "Verrin/app/bookmarks/FavoriteButton.h"
#include "Verrin/app/bookmarks/FavoriteLabel.h"
#include "Verrin/app/toolbar/AddressDrag.h"
#include "Verrin/app/toolbar/ToolbarItems.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/PageFetch.h"
#include "Verrin/history/BookmarkStore.h"
#include "Verrin/history/Favicons.h"
#include "Verrin/loading/addresses/AddressDisplay.h"
#include "Verrin/loading/addresses/WebAddress.h"
#include "base/Settings.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace verrin {

namespace {

using namespace favoritesBar;

// The menu deletes itself when it closes, along with the actions it is given as parent of. It has
// to be on the heap because popup() returns while the menu is still open.
QMenu* popupMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

}  // namespace

FavoritesBar::FavoritesBar(BrowserModel& model, BookmarkStore& bookmarks, Favicons* icons, Settings& settings,
    OpenInNewTab openInNewTab, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_bookmarks(bookmarks)
    , m_icons(icons)
    , m_settings(settings)
    , m_openInNewTab(std::move(openInNewTab))
    , m_overflow(new QToolButton(this))
{
    setAcceptDrops(true);
    setFont(barFont());
    setFixedHeight(favoritesBar::height);
    m_overflow->setAutoRaise(true);
    m_overflow->setIcon(style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    m_overflow->setToolTip(tr("More Favorites"));
    m_overflow->setAccessibleName(tr("More Favorites"));
    m_overflow->hide();
    connect(m_overflow, &QToolButton::clicked, this, &FavoritesBar::showOverflowMenu);
    connect(&m_bookmarks, &BookmarkStore::itemsChanged, this, &FavoritesBar::scheduleRebuild);
    if (m_icons)
        connect(m_icons, &Favicons::iconsChanged, this, [this] {
            // A new icon needs only a repaint: icons are painted at a fixed size, so no width
            // changes.
            for (FavoriteButton* button : m_buttons)
                button->update();
        });
    rebuild();
}

QSize FavoritesBar::sizeHint() const
{
    // Asks for no more than the two insets, 16, however many entries there are. Entries beyond the
    // width the bar is given go to the overflow menu instead of widening the window.
    return {2 * inset, favoritesBar::height};
}

bool FavoritesBar::isFavorite(const URL& address) const
{
    return m_bookmarks.isFavorite(address);
}

// With Ctrl, an address that is not browsable, or a missing callback, means that nothing opens; it
// does not fall back to this tab. Ctrl alone passes `staysInFront` as true, Ctrl with Shift as
// false.
void FavoritesBar::openFavorite(const URL& address, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        if (isBrowsableAddress(address) && m_openInNewTab)
            m_openInNewTab(address, !(modifiers & Qt::ShiftModifier));
        return;
    }
    if (m_model)
        m_model->open(address, std::nullopt, BrowserModel::Arrival::chosen);
}

// A carried title wins even when it is empty. Otherwise the tab's own address takes the window's
// title, and any other address its host label.
QString FavoritesBar::titleForDropped(const URL& address, const std::optional<QString>& carried) const
{
    if (carried)
        return *carried;
    if (m_model && address == m_model->url())
        return m_model->windowTitle();
    return hostLabel(address);
}

void FavoritesBar::addDroppedFavorites(const QMimeData& data, std::optional<qsizetype> index)
{
    for (const DroppedAddress& dropped : droppedAddresses(data)) {
        m_bookmarks.addFavorite(titleForDropped(dropped.url, dropped.title), dropped.url, index);
        // The next address lands right after this one.
        const BookmarkList favorites = m_bookmarks.favorites();
        // The place is looked up in the store instead of counted, which also works for a drop at
        // the end, where no index was given. Dropping A and B at 2 puts A at 2, finds it there and
        // asks for 3 for B. Folders have no address and never match.
        const auto placed = std::find_if(
            favorites.begin(), favorites.end(), [&](const Bookmark& entry) { return entry.url == dropped.url; });
        if (placed != favorites.end())
            index = (placed - favorites.begin()) + 1;
    }
}

void FavoritesBar::addDroppedToFolder(const QMimeData& data, const QUuid& folder)
{
    for (const DroppedAddress& dropped : droppedAddresses(data))
        m_bookmarks.addToFolder(titleForDropped(dropped.url, dropped.title), dropped.url, folder);
}

void FavoritesBar::startRenaming(const QUuid& id)
{
    m_renaming = id;
    rebuild();
}

// A second call for the same id does nothing, because m_renaming is cleared before the store is
// touched; the field may report the end of editing again while it loses focus. The Escape path
// passes a reference into m_renaming itself, so after the reset `id` may be read only when `save`
// is true.
void FavoritesBar::finishRenaming(const QUuid& id, bool save)
{
    if (m_renaming != id)
        return;
    const QString title = m_renameField ? m_renameField->text() : QString();
    m_renaming.reset();
    if (save)
        m_bookmarks.rename(id, title);
    // Needed even without saving: the store then reports no change, and nothing else would bring
    // the button back.
    scheduleRebuild();
}

QList<FavoriteButton*> FavoritesBar::shownButtons() const
{
    QList<FavoriteButton*> shown;
    // isHidden() tells what layOut decided for the button itself, so the answer also holds while
    // the bar or its window is not on screen.
    for (FavoriteButton* button : m_buttons)
        if (!button->isHidden())
            shown.append(button);
    return shown;
}

void FavoritesBar::scheduleRebuild()
{
    // Several changes in one turn of the event loop share a single rebuild.
    if (std::exchange(m_rebuildScheduled, true))
        return;
    QTimer::singleShot(0, this, &FavoritesBar::rebuild);
}

void FavoritesBar::rebuild()
{
    // Cleared first, so that a change arriving during the rebuild schedules another one.
    m_rebuildScheduled = false;
    for (FavoriteButton* button : m_buttons) {
        // Hidden at once so that it does not show among the new buttons, but deleted later, since
        // one of its own handlers may still be running.
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    if (m_renameField) {
        m_renameField->hide();
        m_renameField->deleteLater();
        m_renameField = nullptr;
    }
    m_favorites = m_bookmarks.favorites();
    // layOut uses m_renameField for the entry with this id, and the field is made only for an
    // entry in the list. An id whose entry is gone must be dropped here.
    if (m_renaming && std::none_of(m_favorites.begin(), m_favorites.end(), [&](const Bookmark& entry) { return entry.id == *m_renaming; }))
        m_renaming.reset();

    // Captures a copy of the guarded pointer, so a button that outlives the icon store gets no
    // icon instead of a dangling call.
    const auto siteIcon = [icons = m_icons](const URL& address) -> std::optional<QImage> {
        return icons ? icons->icon(address) : std::nullopt;
    };
    for (qsizetype position = 0; position < qsizetype(m_favorites.size()); ++position) {
        const Bookmark& entry = m_favorites[position];
        auto* button = new FavoriteButton(entry, siteIcon, this);
        button->setToolTip(entry.url ? shortAddress(*entry.url) : QString());
        connect(button, &FavoriteButton::activated, this, [this, button](Qt::KeyboardModifiers modifiers) {
            if (button->bookmark().url)
                openFavorite(*button->bookmark().url, modifiers);
            else
                showFolderMenu(button);
        });
        connect(button, &FavoriteButton::customContextMenuRequested, this,
            [this, button](const QPoint& at) { showEntryMenu(button->bookmark(), button->mapToGlobal(at)); });
        connect(button, &FavoriteButton::dropped, this,
            [this, button, position](const QMimeData& data, QPoint point) { droppedOn(button, position, data, point); });
        // The renamed entry keeps its button in the list, hidden by layOut, so that indexes still
        // match m_favorites.
        m_buttons.push_back(button);
        if (entry.id == m_renaming) {
            m_renameField = new QLineEdit(this);
            m_renameField->setPlaceholderText(tr("Name"));
            m_renameField->setText(entry.title);
            m_renameField->setFixedWidth(renameFieldWidth);
            m_renameField->installEventFilter(this);
            // Sent for Return and for loss of focus, so both save the name; Escape is caught by
            // the event filter.
            connect(m_renameField, &QLineEdit::editingFinished, this, [this, id = entry.id] { finishRenaming(id, true); });
        }
    }
    layOut();
    // Focus comes after layOut, which is what makes the new field visible.
    if (m_renameField) {
        m_renameField->setFocus(Qt::OtherFocusReason);
        m_renameField->selectAll();
    }
}

// Each width includes the gap after the entry. In a bar 300 wide, 284 are available; four links of
// 82 count 84 each, 336 in all, so 26 + 3 * 84 = 278 lets three be shown, at x 8, 92 and 176, and
// the fourth goes to the overflow menu.
void FavoritesBar::layOut()
{
    QList<int> widths;
    for (const Bookmark& entry : m_favorites)
        widths.append(entry.id == m_renaming ? renameSlotWidth : itemWidth(entry) + spacing);
    m_visibleCount = visibleFavoriteCount(widths, width() - 2 * inset);
    int x = inset;
    for (qsizetype i = 0; i < qsizetype(m_buttons.size()); ++i) {
        FavoriteButton* button = m_buttons[i];
        const bool shown = i < m_visibleCount;
        const bool renamed = m_favorites[i].id == m_renaming;
        QWidget* placed = renamed ? static_cast<QWidget*>(m_renameField) : button;
        button->setVisible(shown && !renamed);
        if (renamed)
            m_renameField->setVisible(shown);
        if (shown) {
            const QSize size = renamed ? QSize(renameFieldWidth, m_renameField->sizeHint().height()) : button->sizeHint();
            placed->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
            x += widths[i];
        }
    }
    const bool overflows = m_visibleCount < qsizetype(m_favorites.size());
    m_overflow->setVisible(overflows);
    if (overflows) {
        const QSize size = m_overflow->sizeHint();
        m_overflow->setGeometry(width() - inset - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }
}

void FavoritesBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void FavoritesBar::showOverflowMenu()
{
    QMenu* menu = popupMenu(this);
    // Uses the list and count of the last layout, so the menu holds exactly the entries without a
    // place in the bar.
    const BookmarkList hidden(m_favorites.begin() + m_visibleCount, m_favorites.end());
    // The keys are read when an item is picked, not when the menu opens, so Ctrl pressed in
    // between counts.
    addBookmarkItems(*menu, hidden, [this](const URL& address) { openFavorite(address, QGuiApplication::keyboardModifiers()); });
    menu->popup(m_overflow->mapToGlobal(QPoint(0, m_overflow->height())));
}

void FavoritesBar::showFolderMenu(FavoriteButton* button)
{
    QMenu* menu = popupMenu(this);
    addBookmarkItems(*menu, button->bookmark().children,
        [this](const URL& address) { openFavorite(address, QGuiApplication::keyboardModifiers()); });
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

QList<QAction*> FavoritesBar::barMenuActions(QObject* parent)
{
    QList<QAction*> actions;
    if (m_model && m_model->url() != aboutHomeURL()) {
        auto* add = new QAction(tr("Add This Page to Favorites"), parent);
        add->setEnabled(!isFavorite(m_model->url()));
        connect(add, &QAction::triggered, this, [this] {
            // The model is checked again because the tab can close while the menu is open. Address
            // and title are read now, so a page reached in the meantime is the one added.
            if (m_model)
                m_bookmarks.addFavorite(m_model->windowTitle(), m_model->url());
        });
        actions.append(add);
    }
    auto* hide = new QAction(tr("Hide Favorites Bar"), parent);
    // Only writes the setting; FavoritesBarAccessory watches that key and does the hiding.
    connect(hide, &QAction::triggered, this, [this] { m_settings.setValue(u"favoritesBar"_qs, u"hidden"_qs); });
    actions.append(hide);
    return actions;
}

QList<QAction*> FavoritesBar::entryMenuActions(const Bookmark& entry, QObject* parent)
{
    QList<QAction*> actions;
    if (const std::optional<URL> address = entry.url) {
        auto* open = new QAction(tr("Open"), parent);
        // The address and, below, the id are captured by value, because `entry` may belong to a
        // button that a rebuild deletes while the menu is open.
        connect(open, &QAction::triggered, this, [this, url = *address] { openFavorite(url, Qt::NoModifier); });
        auto* newTab = new QAction(tr("Open in New Tab"), parent);
        connect(newTab, &QAction::triggered, this, [this, url = *address] { openFavorite(url, Qt::ControlModifier | Qt::ShiftModifier); });
        auto* divider = new QAction(parent);
        divider->setSeparator(true);
        actions << open << newTab << divider;
    }
    auto* rename = new QAction(tr("Edit Name"), parent);
    connect(rename, &QAction::triggered, this, [this, id = entry.id] { startRenaming(id); });
    auto* remove = new QAction(tr("Delete"), parent);
    connect(remove, &QAction::triggered, this, [this, id = entry.id] { m_bookmarks.removeItem(id); });
    actions << rename << remove;
    return actions;
}

void FavoritesBar::showEntryMenu(const Bookmark& entry, const QPoint& at)
{
    QMenu* menu = popupMenu(this);
    menu->addActions(entryMenuActions(entry, menu));
    menu->popup(at);
}

void FavoritesBar::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = popupMenu(this);
    menu->addActions(barMenuActions(menu));
    menu->popup(event->globalPos());
}

void FavoritesBar::dragEnterEvent(QDragEnterEvent* event)
{
    if (mimeDataHasURL(*event->mimeData()))
        event->acceptProposedAction();
}

void FavoritesBar::dropEvent(QDropEvent* event)
{
    if (!mimeDataHasURL(*event->mimeData()))
        return;
    event->acceptProposedAction();
    addDroppedFavorites(*event->mimeData(), std::nullopt);
}

void FavoritesBar::droppedOn(FavoriteButton* button, qsizetype position, const QMimeData& data, QPoint point)
{
    // `entry` stays valid through the additions below, since the rebuild they cause waits for the
    // event loop.
    const Bookmark& entry = button->bookmark();
    if (!entry.url) {
        addDroppedToFolder(data, entry.id);
        return;
    }
    // Exactly at the middle counts as the left half.
    const bool after = point.x() * 2 > itemWidth(entry);
    // For a link 82 wide, x 41 inserts before it and x 42 after it. `position` can serve as an
    // index into all favorites because the bar shows the leading ones.
    addDroppedFavorites(data, position + (after ? 1 : 0));
}

bool FavoritesBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_renameField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_renaming) {
        // m_renaming was tested above, which makes the dereference valid. Returning true keeps
        // Escape from reaching the field.
        finishRenaming(*m_renaming, false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace verrin
