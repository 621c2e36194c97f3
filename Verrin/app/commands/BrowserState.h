#pragma once

// What the toolbar, the status bar and the menu commands read of one browser
// window: a plain snapshot of its model's observed properties, taken again
// whenever one of them changes. Every title, help text and enabled state of
// those controls is a function of this value (and of AppState for the
// settings they share), so they can be worked out and tested without a
// window.

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/loading/pages/LoadedPage.h"
#include "base/URL.h"

#include <QString>

#include <chrono>
#include <optional>

namespace verrin {

struct BrowserState {
    using Access = BrowserModel::EditAccess;
    using Phase = BrowserModel::Phase;
    using HistoryEntry = BrowserModel::HistoryEntry;

    // The open editing session.
    struct Editor {
        bool isNew = false;
        // The text differs from the text as loaded.
        bool isChanged = false;
        bool isSaving = false;
        bool isRich = true;
        friend bool operator==(const Editor&, const Editor&) = default;
    };

    URL url;
    // `url` is the home page address.
    bool isHome = false;
    std::optional<LoadedPage> page;
    Phase phase;
    Access access;
    std::optional<Editor> editor;
    // Nearest step last, as the model keeps them.
    QList<HistoryEntry> backStack;
    QList<HistoryEntry> forwardStack;
    // Headings of the shown document.
    int outlineCount = 0;
    // Words are selected in the editor or the page.
    bool hasWordsSelected = false;
    // The page view's selection: words, and whether it lies in a link.
    bool pageSelectionHasWords = false;
    bool pageSelectionInLink = false;
    std::optional<QString> sequenceTitle;
    bool canGoNextInTrail = false;
    bool canGoPreviousInTrail = false;
    bool hasEnclosingPage = false;
    bool canUndoPublish = false;
    bool canRedoPublish = false;
    // The window's own undo action while it applies ("Publish"), which
    // Edit › Undo carries out.
    std::optional<QString> undoActionName;
    bool showsDevTools = false;
    // `url` is bookmarked (outside the favorites folder), or is a favorite.
    bool isBookmarked = false;
    bool isFavorite = false;
    // The window has a bookmark tree to show and change.
    bool hasBookmarks = false;
    std::optional<URL> hoveredLink;
    std::chrono::nanoseconds parseTime{0};
    // From the click to the first screen shown with its images; absent
    // until then.
    std::optional<std::chrono::nanoseconds> loadTime;

    // `url` is "about:home".
    bool isAboutHome() const;
    // A page is shown and it is not a web page's card.
    bool showsOwnPage() const;
};

// `url` is "about:home".
bool isAboutHomeAddress(const URL& url);

// Editing is granted, whoever is signed in.
bool isGranted(const BrowserState::Access& access);

// The page or passage that selected words can be linked to, shared by all
// windows.
struct MarkedPage {
    URL url;
    QString title;
    friend bool operator==(const MarkedPage&, const MarkedPage&) = default;
};

// The settings and shared values that the commands read besides a window.
struct AppState {
    // "textZoom": the page zoom of all windows.
    double zoom = 1.0;
    // "favoritesBar": "shown", "hidden", or anything else for automatic.
    QString favoritesBar;
    // The favorites folder has entries.
    bool hasFavorites = false;
    // Closed tabs are kept for reopening.
    bool hasClosedTabs = false;
    // The update service can start a check for updates now.
    bool canCheckForUpdates = false;
    // "outline.visible".
    bool showsOutline = false;
    std::optional<MarkedPage> mark;
    // The shared audio player holds an episode.
    bool hasAudioEpisode = false;

    // Whether the favorites bar is shown: by the stored choice, else when
    // there are favorites.
    bool favoritesBarShown() const;
};

}  // namespace verrin
