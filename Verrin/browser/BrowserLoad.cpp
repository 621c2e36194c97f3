// Applying what a load gave: the page with its document and rendering, the
// kept pages, the failure page, quick local pages, and the first screen.

#include "Verrin/browser/AddressFieldText.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/ErrorDescription.h"
#include "Verrin/editing/LocalFiles.h"
#include "Verrin/editing/LocalPages.h"
#include "Verrin/loading/pages/ContentTypes.h"
#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/pages/OpenElsewhere.h"
#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "markdown/MarkdownParser.h"

namespace verrin {

namespace {

bool isCancellation(const std::exception_ptr& error)
{
    // Rethrowing is the way to look inside an exception_ptr. The pointer must not be null, which
    // the caller makes sure of by testing `error` first.
    try {
        std::rethrow_exception(error);
    } catch (const RequestError& requestError) {
        return requestError.kind() == RequestError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

// The content type of an answer that failed because it is not Markdown.
std::optional<QString> unshownContentType(const std::exception_ptr& error)
{
    try {
        // Errors of other types and other load errors end in the empty result, and showFailure
        // then makes no offer.
        std::rethrow_exception(error);
    } catch (const LoadError& loadError) {
        if (loadError.kind() == LoadError::Kind::notMarkdown)
            return loadError.contentType();
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

// Waits for the fetch and applies its result to the window. Both ways a load can be outdated are
// covered: a model that is gone and a stop that was requested, before the wait and after it.
QCoro::Task<> BrowserModel::completeLoad(QPointer<BrowserModel> model, std::shared_ptr<PageFetch> fetch,
    Arrival arrival, URL requested, std::stop_token stop)
{
    if (!model || stop.stop_requested()) {
        fetch->cancel();
        co_return;
    }
    std::optional<FetchResult> result;
    std::exception_ptr error;
    {
        // Passes a stop on to the fetch while it runs. If the stop came just before, the callback
        // runs at once. The block ends its registration, so a later stop does not reach a finished
        // fetch.
        const std::stop_callback cancelFetch(stop, [fetch] { fetch->cancel(); });
        try {
            result = co_await PageFetch::result(fetch);
        } catch (...) {
            error = std::current_exception();
        }
    }
    // A newer navigation, Stop or a closed window: nothing of this load is
    // applied, whatever the fetch gave.
    if (!model || stop.stop_requested() || (error && isCancellation(error)))
        co_return;
    // This load is still the window's current one; it ends here.
    model->m_loadTask.reset();
    if (error) {
        model->runHeldClick();
        model->m_beforeClick.reset();
        model->showFailure(requested, error);
        co_return;
    }
    PreparedPage& prepared = result->prepared;
    if (prepared.page.webPageTitle && arrival == Arrival::link) {
        // A web page reached by a link (its card's own link among them) is
        // offered to the web browser; the window stays where it was.
        model->restoreBeforeClick();
        const bool fromRemotePage = model->m_page && !model->m_page->url.hasScheme(u"file");
        // For a page converted from HTML, the address of the web page itself is handed over when
        // it is known, otherwise the address that was loaded.
        URL webPage = prepared.page.htmlPage.value_or(prepared.page.url);
        QString contentType = u"text/html"_qs;
        offerToOpenElsewhere(model, std::move(webPage), std::move(contentType), fromRemotePage, AfterHandOver::stay);
        co_return;
    }
    model->m_services.launch->mark(u"page shown"_qs);
    model->runHeldClick();
    model->m_beforeClick.reset();
    // Must come before applyUpdate: refetchShownPage notes m_documentID as it starts, and the
    // number raised here would make its own refresh look outdated.
    model->applyLoadedPage(prepared.page, prepared.document, prepared.parseTime, requested, prepared.prerendered);
    // A page shown from the page cache alone may be out of date.
    if (result->revalidate)
        model->applyUpdate(prepared.page, requested, fetch->session(), fetch->look());
    // Comes last, because a pending edit needs the page, its address and the editing access of the
    // page now shown.
    model->afterLoad(prepared.page);
}

void BrowserModel::applyLoadedPage(LoadedPage page, MarkdownDocument document, Duration parseTime,
    const URL& requested, PrerenderedHandle prerendered)
{
    {
        const PageSwitch pageSwitch(*this);
        setPage(page);
        // The rendering before the document, so that nothing that follows
        // the document alone renders the page again.
        setPrerendered(std::move(prerendered));
        setDocument(std::move(document));
        setParseTime(parseTime);
        // The start page keeps its own address, whatever address its content was loaded from.
        setUrl(page.requestedURL == aboutHomeURL() ? aboutHomeURL() : page.url);
        setAddressText(addressFieldText(m_url));
        // A page that was not found counts as loaded, since edit() can create it. Other statuses
        // above the last good one put the window into the failed phase.
        const bool loaded = page.status <= LoadedPage::lastGoodStatus || page.status == LoadedPage::notFoundStatus;
        setPhase(loaded ? Phase::loaded() : Phase::failed(u"HTTP "_qs + QString::number(page.status)));
        const std::optional<QString> anchor = page.isPostAtFragment ? std::nullopt : requested.fragment;
        // A fragment in the requested address wins over a remembered reading position, so
        // following a link to a heading goes to that heading.
        setRestoreOffset(anchor ? std::nullopt : m_pendingRestore);
        // The number tells one shown document from the next. refetchShownPage drops an answer for
        // an older number, and noteFirstScreen ignores a report about one.
        setDocumentID(m_documentID + 1);
        setScrollAnchor(anchor);
    }

    // The earlier copy is removed even when the new answer is an error, so that a page which no
    // longer loads is not kept in its old form. It also keeps keepPage from adding a duplicate.
    m_keptPages.removeIf([&page](const KeptPage& kept) { return kept.page.url == page.url; });
    if (page.status > LoadedPage::lastGoodStatus) {
        noteVisit(page, HistoryService::Visit::counted);
        lookUpSiteFiles(page);
        return;
    }
    keepPage(page);
    noteVisit(page, HistoryService::Visit::counted);
    lookUpSiteFiles(page);
    if (m_url == aboutHomeURL())
        return;
    // A page redirected to another origin does not lend its icons to the
    // site that was asked for.
    const IconLinks links = iconOrigin(page.requestedURL) == iconOrigin(page.url) ? page.icon : IconLinks{};
    m_services.history->collectIcons(page, links, page.webPageTitle.has_value());
}

// Expects m_document to be this page's document already, so it is called after setDocument. When
// the list is full, the first entry, which is the oldest, makes room.
void BrowserModel::keepPage(const LoadedPage& page)
{
    if (m_url == aboutHomeURL())
        return;
    if (m_keptPages.size() >= maxKeptPages)
        m_keptPages.removeFirst();
    m_keptPages.append({page, m_document, m_services.signIn->sessionChanges()});
}

void BrowserModel::noteVisit(const LoadedPage& page, HistoryService::Visit visit)
{
    m_services.history->noteVisit(page, windowTitle(), m_document, visit);
}

QCoro::Task<> BrowserModel::applyUpdate(
    const LoadedPage& shown, const URL& address, SignInService::Session session, PageLook look)
{
    if (!m_updates)
        m_updates = newTask();
    const std::stop_token stop = m_updates->get_token();
    // The page and address are references here but are copied into the coroutine as it is called,
    // so the caller's objects need not outlive the refresh.
    return refetchShownPage(QPointer<BrowserModel>(this), shown, address, std::move(session), std::move(look), stop);
}

QCoro::Task<> BrowserModel::refetchShownPage(QPointer<BrowserModel> model, LoadedPage old, URL address,
    SignInService::Session session, PageLook look, std::stop_token stop)
{
    const int shownDocument = model->m_documentID;
    // The fetch reads the services after the model may have gone.
    const BrowserServices services = model->m_services;
    // Counted up before the wait and down right after it, before any of the early returns, so an
    // outdated answer does not leave the count too high.
    ++model->m_runningUpdates;
    std::optional<PreparedPage> updated;
    try {
        updated = co_await PageFetch::fetchAndPrepare(address, session, look, PageRequest::Reload::yes,
            PageRequest::Connectivity::online, PageFetch::WaitForHome::yes, services, stop);
    } catch (...) {
        // A failed refresh leaves the page as it was shown.
    }
    if (!model)
        co_return;
    --model->m_runningUpdates;
    // The answer is dropped when the window shows another document or when an editor was opened,
    // whose text and ETag belong to the page as it was.
    const bool stale = stop.stop_requested() || model->m_documentID != shownDocument || model->m_editor;
    // An error answer also leaves the shown page alone; showing a page that may be out of date is
    // better than replacing it with a failure.
    if (!updated || stale || updated->page.status > LoadedPage::lastGoodStatus)
        co_return;
    model->installUpdate(old, std::move(*updated));
}

void BrowserModel::installUpdate(const LoadedPage& old, PreparedPage updated)
{
    const LoadedPage& page = updated.page;
    // Three cases follow: nothing changed, only the ETag or the allowed methods changed, or the
    // text, status or address changed. The last replaces the document, the others do not.
    const bool sameText = page.source == old.source && page.status == old.status && page.url == old.url;
    if (sameText && page.etag == old.etag && page.allow == old.allow)
        return;
    if (sameText) {
        // Only the answer's data changed: the document and the view stay.
        setPage(page);
        updateAccess();
        return;
    }
    {
        const PageSwitch pageSwitch(*this);
        // The reader stays at the paragraph at the top of the view.
        const std::optional<int> offset
            = m_host ? std::optional<int>(m_host->readingOffset().value_or(0)) : std::nullopt;
        setPage(page);
        setPrerendered(std::move(updated.prerendered));
        setDocument(std::move(updated.document));
        setRestoreOffset(offset);
        if (page.url != old.url) {
            setUrl(page.requestedURL == aboutHomeURL() ? aboutHomeURL() : page.url);
            setAddressText(addressFieldText(m_url));
        }
        setDocumentID(m_documentID + 1);
    }
    // The lookup depends on the page's addresses, so a refresh that changed just the text does not
    // repeat it.
    if (page.url != old.url || page.contentLocation != old.contentLocation)
        lookUpSiteFiles(page);
    // A refresh may have been redirected. Both the old and the new address are dropped before the
    // page is kept again, so neither leaves an outdated copy behind.
    m_keptPages.removeIf(
        [&](const KeptPage& kept) { return kept.page.url == old.url || kept.page.url == page.url; });
    keepPage(page);
    noteVisit(page, HistoryService::Visit::refreshed);
    updateAccess();
}

void BrowserModel::lookUpSiteFiles(const LoadedPage& page)
{
    cancel(m_tocLookup);
    // One page can be known by up to three addresses: its own, its content location and the one
    // requested. All are given to the lookup.
    QList<URL> addresses{page.url};
    if (page.contentLocation)
        addresses.append(*page.contentLocation);
    if (page.requestedURL != page.url)
        addresses.append(page.requestedURL);
    // Errors, the start page and local files have no site contents. The place and the watch of the
    // page before are cleared here, or they would stay with the new page.
    if (page.status > LoadedPage::lastGoodStatus || m_url == aboutHomeURL() || !isWebAddress(page.url)) {
        setTocPlace(std::nullopt);
        m_pageWatch.reset();
        return;
    }
    // The place read before answers at once; the read refines it.
    setTocPlace(m_services.site->cachedTOCPlace(addresses));
    if (m_tocPlace)
        m_services.site->prefetchSettings(m_services.site->tocLookup(page.url));
    m_tocLookup = newTask();
    readSiteContents(QPointer<BrowserModel>(this), page.url, std::move(addresses), m_tocLookup->get_token());
}

void BrowserModel::checkLocalFile()
{
    // A file is not reloaded under an open editor or while another load is running.
    if (!m_page || m_editor || m_loadTask || !localFileChanged(*m_page))
        return;
    const std::optional<int> offset = m_host ? m_host->readingOffset() : std::nullopt;
    // Goes through the normal navigation with the current reading position, so the reader stays in
    // place when the file is changed by another program.
    navigate(m_url, PageRequest::Reload::yes, offset, UseKept::no, Arrival::returning);
}

void BrowserModel::afterLoad(const LoadedPage& page)
{
    finishPendingEdit(page);
}

// Decides from what is already known where it can: PUT in the page's allowed methods grants
// editing, and a signed-in user without it is denied. Only for a signed-out user on a web page is
// the site asked whether it offers sign-in.
void BrowserModel::updateAccess()
{
    using Kind = EditAccess::Kind;
    // Raised on every call, also when the answer is clear at once, so that a sign-in check still
    // under way for an earlier state is ignored when it returns.
    ++m_accessGeneration;
    const bool converted = m_page && m_page->htmlPage;
    if (!m_page || m_url == aboutHomeURL() || converted) {
        setAccess({});
        return;
    }
    // A local file may be edited when the program may write it.
    if (m_page->url.hasScheme(u"file")) {
        setAccess(m_page->allow.contains(u"PUT"_qs) ? EditAccess{Kind::granted, std::nullopt} : EditAccess{});
        return;
    }
    if (!isWebAddress(m_page->url)) {
        setAccess({});
        return;
    }
    const QString key = originKey(m_page->url);
    const std::optional<QString> user = m_services.signIn->userName(key);
    // Any session state other than signed out counts as signed in here.
    const bool signedIn = !std::holds_alternative<SignInService::SignedOut>(m_services.signIn->session(key));
    if (m_page->allow.contains(u"PUT"_qs)) {
        setAccess({Kind::granted, user});
        return;
    }
    if (signedIn) {
        setAccess({Kind::denied, user});
        return;
    }
    // Set before the check starts, because checkSignIn applies its answer just while the access is
    // still `checking`.
    setAccess({Kind::checking, std::nullopt});
    checkSignIn(QPointer<BrowserModel>(this), key, m_page->resourceMetadata, m_accessGeneration);
}

QCoro::Task<> BrowserModel::checkSignIn(
    QPointer<BrowserModel> model, QString key, std::optional<URL> resourceMetadata, int generation)
{
    SignInService* service = model->m_services.signIn;
    const bool offered = co_await service->offersSignIn(key, resourceMetadata);
    // A newer evaluation owns the access of another page or origin.
    if (!model || model->m_accessGeneration != generation || !model->m_page || originKey(model->m_page->url) != key
        || model->m_access.kind != EditAccess::Kind::checking)
        co_return;
    model->setAccess({offered ? EditAccess::Kind::signInAvailable : EditAccess::Kind::none, std::nullopt});
}

void BrowserModel::finishPendingEdit(const LoadedPage& page)
{
    // Comes first, since edit() does nothing unless the access is granted.
    updateAccess();
    if (m_pendingEdit && m_pendingEdit->url == page.url) {
        // Copied before setPendingEdit clears the member. Clearing it before edit() also means
        // that a later load of the same address does not start the edit again.
        const std::optional<DraftContext> context = m_pendingEdit->context;
        setPendingEdit(std::nullopt);
        edit();
        // edit() may have opened no editor, for example because the page may not be written.
        if (m_editor && context)
            m_editor->setDraftContext(context);
    }
}

void BrowserModel::showFailure(const URL& address, const std::exception_ptr& error)
{
    // Read before the page is cleared below; afterwards there would be no page left to tell a
    // remote one from a local file.
    const bool fromRemotePage = m_page && !m_page->url.hasScheme(u"file");
    const QString description = errorDescription(error);
    {
        const PageSwitch pageSwitch(*this);
        setPage(std::nullopt);
        cancel(m_tocLookup);
        setTocPlace(std::nullopt);
        m_pageWatch.reset();
        setPrerendered(nullptr);
        // The failure is shown as a small Markdown document of its own, so the view needs no
        // separate way to display it.
        setDocument(MarkdownParser::parse(unavailablePageText(address, description), MarkdownParser::Macros::keep));
        setDocumentID(m_documentID + 1);
    }
    setPhase(Phase::failed(description));
    setAccess({});
    if (const std::optional<QString> contentType = unshownContentType(error))
        offerToOpenElsewhere(this, address, *contentType, fromRemotePage, AfterHandOver::returnToPrevious);
}

QCoro::Task<> BrowserModel::offerToOpenElsewhere(
    QPointer<BrowserModel> model, URL address, QString contentType, bool fromRemotePage, AfterHandOver after)
{
    ElsewhereDesktop* desktop = model->m_host ? model->m_host->elsewhereDesktop() : nullptr;
    if (!desktop)
        co_return;
    // Where the address came from is passed on, so that an address a remote page led to can be
    // told from one the user opened.
    const AddressSource source = fromRemotePage ? AddressSource::remotePage : AddressSource::user;
    const bool handedOver
        = co_await offerElsewhere(std::move(address), std::move(contentType), source, *desktop,
            *model->m_services.settings, QPointer<QObject>(model.data()));
    // After a hand-over from a failed load, the window goes back to the page before, since the
    // failure page has served its purpose. If the offer was declined, the failure stays on screen.
    if (handedOver && model && after == AfterHandOver::returnToPrevious)
        model->returnToPrevious();
}

QString BrowserModel::unavailablePageText(const URL& address, const QString& description)
{
    return u"# "_qs + tr("Page unavailable") + u"\n\n"_qs + description + u"\n\n`"_qs + address.toString()
        + u"`\n"_qs;
}

std::optional<LoadedPage> BrowserModel::quickLocalPage(const URL& address) const
{
    if (!address.hasScheme(u"file"))
        return std::nullopt;
    const std::optional<FileStatus> status = fileStatus(localPath(address));
    // The extension, file type and size are checked before anything is read, so a large or
    // unsuitable file costs no more than a look at its status.
    if (!markdownExtensions().contains(pathExtension(address)) || !status || !status->isFile
        || status->size > quickLocalPageBytes)
        return std::nullopt;
    try {
        LoadedPage page = m_services.editing->loadLocalPage(address);
        // A file that changed between the look and the read is left to the fetch.
        if (page.byteCount > quickLocalPageBytes)
            return std::nullopt;
        return page;
    } catch (...) {
        // A failed read is not reported here. The empty result leaves the address to the normal
        // load, which shows its own failure.
        return std::nullopt;
    }
}

void BrowserModel::noteFirstScreen(int id)
{
    // The time is set once per load: reports for an older document, reports while still loading
    // and repeated reports are ignored.
    if (id != m_documentID || m_phase.kind == Phase::Kind::loading || m_loadTime)
        return;
    setLoadTime(m_services.clock->now() - m_loadStart);
    m_services.launch->mark(u"first screen loaded"_qs);
}

}  // namespace verrin
