#pragma once

// The shared services a window's model calls: the page loader and the clock,
// and the subsystems that come with their own libraries (sign-in, editing,
// history, site contents, audio). Each later subsystem is reached through an
// interface here whose default does what the program does for a user who is
// signed in nowhere and has no history yet: nothing is recorded, no site
// files are read, no editor is ever open. The application fills in the real
// services as they arrive; tests fake them.

#include "Verrin/browser/Clock.h"
#include "Verrin/browser/EditorSession.h"
#include "Verrin/browser/SignInService.h"
#include "Verrin/history/AddressCompleter.h"
#include "Verrin/loading/LoadedPage.h"
#include "base/LaunchMarks.h"
#include "base/Settings.h"

#include <QCoro/QCoroTask>

namespace verrin {

class BookmarkStore;
class Favicons;
class ImageCache;
class PageLoader;
struct MarkdownDocument;

// A page's place in its site's table of contents.
struct TOCPlace {
    URL collection;
    QString collectionTitle;
    bool isCalendar = false;
    int index = 0;
    friend bool operator==(const TOCPlace&, const TOCPlace&) = default;
};

// The history store and the site icons.
class HistoryService {
public:
    // A visit counts; a page refreshed in place only updates its record.
    enum class Visit { counted, refreshed };

    virtual ~HistoryService() = default;
    virtual void noteVisit(
        const LoadedPage& page, const QString& title, const MarkdownDocument& document, Visit visit);
    virtual void collectIcons(const LoadedPage& page, const IconLinks& links, bool isWebPage);
};

// Site settings files, tables of contents and live updates.
class SiteService {
public:
    virtual ~SiteService() = default;
    // Starts reading the site's settings file for `page`.
    virtual void readSiteSettings(const URL& page);
    // The page's place in the tables of contents already read, without fetching.
    virtual std::optional<TOCPlace> cachedTOCPlace(const QList<URL>& addresses) const;
};

// The shared audio player.
class AudioService {
public:
    virtual ~AudioService() = default;
    virtual void play(const URL& audio, const std::optional<URL>& page);
};

// Drafts, publishing and local files.
class EditingService {
public:
    virtual ~EditingService() = default;
    // Forgets the draft kept for the page at `address`.
    virtual void removeDraft(const URL& address);
    // Publishes the session's text to its own address; the error's message
    // when it failed or was refused, none on success.
    virtual QCoro::Task<std::optional<QString>> publish(EditorSession& session);
    // The page of a "file:" address (see LocalPages.h): status 200, or 404
    // for a missing file and 403 for an unreadable one. Throws LoadError for
    // a file of a kind that is not shown, LocalFileError when it cannot be read.
    virtual LoadedPage loadLocalPage(const URL& address);
};

struct BrowserServices {
    const PageLoader* loader = nullptr;
    Clock* clock = &Clock::steady();
    SignInService* signIn = &SignInService::signedOut();
    EditingService* editing = nullptr;
    HistoryService* history = nullptr;
    // What the address completer searches; signed in as `signIn` says
    // unless the sources say otherwise.
    CompletionSources completion{};
    SiteService* site = nullptr;
    AudioService* audio = nullptr;
    Settings* settings = nullptr;
    // None: the shared picture cache, made when a reload first needs it.
    ImageCache* imageCache = nullptr;
    // The bookmark tree and the site icons that the window's bars show;
    // the application fills them in (the model itself reads neither).
    BookmarkStore* bookmarks = nullptr;
    Favicons* icons = nullptr;
    // The maker's home page, shown as "about:home" when it answers in time.
    URL webHomeURL;
    // The application's launch trace: the steps of fetching and showing a page.
    LaunchMarks* launch = &LaunchMarks::off();

    // The program's services: the shared page loader, the steady clock,
    // the standard settings, the history store and the site settings files
    // for the history and completion, and the defaults above for the rest.
    static BrowserServices standard();
    // `services` with every unset service replaced by its default.
    static BrowserServices completed(BrowserServices services);
};

// The maker's home page on the web.
URL defaultWebHomeURL();

}  // namespace verrin
