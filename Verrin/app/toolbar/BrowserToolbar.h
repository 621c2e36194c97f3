#pragma once

// The browser window's toolbar: the outline toggle, back and forward, home,
// the window's address bar, the access badge, and either the page's share,
// edit, new-page and bookmark buttons or, while an editor is open, the
// editing mode, cancel and publish. It shows what ToolbarItems works out
// for the window's state and reports every click; the window carries it out.

#include "Verrin/app/commands/BrowserState.h"

#include <QToolBar>

#include <map>

class QAction;
class QToolButton;

namespace verrin {

class AccessBadge;
class AddressBar;
class BookmarkButton;
class HistoryButton;
enum class ToolbarItem;

class BrowserToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit BrowserToolbar(QWidget* parent = nullptr);

    // Places the window's address bar after the navigation items.
    // Its capsule shows whether the page may be edited.
    void setAddressBar(AddressBar* addressBar);

    void setState(const BrowserState& state);

    // The action of a button item, for its shortcut and state.
    QAction* action(ToolbarItem item) const;
    HistoryButton* backButton() const { return m_back; }
    HistoryButton* forwardButton() const { return m_forward; }
    AccessBadge* accessBadge() const { return m_badge; }
    BookmarkButton* bookmarkButton() const { return m_bookmark; }

Q_SIGNALS:
    void toggleOutline();
    void goBack(int steps);
    void goForward(int steps);
    void goHome();
    void share();
    void edit();
    void newPage();
    void toggleBookmark();
    void richEditorChosen(bool rich);
    void cancelEdit();
    void publish();
    void signIn();
    void signOut();

protected:
    void changeEvent(QEvent* event) override;

private:
    QAction* addButton(ToolbarItem item, void (BrowserToolbar::*signal)());
    void showEditorMode(const BrowserState& state);

    HistoryButton* m_back;
    HistoryButton* m_forward;
    AccessBadge* m_badge;
    QAction* m_addressBarPlace;
    AddressBar* m_addressBar = nullptr;
    QAction* m_editorModeAction = nullptr;
    QToolButton* m_rich = nullptr;
    QToolButton* m_markdown = nullptr;
    BookmarkButton* m_bookmark;
    QAction* m_bookmarkAction;
    std::map<ToolbarItem, QAction*> m_actions;
    BrowserState m_state;
};

}  // namespace verrin
