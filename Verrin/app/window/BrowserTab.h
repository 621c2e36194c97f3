#pragma once

// One browser tab: its browser model, its toolbar (with the address bar),
// the path bar, the note above a page, the page view with the notices over it and the
// status bar under it; its bars follow its model. The tab's command target
// carries out the menu commands on its model and its window. The tab carries out what the model asks of its window: alerts,
// the question whether to publish before leaving, focusing the address field.
//
// A tab is made from a TabRequest (or none for the first window of a start)
// and chooses its first address: the request's address, else the setting
// "StartURL", else the home page. A web address is loaded only when the tab
// first appears, after a restored state ("page", "history") may have
// replaced it.

#include "Verrin/app/application/SessionFile.h"
#include "Verrin/app/application/TabRequest.h"
#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/app/desktop/DesktopElsewhere.h"
#include "Verrin/app/window/PageActions.h"
#include "Verrin/browser/BrowserHost.h"
#include "Verrin/browser/BrowserServices.h"

#include "Verrin/loading/outlines/OPML.h"
#include "base/URL.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMimeData;
class QMessageBox;
class QSplitter;
class QStackedWidget;

namespace verrin {

class AddressBar;
class BrowserBars;
class BrowserModelTarget;
class BrowserToolbar;
class BrowserModel;
class BrowserWindow;
class DevToolsPanel;
class EditorBanner;
class EditorView;
class WindowDialogs;
class FavoritesBarAccessory;
class FollowControl;
class MarkdownView;
class OpenHTMLPageButton;
class OutlineGrid;
struct PageLook;
class NoticeOverlay;
class PathBar;
class ScanLinesOverlay;
class StatusBar;
class SuggestionPanel;
class TabShare;
class AudioPlayerWindow;
class WebPageCard;
class WindowRegistry;
class WindowUndo;

class BrowserTab : public QWidget, private BrowserHost {
    Q_OBJECT
public:
    // `services` are complete (BrowserServices::completed).
    BrowserTab(std::optional<TabRequest> request, WindowRegistry& registry, const BrowserServices& services,
        QWidget* parent = nullptr);
    ~BrowserTab() override;

    const std::optional<TabRequest>& request() const { return m_request; }
    BrowserModel& model() const { return *m_model; }
    URL url() const;
    QString title() const;
    // No back or forward pages, no editor, and the home page shown.
    bool isBlankHome() const;
    bool hasUnpublishedChanges() const;

    // Opens `address` in this tab, as one chosen by the user.
    void open(const URL& address);
    // The state to take over when the tab first appears.
    void restore(const SavedTab& saved);
    // The first time only: restores the saved state and starts the first load.
    void appear();
    SavedTab savedState() const;

    // Runs `action` now, or, while an editor holds unpublished changes,
    // after the user answered whether to publish them (not when cancelled).
    void askToLeave(std::function<void()> action);
    void focusAddressField();
    // Opens the first web or file address of a drop; false when it has none.
    bool openDropped(const QMimeData& data);
    // Moves the focus to the page, keeping the address text as it is.
    void focusPage();

    BrowserWindow* browserWindow() const;
    AddressBar* addressBar() const { return m_addressBar; }
    MarkdownView* pageView() const { return m_view; }
    // While the model holds an editor: the editor in the page area and the banner above it.
    EditorView* editorView() const { return m_editorView; }
    EditorBanner* editorBanner() const { return m_banner; }
    WindowDialogs* dialogs() const { return m_dialogs; }
    BrowserToolbar* toolbar() const { return m_toolbar; }
    StatusBar* statusBar() const { return m_statusBar; }
    PathBar* pathBar() const { return m_pathBar; }
    // The favorites bar under the toolbar, the card shown for a page made
    // for a web browser, and the button beside a note for the HTML page.
    FavoritesBarAccessory* favoritesBar() const { return m_favorites; }
    WebPageCard* webPageCard() const { return m_card; }
    // Shown in place of the page view for an OPML outline page.
    OutlineGrid* outlineGrid() const { return m_grid; }
    OpenHTMLPageButton* htmlPageButton() const { return m_htmlPageButton; }
    // Carries out the menu commands while this tab is its window's current one.
    BrowserModelTarget* commands() const { return m_commands; }
    // The notices over the bottom of the page.
    NoticeOverlay* noticeOverlay() const { return m_notice; }
    // The share menu of the toolbar's Share button and the File menu's Share.
    TabShare* share() const { return m_share; }
    // The audio player window the Window menu opened; none before.
    AudioPlayerWindow* audioPlayerWindow() const { return m_audioPlayer; }
    // Under the page while the model shows the developer tools.
    DevToolsPanel* devTools() const;

