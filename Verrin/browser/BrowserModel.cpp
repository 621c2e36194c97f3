/*
 * Holds the window model's observable state: each setter stores a value and signals the change,
 * and a few also update what depends on it. The constructor completes the services, then either
 * navigates to the first address or parks it for start(), and the destructor writes drafts before
 * it stops the running tasks. setDocument derives outline and metadata from the document,
 * setEditor settles the draft of the session it replaces, and setNotice starts a timed removal.
 * The queries at the end compute title, selection, history entry and home state from the current
 * members on each call, so their answers depend on when they are asked.
 */
#include "Verrin/browser/BrowserModel.h"

#include "Verrin/browser/AddressFieldText.h"
#include "Verrin/loading/addresses/AddressDisplay.h"
#include "Verrin/loading/addresses/RawFileAddress.h"
#include "Verrin/loading/pages/ContentTypes.h"

#include <QThread>

namespace verrin {
namespace {

// The completer's sources, signed in where the sign-in service says unless
// they say otherwise.
CompletionSources completionSources(const BrowserServices& services)
{
    CompletionSources sources = services.completion;
    if (!sources.isSignedIn) {
        // The lambda keeps this bare pointer rather than the services struct, so the sign-in
        // service must outlive every use of the returned sources.
        SignInService* signIn = services.signIn;
        sources.isSignedIn = [signIn](const QString& origin) {
            // Any session state other than SignedOut counts as signed in.
            return !std::holds_alternative<SignInService::SignedOut>(signIn->session(origin));
        };
    }
    return sources;
}

}  // namespace

// m_services is declared before m_completer in the class, so it is already filled when
// completionSources reads it; swapping the two declarations would break this. The body uses
// m_services because the parameter has been given away with std::move.
BrowserModel::BrowserModel(const URL& address, Defer defer, BrowserServices services, QObject* parent)
    : QObject(parent)
    , m_services(BrowserServices::completed(std::move(services)))
    , m_completer(completionSources(m_services))
{
    m_loadStart = m_services.clock->now();
    connect(m_services.themes, &ThemeService::fileRenamed, this, &BrowserModel::replaceRenamedFile);
    // The replacement comes before the defer test, so that test judges about:home and not the web
    // address it stands in for.
    const URL target = address == m_services.webHomeURL ? aboutHomeURL() : address;
    const bool deferred = defer == Defer::everything || (defer == Defer::webAddresses && isWebAddress(target));
    if (deferred) {
        // Nothing is fetched on this path. The target is remembered for start(), while address,
        // field text and phase already make the window look as if it were loading.
        setPendingStart(target);
        setUrl(target);
        setAddressText(addressFieldText(target));
        setPhase(Phase::loading());
        return;
    }
    navigate(target, PageRequest::Reload::no, std::nullopt, UseKept::no, Arrival::returning);
}

BrowserModel::~BrowserModel()
{
    // The window or tab closes: what the editor holds is kept for next time.
    flushDrafts();
    // Stopping is only a request, so a task may still resume later. The model's coroutines take it
    // as a QPointer, which is null once the object is gone.
    cancel(m_loadTask);
    cancel(m_holdTask);
    cancel(m_linkLookup);
    cancel(m_tocLookup);
    cancel(m_updates);
    if (m_prepared)
        m_prepared->cancel();
}

// Asks the task to stop and empties the handle. Stop tokens share the state of their source, so a
// running coroutine still sees the request after the reset; a reset alone would let it run on. An
// empty handle is fine, and an emptied m_loadTask makes isLoadPending() false.
void BrowserModel::cancel(TaskHandle& task)
{
    if (task)
        task->request_stop();
    task.reset();
}

void BrowserModel::setUrl(URL value)
{
    // The member changes before the signal goes out, so a directly connected slot reads the new
    // value. Such slots run before the setter returns and may call back into the model.
    assign(m_url, std::move(value), &BrowserModel::urlChanged);
}

void BrowserModel::setAddressText(QString value)
{
    assign(m_addressText, std::move(value), &BrowserModel::addressTextChanged);
}

void BrowserModel::setPhase(Phase value)
{
    assign(m_phase, std::move(value), &BrowserModel::phaseChanged);
}

void BrowserModel::setPullProgress(double value)
{
    // The comparison is exact, so even a tiny change in progress signals.
    assign(m_pullProgress, std::move(value), &BrowserModel::pullProgressChanged);
}

void BrowserModel::setPage(std::optional<LoadedPage> value)
{
    // Metadata is not recomputed here. When page and document both change, the page goes in first,
    // because setDocument takes the metadata's address from it.
    assignAlways(m_page, std::move(value), &BrowserModel::pageChanged);
}

void BrowserModel::setMetadata(PageMetadata value)
{
    assignAlways(m_metadata, std::move(value), &BrowserModel::metadataChanged);
}

void BrowserModel::setOutline(QList<OutlineItem> value)
{
    assign(m_outline, std::move(value), &BrowserModel::outlineChanged);
}

void BrowserModel::setParseTime(Duration value)
{
    assign(m_parseTime, std::move(value), &BrowserModel::parseTimeChanged);
}

void BrowserModel::setLoadTime(std::optional<Duration> value)
{
    assign(m_loadTime, std::move(value), &BrowserModel::loadTimeChanged);
}

void BrowserModel::setLoadStart(Instant value)
{
    assign(m_loadStart, std::move(value), &BrowserModel::loadStartChanged);
}

void BrowserModel::setBackStack(QList<HistoryEntry> value)
{
    assign(m_backStack, std::move(value), &BrowserModel::backStackChanged);
}

void BrowserModel::setForwardStack(QList<HistoryEntry> value)
{
    assign(m_forwardStack, std::move(value), &BrowserModel::forwardStackChanged);
}

void BrowserModel::setRestoreOffset(std::optional<int> value)
{
    assign(m_restoreOffset, std::move(value), &BrowserModel::restoreOffsetChanged);
}

void BrowserModel::setTrail(std::optional<Trail> value)
{
    assign(m_trail, std::move(value), &BrowserModel::trailChanged);
}

void BrowserModel::setTocPlace(std::optional<TOCPlace> value)
{
    assign(m_tocPlace, std::move(value), &BrowserModel::tocPlaceChanged);
}

void BrowserModel::setCurrentSection(std::optional<QString> value)
{
    assign(m_currentSection, std::move(value), &BrowserModel::currentSectionChanged);
}

void BrowserModel::setAccess(EditAccess value)
{
    assign(m_access, std::move(value), &BrowserModel::accessChanged);
}

void BrowserModel::setAlert(std::optional<QString> value)
{
    assign(m_alert, std::move(value), &BrowserModel::alertChanged);
}

void BrowserModel::setScrollAnchor(std::optional<QString> value)
{
    assign(m_scrollAnchor, std::move(value), &BrowserModel::scrollAnchorChanged);
}

void BrowserModel::setDocumentID(int value)
{
    assign(m_documentID, std::move(value), &BrowserModel::documentIDChanged);
}

void BrowserModel::setFocusAddressRequest(int value)
{
    // A request is noticed only when the number changes: going from 3 to 4 signals, storing 3
    // again does nothing.
    assign(m_focusAddressRequest, std::move(value), &BrowserModel::focusAddressRequestChanged);
}

void BrowserModel::setSignInRequest(int value)
{
    assign(m_signInRequest, std::move(value), &BrowserModel::signInRequestChanged);
}

void BrowserModel::setIsCreatingPage(bool value)
{
    assign(m_isCreatingPage, std::move(value), &BrowserModel::isCreatingPageChanged);
}

void BrowserModel::setHoveredLink(std::optional<URL> value)
{
    assign(m_hoveredLink, std::move(value), &BrowserModel::hoveredLinkChanged);
}

void BrowserModel::setShowsDevTools(bool value)
{
    assign(m_showsDevTools, std::move(value), &BrowserModel::showsDevToolsChanged);
}

void BrowserModel::setLinkingWords(std::optional<QString> value)
{
    assign(m_linkingWords, std::move(value), &BrowserModel::linkingWordsChanged);
}

void BrowserModel::setPageSelection(PageSelection value)
{
    assign(m_pageSelection, std::move(value), &BrowserModel::pageSelectionChanged);
}

void BrowserModel::setLastPublication(std::optional<Publication> value)
{
    assign(m_lastPublication, std::move(value), &BrowserModel::lastPublicationChanged);
}

void BrowserModel::setShowsPublishedNotice(bool value)
{
    assign(m_showsPublishedNotice, std::move(value), &BrowserModel::showsPublishedNoticeChanged);
}

void BrowserModel::setPendingPublicationChange(std::optional<PublicationChange> value)
{
    assign(m_pendingPublicationChange, std::move(value), &BrowserModel::pendingPublicationChangeChanged);
}

void BrowserModel::setIsShowingVersions(bool value)
{
    assign(m_isShowingVersions, std::move(value), &BrowserModel::isShowingVersionsChanged);
}

void BrowserModel::setKeptVersionToShow(std::optional<SourceRequest> value)
{
    assign(m_keptVersionToShow, std::move(value), &BrowserModel::keptVersionToShowChanged);
}

void BrowserModel::setSourceToShow(std::optional<SourceRequest> value)
{
    assign(m_sourceToShow, std::move(value), &BrowserModel::sourceToShowChanged);
}

void BrowserModel::setPrerendered(PrerenderedHandle value)
{
    // Setting the same handle again signals too.
    assignAlways(m_prerendered, std::move(value), &BrowserModel::prerenderedChanged);
}

void BrowserModel::setPendingRestore(std::optional<int> value)
{
    assign(m_pendingRestore, std::move(value), &BrowserModel::pendingRestoreChanged);
}

void BrowserModel::setPendingStart(std::optional<URL> value)
{
    assign(m_pendingStart, std::move(value), &BrowserModel::pendingStartChanged);
}

void BrowserModel::setPendingLeave(Action value)
{
    assignAlways(m_pendingLeave, std::move(value), &BrowserModel::pendingLeaveChanged);
}

void BrowserModel::setPendingEdit(std::optional<PendingEdit> value)
{
    assign(m_pendingEdit, std::move(value), &BrowserModel::pendingEditChanged);
}

void BrowserModel::setIsCheckingFeed(bool value)
{
    assign(m_isCheckingFeed, std::move(value), &BrowserModel::isCheckingFeedChanged);
}

void BrowserModel::setSubscribeChoice(std::optional<PageFeed> value)
{
    assign(m_subscribeChoice, std::move(value), &BrowserModel::subscribeChoiceChanged);
}

void BrowserModel::setFeedToShare(std::optional<URL> value)
{
    assign(m_feedToShare, std::move(value), &BrowserModel::feedToShareChanged);
}

void BrowserModel::setDocument(MarkdownDocument value)
{
    assign(m_document, std::move(value), &BrowserModel::documentChanged);
    // Outline and metadata are rebuilt even when the document was equal and documentChanged stayed
    // silent, since the page's address may have changed. They read m_document because the
    // parameter has been moved from. A slot on documentChanged still sees the old outline and
    // metadata.
    setOutline(headingsOutline(m_document.blocks));
    setMetadata(pageMetadata(m_document, m_page ? std::optional<URL>(m_page->url) : std::optional<URL>(m_url)));
}

void BrowserModel::setEditor(EditorHandle value)
{
    // This copy keeps the outgoing session alive past the assignment, which may drop the model's
    // last reference to it; its address is still needed below.
    const EditorHandle old = m_editor;
    assign(m_editor, std::move(value), &BrowserModel::editorChanged);
    if (old == m_editor)
        return;
    // Runs only when the window is left without an editor, not when one session replaces another.
    if (!m_editor && m_host)
        m_host->removeUndoActions();
    // A session that gives way to another of the same page leaves its
    // draft to that one.
    if (old && (!m_editor || m_editor->url() != old->url())) {
        // The refused text is handed on before the stored draft is deleted. Closing the editor or
        // moving to a session with another address gets here.
        keepRefusedText(old);
        m_services.editing->removeDraft(old->url());
    }
    if (m_editor)
        m_editor->setShown(true);
}

void BrowserModel::setNotice(std::optional<QString> value)
{
    // The value is copied, not moved, because the timer below needs its text.
    assign(m_notice, value, &BrowserModel::noticeChanged);
    if (value) {
        const QPointer<BrowserModel> self(this);
        clearNotice(self, m_services.clock, *value);
    }
}

QCoro::Task<> BrowserModel::clearNotice(QPointer<BrowserModel> model, Clock* clock, QString text)
{
    // The coroutine is static and owns copies of its arguments, so the window may close during the
    // sleep. Comparing the text protects a newer notice: with "A" set at 0 s and "B" at 2 s, the
    // first timer finds "B" at 4 s and leaves it, and the second clears it at 6 s.
    co_await clock->sleep(noticeLifetime);
    if (model && model->m_notice == text)
        model->setNotice(std::nullopt);
}

QString BrowserModel::windowTitle() const
{
    // An empty title is treated like a missing one and falls through to the names below.
    if (const std::optional<QString> title = m_document.title(); title && !title->isEmpty())
        return *title;
    if (m_url == aboutHomeURL())
        return u"Verrin"_qs;
    // Images, code and local files go by their file name; a content type such as "image/png"
    // matches the prefix. Without a loaded page only the file scheme can decide.
    const bool namedByFile = (m_page && (m_page->contentType.startsWith(u"image/") || m_page->isCode))
        || m_url.hasScheme(u"file");
    if (namedByFile)
        return lastPathComponent(m_url);
    if (m_url.host && !m_url.host->isEmpty())
        return displayAddress(m_url.host->toLower());
    // Reached by addresses without a host, or with an empty one.
    return m_url.toString();
}

bool BrowserModel::hasWordsSelected() const
{
    if (m_editor) {
        const std::optional<TextSelection>& selection = m_editor->selection();
        // A bare caret is a range of length 0 and does not count: lengths 0, 0 and 4 give true, 0
        // and 0 give false. While an editor is open the page's own selection is ignored.
        return selection && std::any_of(selection->ranges.cbegin(), selection->ranges.cend(),
            [](const TextRange& range) { return range.length > 0; });
    }
    return m_pageSelection.hasWords;
}

bool BrowserModel::hasUnpublishedChanges() const
{
    if (!m_editor)
        return false;
    // A new page counts as unpublished even when its text was never touched, as nothing of it
    // exists on the site yet.
    if (!m_editor->isNew() && m_editor->text() == m_editor->original())
        return false;
    // A publication in progress is not asked about again.
    return !m_editor->isSaving();
}

BrowserModel::HistoryEntry BrowserModel::currentHistoryEntry() const
{
    // Address, title and reading offset are read live, so the entry must be taken before a
    // navigation replaces them. Without a host, or without an offset from it, the entry points to
    // the start of the text.
    const std::optional<int> offset = m_host ? m_host->readingOffset() : std::nullopt;
    return {m_url, windowTitle(), offset.value_or(0), m_trail};
}

bool BrowserModel::isSamePage(const URL& address) const
{
    const URL shown = m_url.withoutFragment();
    if (address.withoutFragment() == shown)
        return true;
    // An address that has a raw file form also matches when that raw file is the page shown. Only
    // the argument is converted, not the shown address.
    const std::optional<URL> raw = rawFileAddress(address);
    return raw && raw->withoutFragment() == shown;
}

URL BrowserModel::homeURL(const Settings& settings)
{
    const QJsonValue value = settings.value(u"homePage"_qs);
    // A missing setting is not a string, so it ends at about:home like an unreadable address or a
    // scheme outside the list.
    if (value.isString()) {
        const std::optional<URL> address = URL::parse(value.toString());
        static const QStringList accepted{u"http"_qs, u"https"_qs, u"file"_qs, u"about"_qs};
        // The scheme is lowercased first, so "HTTPS" is accepted.
        if (address && address->scheme && accepted.contains(address->scheme->toLower()))
            return *address;
    }
    return aboutHomeURL();
}

bool BrowserModel::isHome() const
{
    // The setting is read on each call, so a changed home page counts at once.
    return m_url == homeURL(*m_services.settings);
}

bool BrowserModel::isBlankHome() const
{
    // Both address tests are needed: about:home counts as blank even when the settings name
    // another home page.
    return m_backStack.isEmpty() && m_forwardStack.isEmpty() && !m_editor && (m_url == aboutHomeURL() || isHome());
}

}  // namespace verrin
