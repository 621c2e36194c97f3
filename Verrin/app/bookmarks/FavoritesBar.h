#pragma once

// The favorites bar: one row under a tab's toolbar with the entries of the
// favorites folder in their order, a link as a button that opens it and a
// folder as a menu of its contents. Entries that do not fit are reached
// through the overflow menu at the right end. The bar takes dropped
// addresses (before or after a link, into a folder, or at the end), lets a
// favorite be dragged elsewhere or out of the window, renamed and deleted,
// opened here or in a new tab, and adds the tab's page or hides the bar.

#include "Verrin/history/Bookmark.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QMimeData;
class QToolButton;

namespace verrin {

class BookmarkStore;
class BrowserModel;
class FavoriteButton;
class Favicons;
class Settings;

class FavoritesBar : public QWidget {
    Q_OBJECT
public:
    // Opens an address in a new tab of this tab's window; with
    // `staysInFront` this tab stays the selected one.
    using OpenInNewTab = std::function<void(const URL& address, bool staysInFront)>;

    // `icons` may be none: sites then show their letter.
    FavoritesBar(BrowserModel& model, BookmarkStore& bookmarks, Favicons* icons, Settings& settings,
        OpenInNewTab openInNewTab, QWidget* parent = nullptr);

    // Opens a favorite as a click with `modifiers` does: with Ctrl in a new
    // tab (behind this one, or in front with Shift as well), else here.
    void openFavorite(const URL& address, Qt::KeyboardModifiers modifiers);
    bool isFavorite(const URL& address) const;

    // Puts the addresses of a drop among the favorites at `index` (the end
    // when none), in their order; or into the folder `folder`.
    void addDroppedFavorites(const QMimeData& data, std::optional<qsizetype> index);
    void addDroppedToFolder(const QMimeData& data, const QUuid& folder);

    // Turns the entry `id` into a field with its name.
    void startRenaming(const QUuid& id);
    // Ends the renaming of `id`, keeping the field's text or not.
    void finishRenaming(const QUuid& id, bool save);

    // What the bar shows now, for tests and the window.
    QList<FavoriteButton*> shownButtons() const;
    QToolButton* overflowButton() const { return m_overflow; }
    QLineEdit* renameField() const { return m_renameField; }
    // The actions of the bar's own context menu and of an entry's.
    QList<QAction*> barMenuActions(QObject* parent);
    QList<QAction*> entryMenuActions(const Bookmark& entry, QObject* parent);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Entries are made again on the next turn of the event loop, so that a
    // change made from an entry's own handler never deletes it under its feet.
    void scheduleRebuild();
    void rebuild();
    void layOut();
    void showOverflowMenu();
    void showFolderMenu(FavoriteButton* button);
    void showEntryMenu(const Bookmark& entry, const QPoint& at);
    void droppedOn(FavoriteButton* button, qsizetype position, const QMimeData& data, QPoint point);
    // The title of a dropped address that carried none.
    QString titleForDropped(const URL& address, const std::optional<QString>& carried) const;

    QPointer<BrowserModel> m_model;
    BookmarkStore& m_bookmarks;
    QPointer<Favicons> m_icons;
    Settings& m_settings;
    OpenInNewTab m_openInNewTab;
    BookmarkList m_favorites;
    std::vector<FavoriteButton*> m_buttons;
    QToolButton* m_overflow;
    qsizetype m_visibleCount = 0;
    std::optional<QUuid> m_renaming;
    QLineEdit* m_renameField = nullptr;
    bool m_rebuildScheduled = false;
};

}  // namespace verrin
