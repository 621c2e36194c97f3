#pragma once

// The model of one browser window: the address shown or loading, the load
// phase, the page and its document, the back and forward lists, kept pages,
// the reading trail, the editing session and the window's requests (alerts,
// notices, sheets). It lives on the GUI thread and is driven by the window,
// which observes its properties: every property has a NOTIFY signal, and a
// setter given a value equal to the stored one stores it without a signal
// (properties whose values have no equality, such as the page or an action,
// signal on every assignment).
//
// The model reaches its window, page view and the desktop only through a
// BrowserHost, and the shared services through BrowserServices.

#include "Verrin/browser/BrowserHost.h"
#include "Verrin/browser/BrowserServices.h"
#include "Verrin/browser/OutlineItem.h"
#include "Verrin/browser/PageFetch.h"
#include "Verrin/browser/SourceRequest.h"
#include "Verrin/browser/Trail.h"
#include "Verrin/editing/Publication.h"
#include "Verrin/history/AddressCompleter.h"
#include "Verrin/loading/feeds/PageFeed.h"
#include "Verrin/loading/pages/PageMetadata.h"
#include "Verrin/site/FeedReader.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace verrin {

class BrowserModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(URL url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString addressText READ addressText WRITE setAddressText NOTIFY addressTextChanged)
    Q_PROPERTY(Phase phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(double pullProgress READ pullProgress WRITE setPullProgress NOTIFY pullProgressChanged)
    Q_PROPERTY(std::optional<LoadedPage> page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(MarkdownDocument document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(PageMetadata metadata READ metadata WRITE setMetadata NOTIFY metadataChanged)
    Q_PROPERTY(QList<OutlineItem> outline READ outline WRITE setOutline NOTIFY outlineChanged)
    Q_PROPERTY(Duration parseTime READ parseTime WRITE setParseTime NOTIFY parseTimeChanged)
    Q_PROPERTY(std::optional<Duration> loadTime READ loadTime WRITE setLoadTime NOTIFY loadTimeChanged)
    Q_PROPERTY(Instant loadStart READ loadStart WRITE setLoadStart NOTIFY loadStartChanged)
    Q_PROPERTY(QList<HistoryEntry> backStack READ backStack WRITE setBackStack NOTIFY backStackChanged)
    Q_PROPERTY(QList<HistoryEntry> forwardStack READ forwardStack WRITE setForwardStack NOTIFY forwardStackChanged)
    Q_PROPERTY(std::optional<int> restoreOffset READ restoreOffset WRITE setRestoreOffset NOTIFY restoreOffsetChanged)
    Q_PROPERTY(std::optional<Trail> trail READ trail WRITE setTrail NOTIFY trailChanged)
    Q_PROPERTY(std::optional<TOCPlace> tocPlace READ tocPlace WRITE setTocPlace NOTIFY tocPlaceChanged)
    Q_PROPERTY(std::optional<QString> currentSection READ currentSection WRITE setCurrentSection NOTIFY currentSectionChanged)
    Q_PROPERTY(EditAccess access READ access WRITE setAccess NOTIFY accessChanged)
    Q_PROPERTY(EditorHandle editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(std::optional<QString> alert READ alert WRITE setAlert NOTIFY alertChanged)
    Q_PROPERTY(std::optional<QString> scrollAnchor READ scrollAnchor WRITE setScrollAnchor NOTIFY scrollAnchorChanged)
    Q_PROPERTY(int documentID READ documentID WRITE setDocumentID NOTIFY documentIDChanged)
    Q_PROPERTY(int focusAddressRequest READ focusAddressRequest WRITE setFocusAddressRequest NOTIFY focusAddressRequestChanged)
    Q_PROPERTY(int signInRequest READ signInRequest WRITE setSignInRequest NOTIFY signInRequestChanged)
    Q_PROPERTY(bool isCreatingPage READ isCreatingPage WRITE setIsCreatingPage NOTIFY isCreatingPageChanged)
    Q_PROPERTY(std::optional<URL> hoveredLink READ hoveredLink WRITE setHoveredLink NOTIFY hoveredLinkChanged)
    Q_PROPERTY(bool showsDevTools READ showsDevTools WRITE setShowsDevTools NOTIFY showsDevToolsChanged)
    Q_PROPERTY(std::optional<QString> notice READ notice WRITE setNotice NOTIFY noticeChanged)
    Q_PROPERTY(std::optional<QString> linkingWords READ linkingWords WRITE setLinkingWords NOTIFY linkingWordsChanged)
    Q_PROPERTY(PageSelection pageSelection READ pageSelection WRITE setPageSelection NOTIFY pageSelectionChanged)
    Q_PROPERTY(std::optional<Publication> lastPublication READ lastPublication WRITE setLastPublication NOTIFY lastPublicationChanged)
    Q_PROPERTY(bool showsPublishedNotice READ showsPublishedNotice WRITE setShowsPublishedNotice NOTIFY showsPublishedNoticeChanged)
    Q_PROPERTY(std::optional<PublicationChange> pendingPublicationChange READ pendingPublicationChange WRITE setPendingPublicationChange NOTIFY pendingPublicationChangeChanged)
    Q_PROPERTY(bool isShowingVersions READ isShowingVersions WRITE setIsShowingVersions NOTIFY isShowingVersionsChanged)
    Q_PROPERTY(std::optional<SourceRequest> keptVersionToShow READ keptVersionToShow WRITE setKeptVersionToShow NOTIFY keptVersionToShowChanged)
    Q_PROPERTY(std::optional<SourceRequest> sourceToShow READ sourceToShow WRITE setSourceToShow NOTIFY sourceToShowChanged)
    Q_PROPERTY(PrerenderedHandle prerendered READ prerendered WRITE setPrerendered NOTIFY prerenderedChanged)
    Q_PROPERTY(std::optional<int> pendingRestore READ pendingRestore WRITE setPendingRestore NOTIFY pendingRestoreChanged)
    Q_PROPERTY(std::optional<URL> pendingStart READ pendingStart WRITE setPendingStart NOTIFY pendingStartChanged)
    Q_PROPERTY(Action pendingLeave READ pendingLeave WRITE setPendingLeave NOTIFY pendingLeaveChanged)
    Q_PROPERTY(std::optional<PendingEdit> pendingEdit READ pendingEdit WRITE setPendingEdit NOTIFY pendingEditChanged)
    Q_PROPERTY(bool isCheckingFeed READ isCheckingFeed WRITE setIsCheckingFeed NOTIFY isCheckingFeedChanged)
    Q_PROPERTY(std::optional<PageFeed> subscribeChoice READ subscribeChoice WRITE setSubscribeChoice NOTIFY subscribeChoiceChanged)
    Q_PROPERTY(std::optional<URL> feedToShare READ feedToShare WRITE setFeedToShare NOTIFY feedToShareChanged)

public:
    using Duration = Clock::Duration;
    using Instant = Clock::Instant;
    using Action = std::function<void()>;
    using EditorHandle = std::shared_ptr<EditorState>;
    using PrerenderedHandle = std::shared_ptr<const Prerendered>;

    // The load phase of the window.
    struct Phase {
        enum class Kind { failed, idle, loading, loaded };
        Kind kind = Kind::idle;
        // The text shown for `failed`.
        QString message;

        static Phase failed(QString message) { return {Kind::failed, std::move(message)}; }
        static Phase loading() { return {Kind::loading, {}}; }
        static Phase loaded() { return {Kind::loaded, {}}; }
        bool operator==(const Phase&) const = default;
    };

    // Whether the page can be edited and published.
    struct EditAccess {
        enum class Kind { denied, granted, checking, none, signInAvailable };
        Kind kind = Kind::none;
        // For `denied` and `granted`: the signed-in user.
        std::optional<QString> user;
        bool operator==(const EditAccess&) const = default;
    };

    struct PageSelection {
        bool hasWords = false;
        bool inLink = false;
        bool operator==(const PageSelection&) const = default;
    };

    // One step of the back and forward lists.
    struct HistoryEntry {
        URL url;
        QString title;
        // Text offset of the first visible line.
        int offset = 0;
        std::optional<Trail> trail;

        QJsonObject toJSON() const;
        static std::optional<HistoryEntry> fromJSON(const QJsonObject& object);
        bool operator==(const HistoryEntry&) const = default;
    };

    // The two lists as the window stores them.
    struct History {
        QList<HistoryEntry> back;
        QList<HistoryEntry> forward;

        QJsonObject toJSON() const;
        // None when a key is missing or any entry cannot be read.
        static std::optional<History> fromJSON(const QJsonObject& object);
        bool operator==(const History&) const = default;
    };

    using Publication = verrin::Publication;
    using PublicationChange = verrin::PublicationChange;

    // How a navigation came about: a followed link, an address the user
    // typed or picked, or a reload or step through the lists.
    enum class Arrival { link, chosen, returning };

    struct PendingEdit {
        URL url;
        std::optional<DraftContext> context;
        bool operator==(const PendingEdit&) const = default;
    };

    struct KeptPage {
        LoadedPage page;
        MarkdownDocument document;
        // The sign-in change count when the page was kept.
        int session = 0;
    };

    // The pages before and after the one shown, by its own metadata or its
    // site's table of contents.
    struct Sequence {
        std::optional<URL> previous;
        std::optional<URL> next;
        bool operator==(const Sequence&) const = default;
    };

    // Which first addresses wait until the window is shown.
    enum class Defer { nothing, webAddresses, everything };
    enum class UseKept { no, yes };

    // Kept pages make back and forward steps instant; they cost memory.
    static constexpr int maxKeptPages = 10;
    // How long a click's visible effect is held back for a page to arrive.
    static constexpr std::chrono::milliseconds clickHold{100};
    // How long the fetch of a pressed link may be taken over by its click.
    static constexpr std::chrono::seconds preparedLifetime{5};
    // How long a notice stays.
    static constexpr std::chrono::seconds noticeLifetime{4};
    // Local Markdown and text files up to this size are read at once.
    static constexpr qint64 quickLocalPageBytes = 256 * 1024;
    // How long the published notice stays.
    static constexpr std::chrono::seconds publishedNoticeLifetime{10};
    // How much of a page's source around linked words goes to the drafting model.
    static constexpr qsizetype draftPassageReach = 250;

    // A model whose first page is `address` (the maker's home page shows as
    // "about:home"); a first address that `defer` covers waits for start().
    BrowserModel(const URL& address, Defer defer, BrowserServices services = BrowserServices::standard(),
        QObject* parent = nullptr);
    ~BrowserModel() override;

    const URL& url() const { return m_url; }
    const QString& addressText() const { return m_addressText; }
    const Phase& phase() const { return m_phase; }
    double pullProgress() const { return m_pullProgress; }
    const std::optional<LoadedPage>& page() const { return m_page; }
    const MarkdownDocument& document() const { return m_document; }
    const PageMetadata& metadata() const { return m_metadata; }
    const QList<OutlineItem>& outline() const { return m_outline; }
    const Duration& parseTime() const { return m_parseTime; }
    const std::optional<Duration>& loadTime() const { return m_loadTime; }
    const Instant& loadStart() const { return m_loadStart; }
    const QList<HistoryEntry>& backStack() const { return m_backStack; }
    const QList<HistoryEntry>& forwardStack() const { return m_forwardStack; }
    const std::optional<int>& restoreOffset() const { return m_restoreOffset; }
    const std::optional<Trail>& trail() const { return m_trail; }
    const std::optional<TOCPlace>& tocPlace() const { return m_tocPlace; }
    const std::optional<QString>& currentSection() const { return m_currentSection; }
    const EditAccess& access() const { return m_access; }
    const EditorHandle& editor() const { return m_editor; }
    const std::optional<QString>& alert() const { return m_alert; }
    const std::optional<QString>& scrollAnchor() const { return m_scrollAnchor; }
    int documentID() const { return m_documentID; }
    int focusAddressRequest() const { return m_focusAddressRequest; }
    int signInRequest() const { return m_signInRequest; }
    bool isCreatingPage() const { return m_isCreatingPage; }
    const std::optional<URL>& hoveredLink() const { return m_hoveredLink; }
    bool showsDevTools() const { return m_showsDevTools; }
    const std::optional<QString>& notice() const { return m_notice; }
    const std::optional<QString>& linkingWords() const { return m_linkingWords; }
    const PageSelection& pageSelection() const { return m_pageSelection; }
    const std::optional<Publication>& lastPublication() const { return m_lastPublication; }
    bool showsPublishedNotice() const { return m_showsPublishedNotice; }
    const std::optional<PublicationChange>& pendingPublicationChange() const { return m_pendingPublicationChange; }
    bool isShowingVersions() const { return m_isShowingVersions; }
    const std::optional<SourceRequest>& keptVersionToShow() const { return m_keptVersionToShow; }
    const std::optional<SourceRequest>& sourceToShow() const { return m_sourceToShow; }
    const PrerenderedHandle& prerendered() const { return m_prerendered; }
    const std::optional<int>& pendingRestore() const { return m_pendingRestore; }
    const std::optional<URL>& pendingStart() const { return m_pendingStart; }
    const Action& pendingLeave() const { return m_pendingLeave; }
    const std::optional<PendingEdit>& pendingEdit() const { return m_pendingEdit; }
    bool isCheckingFeed() const { return m_isCheckingFeed; }
    const std::optional<PageFeed>& subscribeChoice() const { return m_subscribeChoice; }
    const std::optional<URL>& feedToShare() const { return m_feedToShare; }

    void setUrl(URL value);
    void setAddressText(QString value);
    void setPhase(Phase value);
    void setPullProgress(double value);
    void setPage(std::optional<LoadedPage> value);
    void setDocument(MarkdownDocument value);
    void setMetadata(PageMetadata value);
    void setOutline(QList<OutlineItem> value);
    void setParseTime(Duration value);
    void setLoadTime(std::optional<Duration> value);
    void setLoadStart(Instant value);
    void setBackStack(QList<HistoryEntry> value);
    void setForwardStack(QList<HistoryEntry> value);
    void setRestoreOffset(std::optional<int> value);
    void setTrail(std::optional<Trail> value);
    void setTocPlace(std::optional<TOCPlace> value);
    void setCurrentSection(std::optional<QString> value);
    void setAccess(EditAccess value);
    void setEditor(EditorHandle value);
    void setAlert(std::optional<QString> value);
    void setScrollAnchor(std::optional<QString> value);
    void setDocumentID(int value);
    void setFocusAddressRequest(int value);
    void setSignInRequest(int value);
    void setIsCreatingPage(bool value);
    void setHoveredLink(std::optional<URL> value);
    void setShowsDevTools(bool value);
    void setNotice(std::optional<QString> value);
    void setLinkingWords(std::optional<QString> value);
    void setPageSelection(PageSelection value);
    void setLastPublication(std::optional<Publication> value);
    void setShowsPublishedNotice(bool value);
    void setPendingPublicationChange(std::optional<PublicationChange> value);
    void setIsShowingVersions(bool value);
    void setKeptVersionToShow(std::optional<SourceRequest> value);
    void setSourceToShow(std::optional<SourceRequest> value);
    void setPrerendered(PrerenderedHandle value);
    void setPendingRestore(std::optional<int> value);
    void setPendingStart(std::optional<URL> value);
    void setPendingLeave(Action value);
    void setPendingEdit(std::optional<PendingEdit> value);
    void setIsCheckingFeed(bool value);
    void setSubscribeChoice(std::optional<PageFeed> value);
    void setFeedToShare(std::optional<URL> value);

    // The window, page view and desktop; none while the window is not shown.
    // Not owned; the host outlives its model or clears itself first.
    void setHost(BrowserHost* host) { m_host = host; }
    const BrowserServices& services() const { return m_services; }
    AddressCompleter& completer() { return m_completer; }
    const QList<KeptPage>& keptPages() const { return m_keptPages; }
    int navigations() const { return m_navigations; }
    bool isLoadPending() const { return m_loadTask != nullptr; }
    // Whether a refresh of the shown page is under way (applyUpdate).
    bool isUpdating() const { return m_runningUpdates > 0; }

    // Derived state.
    QString windowTitle() const;
    bool hasWordsSelected() const;
    bool hasUnpublishedChanges() const;
    // Whether the window's editor, or words linked to a new page from the
    // page itself, are being published; a leave meanwhile waits for the
    // result (see leaveGuard).
    bool isPublishing() const
    {
        return (m_editor && m_editor->isSaving()) || (m_wordsLinking && m_wordsLinking->isSaving());
    }
    HistoryEntry currentHistoryEntry() const;
    History history() const { return {m_backStack, m_forwardStack}; }
    // Whether `address` names the page shown, fragments aside.
    bool isSamePage(const URL& address) const;
    bool isHome() const;
    // Nothing shown but the start page: no lists, no editor, the home page.
    bool isBlankHome() const;
    // The "homePage" setting when it is an "http", "https", "file" or
    // "about" address, else "about:home".
    static URL homeURL(const Settings& settings);

    // Sequences and trails. The page's own previous and next (its front
    // matter) come first, then a reading trail, then the site's table of
    // contents.
    std::optional<Sequence> sequence() const;
    // The page is part of a sequence of its own or, without a trail, of its
    // site's table of contents.
    bool hasSiteSequence() const;
    bool canGoNextInTrail() const;
    bool canGoPreviousInTrail() const;
    void goNextInTrail();
    void goPreviousInTrail();
    // Opens the trail's link at `position`, unless it is the page shown.
    void openTrailLink(int position);
    // The name of the sequence or trail: the page's source, the contents'
    // title, the folder of a local file, else the site's host.
    std::optional<QString> sequenceTitle() const;
    // Opens a link, first asking the sites of the page of reference (the
    // referrer, else the page shown) for a Markdown mirror when it leads to
    // another origin.
    void openResolvingMirror(const URL& address, std::optional<Trail> trail, std::optional<URL> referrer);

    // Starting: loads `restored` (the page the window saved) when it is
    // given, differs and has a shown scheme, opened where it was read to
    // (`restoredOffset`); else the waiting first address.
    void start(const std::optional<URL>& restored, int restoredOffset = 0);

    // Navigation. None of these throws; refusals are told through `alert`.
    void open(const URL& address, std::optional<Trail> trail, Arrival arrival);
    void followLink(const URL& address, std::optional<Trail> trail, Arrival arrival);
    // A link clicked in the page.
    void openLink(const URL& address);
    // Whether a link in the page shown may be followed, in this window or in
    // a new tab or window: file links only from local files.
    bool mayFollowFromPage(const URL& link) const;
    void navigate(const URL& address, PageRequest::Reload reload, std::optional<int> restoreOffset, UseKept useKept,
        Arrival arrival, Action onCommit = {});
    void goBack(int steps);
    void goForward(int steps);
    // Steps back one page without recording the page being left: after a
    // failed address was handed to another application.
    void returnToPrevious();
    // Closes the editor and loads the address again, asking first about
    // unpublished changes; after the site refused them because the page had
    // changed, nothing is asked: they are kept in a source window.
    void reload();
    // Reads a local page again, at the same place, when its file changed on
    // disk since it was shown (the application calls it when it becomes
    // active); a page being edited or loaded is left alone: its save will
    // find the change.
    void checkLocalFile();
    // Signs in to the site of the page shown, through the sign-in service;
    // success reloads the page, failure shows an alert (a cancelled sign-in
    // shows nothing). Either way the window comes to the front again.
    QCoro::Task<> signIn();
    // Signs out of the site of the page shown and reloads it.
    void signOut();
    void stopLoading();
    // A press on a link: its page may be fetched before the click.
    void prepareFetch(const URL& address);
    // The address field's Return.
    void submitAddress();
    void parseAddress(const QString& text);
    // A theme file was renamed: every place that names it follows.
    void replaceRenamedFile(const URL& oldAddress, const URL& newAddress);
    // The page view drew the first screen of document `id`.
    void noteFirstScreen(int id);
    // Whether the model is switching the page it shows: the page, its
    // document, rendering, number, offset and anchor change one after
    // another, and a view that follows several of them waits for
    // pageSwitched() to show the page once.
    bool isSwitchingPage() const { return m_pageSwitches > 0; }

    // Editing. The window's editor is `editor`; the views bind to it.
    //
    // Opens an editor for the page shown, when its access is granted: a page
    // that does not exist yet (404) as a new page with a heading from its
    // file name, else its source as loaded, at its content location.
    void edit();
    // Puts back the stored draft of the session's page, when it differs from
    // the session's text (with the notice "Your unpublished changes are
    // back."), and makes the session the window's editor.
    void restoreDraft(EditorHandle session);
    // Closes the editor, asking first (pendingLeave) when it has unpublished changes.
    void cancelEdit();
    // A new session for the page at `address` with this window's settings and drafts.
    EditorHandle makeEditor(URL address, QString text, std::optional<QString> etag, bool isNew) const;
    // The New Page sheet: an editor for the new page at `path` (relative to
    // the page shown, ".md" added when it names no extension), with the page
    // shown as its parent when `linkFromHere` is set and it may be written.
    void createPage(const QString& path, bool linkFromHere);
    // Link to New Page: in an open editor its selection becomes a link to a
    // new page; on the page itself `words` (the page view's selection) are
    // linked in the source, which is published at once, and the new page
    // opens for editing.
    void linkWordsToNewPage(const std::optional<QString>& words);
    // Writes the drafts now, with the open editor's text: the window or tab
    // closes, or the program quits.
    void flushDrafts();
    // Whether the editor's page may be drafted with the on-device model;
    // never on this platform, so the drafting commands stay hidden.
    bool canDraft() const;
    // Drafts the editor's page with the on-device model (nothing when it
    // cannot, see canDraft).
    QCoro::Task<> draftPage();

    // Leaving with unpublished changes: the action runs now, or waits in
    // pendingLeave for the window's question ("Publish", "Don't Publish",
    // "Cancel"), whose answers are publishAndLeave, discardAndLeave and
    // setPendingLeave({}). While the editor is being published the action
    // waits for the result instead: it runs after a success, and becomes
    // the pending leave after a failure.
    void leaveGuard(Action action);
    void publishAndLeave();
    void discardAndLeave();
    // The title that names the edited page in the leave question.
    QString editedPageTitle() const;

    // Publishes the session's text (usually the window's editor). Success
    // records the publication, shows the published notice, creates the new
    // pages its text links to, links a new page from its parent, closes the
    // editor, registers the "Publish" undo action and reloads the page (or
    // opens `openAfter` for editing with `draftContext`). Failure shows the
    // error in `alert` and keeps the editor open with its text. A session
    // the site refused because the page had changed is not sent again with
    // its stale ETag: the alert says so once more.
    QCoro::Task<> publish(EditorHandle editor, std::optional<URL> openAfter = std::nullopt,
        std::optional<DraftContext> draftContext = std::nullopt);
    // Shows the published notice for publishedNoticeLifetime.
    void showPublishedNotice();

    // Undoing and redoing a publication. The window asks first when
    // pendingPublicationChange is set (publicationChangeMessage), then runs
    // undoPublish or redoPublish; whenever keptVersionToShow holds a version
    // it shows it in a source window and, once that window has been on
    // screen, calls forgetKeptVersion.
    bool canUndoPublish() const;
    bool canRedoPublish() const;
    QCoro::Task<> undoPublish();
    QCoro::Task<> redoPublish();
    void forgetKeptVersion();
    QString publicationChangeMessage() const;
    // The stored versions of the local file shown, newest first (the
    // Versions sheet, open while isShowingVersions).
    QList<FileVersion> fileVersions() const;
    // Writes the chosen version back into the local file shown and reloads
    // it; a failure shows the error and keeps the sheet open.
    void restoreVersion(const FileVersion& version);

    // The shown page `shown` is asked for again at `address` (the cache's
    // copy revalidated) and a newer version replaces it in place: no loading
    // phase, no history entry, the reader kept at the same place in the
    // text. Dropped when another page or an editor came meanwhile, or the
    // answer is an error.
    QCoro::Task<> applyUpdate(const LoadedPage& shown, const URL& address, SignInService::Session session, PageLook look);

    // Live updates. A window re-reads its page at most this often, however
    // many updates its site announces.
    static constexpr std::chrono::seconds updateSpacing{10};
    // The site announced a new version of `page` (the page the watch was
    // made for): read again unless the window shows another page, edits it
    // or is not done loading.
    void pageUpdated(const LoadedPage& page);
    // Whether the shown page is watched for live updates.
    bool isWatchingPage() const { return m_pageWatch != nullptr; }

    // Following the site's feed. The feeds the page offers: those it
    // declares and its front matter's source, else one guessed feed that
    // holds every likely address; none while the page is edited.
    QList<PageFeed> pageFeeds() const;
    // Follows `feed` with `reader` (none: not chosen yet, which offers the
    // readers and sets subscribeChoice); a guessed feed is confirmed first.
    // Every way that cannot reach a reader copies the feed's address and says so.
    void follow(const PageFeed& feed, const std::optional<FeedReader>& reader,
        const std::optional<QString>& addressTemplate);
    // The reader chosen for subscribeChoice: saved, then followed.
    void followWithReader(const FeedReader& reader, const PageFeed& feed);
    void copyFeedAddress(const URL& address);
    // The readers offered while subscribeChoice is set.
    const std::vector<FeedReader>& offeredReaders() const { return m_offeredReaders; }
    // Stands for any feed when asking which applications would follow one.
    static URL sampleFeedURL();

    // Applying pages.
    void applyLoadedPage(LoadedPage page, MarkdownDocument document, Duration parseTime, const URL& requested,
        PrerenderedHandle prerendered);
    void showFailure(const URL& address, const std::exception_ptr& error);
    // A local Markdown or text file small enough to read and parse at once.
    std::optional<LoadedPage> quickLocalPage(const URL& address) const;
    // The failure page's Markdown.
    static QString unavailablePageText(const URL& address, const QString& description);

Q_SIGNALS:
    void urlChanged();
    void addressTextChanged();
    void phaseChanged();
    void pullProgressChanged();
    void pageChanged();
    void documentChanged();
    void metadataChanged();
    void outlineChanged();
    void parseTimeChanged();
    void loadTimeChanged();
    void loadStartChanged();
    void backStackChanged();
    void forwardStackChanged();
    void restoreOffsetChanged();
    void trailChanged();
    void tocPlaceChanged();
    void currentSectionChanged();
    void accessChanged();
    void editorChanged();
    void alertChanged();
    void scrollAnchorChanged();
    void documentIDChanged();
    void focusAddressRequestChanged();
    void signInRequestChanged();
    void isCreatingPageChanged();
    void hoveredLinkChanged();
    void showsDevToolsChanged();
    void noticeChanged();
    void linkingWordsChanged();
    void pageSelectionChanged();
    void lastPublicationChanged();
    void showsPublishedNoticeChanged();
    void pendingPublicationChangeChanged();
    void isShowingVersionsChanged();
    void keptVersionToShowChanged();
    void sourceToShowChanged();
    void prerenderedChanged();
    void pendingRestoreChanged();
    void pendingStartChanged();
    void pendingLeaveChanged();
    void pendingEditChanged();
    void isCheckingFeedChanged();
    void subscribeChoiceChanged();
    void feedToShareChanged();
    // A switch of the shown page ended (see isSwitchingPage).
    void pageSwitched();

private:
    // Brackets the property changes of one switch of the shown page.
    class PageSwitch {
    public:
        explicit PageSwitch(BrowserModel& model) : m_model(model) { ++m_model.m_pageSwitches; }
        ~PageSwitch()
        {
            if (--m_model.m_pageSwitches == 0)
                Q_EMIT m_model.pageSwitched();
        }
        PageSwitch(const PageSwitch&) = delete;
        PageSwitch& operator=(const PageSwitch&) = delete;

    private:
        BrowserModel& m_model;
    };

    using TaskHandle = std::shared_ptr<std::stop_source>;

    struct BeforeClick {
        QList<HistoryEntry> back;
        QList<HistoryEntry> forward;
        std::optional<Trail> trail;
        URL url;
        QString addressText;
        Phase phase;
        std::optional<Duration> loadTime;
    };

    template<typename T>
    void assign(T& stored, T value, void (BrowserModel::*changed)())
    {
        if (stored == value)
            return;
        stored = std::move(value);
        Q_EMIT(this->*changed)();
    }
    template<typename T>
    void assignAlways(T& stored, T value, void (BrowserModel::*changed)())
    {
        stored = std::move(value);
        Q_EMIT(this->*changed)();
    }

    static TaskHandle newTask() { return std::make_shared<std::stop_source>(); }
    static void cancel(TaskHandle& task);

    // The navigation takes effect: saves the state left, runs its own
    // change and shows the target as loading.
    void commitNavigation(const Action& onCommit, const URL& target);
    // After an address was handed to another application: whether the window
    // goes back to the page it showed before (it shows the failure page then).
    enum class AfterHandOver { returnToPrevious, stay };
    static QCoro::Task<> offerToOpenElsewhere(QPointer<BrowserModel> model, URL address, QString contentType,
        bool fromRemotePage, AfterHandOver after);
    void runHeldClick();
    void restoreBeforeClick();
    void settleShownPage();
    void afterLoad(const LoadedPage& page);
    void finishPendingEdit(const LoadedPage& page);
    void updateAccess();
    // The discovery step of updateAccess: `signInAvailable` or `none` once
    // the service answers, unless another page of another origin came.
    // Only the answer to the latest evaluation (`generation`) is applied.
    static QCoro::Task<> checkSignIn(
        QPointer<BrowserModel> model, QString key, std::optional<URL> resourceMetadata, int generation);
    void lookUpSiteFiles(const LoadedPage& page);
    // The page's place in its site's table of contents, read for the page at `pageURL`.
    static QCoro::Task<> readSiteContents(
        QPointer<BrowserModel> model, URL pageURL, QList<URL> addresses, std::stop_token stop);
    // Watches the page just loaded for live updates when its site (one of
    // `roots`) names an update socket and the user is not signed in there.
    static QCoro::Task<> watchPage(QPointer<BrowserModel> model, LoadedPage page, QList<URL> roots, std::stop_token stop);
    // Re-reads the shown page while updates are pending, spaced apart.
    static QCoro::Task<> readUpdates(QPointer<BrowserModel> model);
    static QCoro::Task<> confirmFeed(QPointer<BrowserModel> model, PageFeed::Guess guess,
        std::optional<FeedReader> reader, std::optional<QString> addressTemplate);
    std::vector<FeedReader> readersToOffer() const;
    // Copies the feed's address and tells why it was not followed.
    void copyInstead(const URL& feed, const QString& why);
    static QCoro::Task<> openMirrorOrLink(QPointer<BrowserModel> model, URL address, std::optional<Trail> trail,
        QList<URL> scopes, std::stop_token stop);
    void noteVisit(const LoadedPage& page, HistoryService::Visit visit);
    // Appends the page to the kept pages, dropping the oldest past the bound.
    void keepPage(const LoadedPage& page);
    void installUpdate(const LoadedPage& old, PreparedPage updated);
    std::optional<KeptPage> keptPage(const URL& target) const;
    enum class Direction { back, forward };
    void stepThrough(Direction direction, int steps);

    static QCoro::Task<> holdClick(QPointer<BrowserModel> model, Clock* clock, std::stop_token stop);
    static QCoro::Task<> completeLoad(QPointer<BrowserModel> model, std::shared_ptr<PageFetch> fetch,
        Arrival arrival, URL requested, std::stop_token stop);
    static QCoro::Task<> refetchShownPage(QPointer<BrowserModel> model, LoadedPage old, URL address,
        SignInService::Session session, PageLook look, std::stop_token stop);
    static QCoro::Task<> clearNotice(QPointer<BrowserModel> model, Clock* clock, QString text);
    static QCoro::Task<> publishThenLeave(QPointer<BrowserModel> model, Action action);
    // The steps of publish(); whether the session was published.
    static QCoro::Task<bool> publishSession(QPointer<BrowserModel> model, EditorHandle editor,
        std::optional<URL> openAfter, std::optional<DraftContext> draftContext);
    // Writes through the editing service; a failure is told through
    // `alert`. Whether it was written (false too when the model went).
    static QCoro::Task<bool> writeOrAlert(
        QPointer<BrowserModel> model, QString text, URL address, PageWriter::Condition condition, URL page);
    // Whether the site refused `editor`'s text because the page had changed
    // since it was loaded: its ETag is stale.
    bool wasRefusedAsChanged(const EditorHandle& editor) const;
    // A refused session that is dropped: its unpublished text opens in a
    // source window, beside the page as it is now.
    void keepRefusedText(const EditorHandle& editor);
    // Adds a link to the new page of `editor` to its parent page.
    static QCoro::Task<> linkFromParent(QPointer<BrowserModel> model, EditorHandle editor, EditorState::Parent parent);
    static QCoro::Task<> hidePublishedNotice(
        QPointer<BrowserModel> model, Clock* clock, std::optional<Publication> publication);
    // Makes "Publish" the window's undo action: it asks to undo the publication.
    void registerPublishUndo();
    bool isShownPublication(const std::optional<Publication>& publication) const;
    // Reads the publication's page again and, only when it still holds
    // `expected`, writes `replacement` there and reloads the window; whether
    // it wrote. Failures and changed pages are told through `alert`.
    static QCoro::Task<bool> replaceIfUnchanged(
        QPointer<BrowserModel> model, Publication publication, QString expected, QString replacement);
    static QCoro::Task<> restoreVersionOf(QPointer<BrowserModel> model, LoadedPage page, FileVersion version);

    URL m_url = aboutHomeURL();
    QString m_addressText{};
    Phase m_phase{};
    double m_pullProgress = 0;
    std::optional<LoadedPage> m_page{};
    MarkdownDocument m_document{};
    PageMetadata m_metadata = pageMetadata({}, std::nullopt);
    QList<OutlineItem> m_outline{};
    Duration m_parseTime{};
    std::optional<Duration> m_loadTime{};
    Instant m_loadStart{};
    QList<HistoryEntry> m_backStack{};
    QList<HistoryEntry> m_forwardStack{};
    std::optional<int> m_restoreOffset{};
    std::optional<Trail> m_trail{};
    std::optional<TOCPlace> m_tocPlace{};
    std::optional<QString> m_currentSection{};
    EditAccess m_access{};
    EditorHandle m_editor{};
    // The session publishing words linked from the page shown, outside any editor.
    EditorHandle m_wordsLinking{};
    // The last session whose text the site refused because the page had changed.
    std::weak_ptr<EditorState> m_refusedEditor{};
    std::optional<QString> m_alert{};
    std::optional<QString> m_scrollAnchor{};
    int m_documentID = 0;
    int m_focusAddressRequest = 0;
    int m_signInRequest = 0;
    bool m_isCreatingPage = false;
    std::optional<URL> m_hoveredLink{};
    bool m_showsDevTools = false;
    std::optional<QString> m_notice{};
    std::optional<QString> m_linkingWords{};
    PageSelection m_pageSelection{};
    std::optional<Publication> m_lastPublication{};
    bool m_showsPublishedNotice = false;
    std::optional<PublicationChange> m_pendingPublicationChange{};
    bool m_isShowingVersions = false;
    std::optional<SourceRequest> m_keptVersionToShow{};
    std::optional<SourceRequest> m_sourceToShow{};
    PrerenderedHandle m_prerendered{};
    std::optional<int> m_pendingRestore{};
    std::optional<URL> m_pendingStart{};
    Action m_pendingLeave{};
    std::optional<PendingEdit> m_pendingEdit{};
    bool m_isCheckingFeed = false;
    std::optional<PageFeed> m_subscribeChoice{};
    std::optional<URL> m_feedToShare{};

    BrowserServices m_services;
    BrowserHost* m_host = nullptr;
    AddressCompleter m_completer;
    QList<KeptPage> m_keptPages;
    int m_navigations = 0;
    TaskHandle m_loadTask;
    TaskHandle m_holdTask;
    TaskHandle m_linkLookup;
    TaskHandle m_tocLookup;
    // Shared by the refreshes of the page shown; a navigation ends them.
    TaskHandle m_updates;
    int m_runningUpdates = 0;
    // Counts the evaluations of `access`; a late answer of an older one is dropped.
    int m_accessGeneration = 0;
    std::shared_ptr<PageWatch> m_pageWatch;
    // The address of an announced update not yet read.
    std::optional<URL> m_updatePending;
    bool m_isReadingUpdate = false;
    std::vector<FeedReader> m_offeredReaders;
    int m_pageSwitches = 0;
    Action m_heldClick;
    // The leave that waits for the publication in flight.
    Action m_afterPublish;
    std::optional<BeforeClick> m_beforeClick;
    std::shared_ptr<PageFetch> m_prepared;
};

}  // namespace verrin