    // The tab this one was opened from, while it lives.
    QPointer<BrowserTab> opener;

Q_SIGNALS:
    void titleChanged();
    // The shown address or the back and forward lists changed.
    void stateChanged();
    // hasUnpublishedChanges() may have changed.
    void unpublishedChangesChanged();

protected:
    // An address or a file dropped on the tab opens in it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // BrowserHost
    std::optional<int> readingOffset() const override;
    void removeUndoActions() override;
    void registerUndoAction(const QString& name, std::function<void()> undo, std::function<bool()> applies) override;
    void openExternally(const URL& address) override;
    ElsewhereDesktop* elsewhereDesktop() override { return &m_elsewhere; }
    FollowDesktop* followDesktop() override;
    void bringToFront() override;

    BrowserToolbar* makeToolbar();
    // The commands that concern the window or the desktop rather than the model.
    void windowCommand(Command command);
    void connectModel();
    // The page's menu marks, links and unlinks through the model.
    void connectPageEditing();
    void showPage();
    void showAddress();
    void showNote();
    // The web page card in place of the page view, for a page that has a
    // web page title.
    void showCard();
    // The outline grid for a page that carries OPML outlines.
    void showGrid(const std::vector<OPML::Outline>& outlines, const PageLook& look);
    void showAlert();
    // The editor views for the model's editor, or the page without one.
    void showEditor();
    // The developer tools panel under the page, while the model asks for it.
    void showDevTools();
    // The words selected in the editor, else on the page.
    QString selectedWords() const;
    // The address field's text changed: the completer searches for what
    // was typed, or empties its list when the text is the page's address.
    void suggest();
    // Escape in the address field: the page's address back, the focus on the page.
    void leaveAddressField();
    void openSuggestion(const URL& address);
    // The window's scheme, its bar's colour and the scan lines, from the
    // page theme and the system's appearance.
    void showLook();

    WindowRegistry& m_registry;
    std::optional<TabRequest> m_request;
    Settings& m_settings;
    ThemeService& m_themes;
    // The tab opened without an address of its own.
    bool m_focusOnAppear;
    bool m_appeared = false;
    std::optional<SavedTab> m_saved;
    std::unique_ptr<BrowserModel> m_model;
    PageActions m_pageActions;
    DesktopElsewhere m_elsewhere{this};
    AddressBar* m_addressBar;
    BrowserToolbar* m_toolbar;
    FavoritesBarAccessory* m_favorites;
    FollowControl* m_follow = nullptr;
    TabShare* m_share = nullptr;
    AudioPlayerWindow* m_audioPlayer = nullptr;
    PathBar* m_pathBar;
    StatusBar* m_statusBar;
    QWidget* m_noteRow;
    QLabel* m_note;
    OpenHTMLPageButton* m_htmlPageButton;
    QStackedWidget* m_pageArea;
    QSplitter* m_pageSplit;
    QPointer<DevToolsPanel> m_devTools;
    MarkdownView* m_view;
    EditorBanner* m_banner = nullptr;
    EditorView* m_editorView = nullptr;
    WebPageCard* m_card;
    OutlineGrid* m_grid;
    NoticeOverlay* m_notice;
    SuggestionPanel* m_suggestions = nullptr;
    ScanLinesOverlay* m_scanLines;
    WindowDialogs* m_dialogs;
    WindowUndo* m_undo;
    BrowserModelTarget* m_commands;
    QPointer<QMessageBox> m_alertBox;
};

}  // namespace verrin
