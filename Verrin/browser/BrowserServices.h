#pragma once

// The shared services a window's model calls: the page loader and the clock,
// and the subsystems that come with their own libraries (sign-in, editing,
// history, site contents, audio). Each later subsystem is reached through an
// interface here whose default does what the program does for a user who is
// signed in nowhere and has no history yet: nothing is recorded, no site
// files are read, no editor is ever open. The application fills in the real
// services as they arrive; tests fake them.

#include "Verrin/browser/Clock.h"
#include "Verrin/editing/DraftStore.h"
#include "Verrin/editing/EditorState.h"
#include "Verrin/editing/FileVersions.h"
#include "Verrin/editing/LanguageModel.h"
#include "Verrin/editing/PageWriter.h"
#include "Verrin/editing/UndoneStore.h"
#include "Verrin/browser/SignInService.h"
#include "Verrin/history/AddressCompleter.h"
#include "Verrin/loading/pages/LoadedPage.h"
#include "Verrin/rendering/Theme.h"
#include "Verrin/site/SiteUpdates.h"
#include "Verrin/site/TOCPlace.h"
#include "base/LaunchMarks.h"
#include "base/Settings.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace verrin {

class BookmarkStore;
class BrowserModel;
class Favicons;
class ImageCache;
class PageLoader;
class SiteSettings;
struct MarkdownDocument;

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

// Site settings files and tables of contents. A page is known by its
// addresses: its loaded address, its content location, its requested address.
class SiteService {
public:
    virtual ~SiteService() = default;
    // Starts reading the settings files of these site folders, so that a
    // later question (a mirror, a site search, an update socket) finds them.
    virtual void prefetchSettings(const QList<URL>& folders);
    // The page's place in the tables of contents already read, without fetching.
    virtual std::optional<TOCPlace> cachedTOCPlace(const QList<URL>& addresses);
    // The page's place, reading its site's table of contents as needed.
    virtual QCoro::Task<std::optional<TOCPlace>> readTOCs(QList<URL> addresses);
    // The site roots of an "https" page whose site has been read, most
    // specific first; empty otherwise.
    virtual QList<URL> tocLookup(const URL& address);
    // A Markdown mirror of `link` that the settings of one of `scopes` name.
    virtual QCoro::Task<std::optional<URL>> markdownMirror(URL link, QList<URL> scopes);
    // The live-update socket that the settings of the first of `roots`
    // that names one give.
    virtual QCoro::Task<std::optional<URL>> updateSocketURL(QList<URL> roots);
    // The settings files behind these answers, for the address completer's
    // site search; none without them.
    virtual SiteSettings* siteSettings() { return nullptr; }
};

// The shared audio player.
class AudioService {
public:
    virtual ~AudioService() = default;
    // Plays `audio`, followed as a link from the page `model` shows.
    virtual void play(const BrowserModel& model, const URL& audio);
};

// Drafts, publishing, undone publications and local files. The default keeps
// no drafts, publishes nothing (every write fails with "Publishing is not
// available yet.") and has no undone publications; the program's is
// StoredEditing.
class EditingService {
public:
    virtual ~EditingService() = default;
    // The draft store; none when drafts are not kept.
    virtual DraftStore* drafts();
    // Forgets the draft kept for the page at `address`.
    virtual void removeDraft(const URL& address);
    // Writes `text` to `address`: a "file:" address with saveLocalPage (the
    // condition's ETag and new-page flag guard it), any other with an HTTP PUT
    // under the condition, refused unless `address` shares the origin of
    // `page`, with the token of that origin. Gives the new ETag; throws
    // PageWriter::WriteError for a refusal or conflict, LocalFileError or
    // RequestError when it could not be written.
    virtual QCoro::Task<std::optional<QString>> writePage(
        QString text, URL address, PageWriter::Condition condition, URL page);
    // The page of a "file:" address (see LocalPages.h): status 200, or 404
    // for a missing file and 403 for an unreadable one. Throws LoadError for
    // a file of a kind that is not shown, LocalFileError when it cannot be read.
    virtual LoadedPage loadLocalPage(const URL& address);
    // The stored earlier versions of a local file, newest first.
    virtual QList<FileVersion> fileVersions(const URL& address);
    // The undone publications; none when they are not kept.
    virtual UndoneStore* undone();
    // The on-device language model that drafts new pages.
    virtual LanguageModel& languageModel();
};

// The themes pages are shown in: the theme library. Lives on the GUI thread.
class ThemeService : public QObject {
    Q_OBJECT
public:
    // The theme of a window showing `page` while the theme `id` is chosen;
    // by default the built-in theme of that id, else the standard theme.
    virtual Theme themeForPage(const QString& id, const std::optional<URL>& page) const;

Q_SIGNALS:
    // Some theme looks different now.
    void themesChanged();
    // A theme file took another name; models that show it follow it.
    void fileRenamed(const URL& oldAddress, const URL& newAddress);
};

struct BrowserServices {
    const PageLoader* loader = nullptr;
    Clock* clock = &Clock::steady();
    SignInService* signIn = &SignInService::signedOut();
    EditingService* editing = nullptr;
    HistoryService* history = nullptr;
    // What the address completer searches; signed in as `signIn` says
    // unless the sources say otherwise, and the site service's settings
    // files for a site's search unless they name their own.
    CompletionSources completion{};
    SiteService* site = nullptr;
    // None: no page is watched for live updates.
    SiteUpdates* updates = nullptr;
    AudioService* audio = nullptr;
    ThemeService* themes = nullptr;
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
    // the standard settings, the history store for the history and
    // completion, the site settings files and tables of contents over the
    // page session, the live updates of all windows over WebSockets, and the
    // defaults above for the rest.
    static BrowserServices standard();
    // `services` with every unset service replaced by its default.
    static BrowserServices completed(BrowserServices services);
};

// Live updates that tell time and wait on `clock` and make their
// connections with `connect`.
SiteUpdates::Environment updateEnvironment(Clock& clock, SiteUpdates::Connect connect);

// The maker's home page on the web.
URL defaultWebHomeURL();

}  // namespace verrin
