// Navigation: opening addresses and links, the back and forward lists, the
// held click, the press prefetch, stop and reload, and leaving a page whose
// editor holds unpublished text.

#include "Verrin/browser/AddressFieldText.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/rendering/ImageCache.h"
#include "markdown/MarkdownParser.h"

#include <QFileInfo>

namespace verrin {

namespace {

// Lower case, because contains() compares exactly and followLink lowers the scheme first. mailto
// is missing since followLink hands it to the host before asking here.
const QStringList& followedSchemes()
{
    static const QStringList schemes{u"http"_qs, u"https"_qs, u"about"_qs, u"file"_qs};
    return schemes;
}

const QStringList& audioExtensions()
{
    static const QStringList extensions{
        u"mp3"_qs, u"m4a"_qs, u"aac"_qs, u"wav"_qs, u"aif"_qs, u"aiff"_qs, u"caf"_qs};
    return extensions;
}

bool isSignedOut(const BrowserServices& services, const URL& address)
{
    return !isWebAddress(address)
        || std::holds_alternative<SignInService::SignedOut>(services.signIn->session(originKey(address)));
}

}  // namespace

// leaveGuard may keep the action until the user answers, so the arguments are captured by copy and
// the model through a QPointer, which turns null if the model is gone by then.
void BrowserModel::open(const URL& address, std::optional<Trail> trail, Arrival arrival)
{
    QPointer<BrowserModel> self(this);
    leaveGuard([self, address, trail, arrival] {
        if (self)
            self->followLink(address, trail, arrival);
    });
}

// Three cases end early and leave the editor and the history alone: a fragment of the loaded page,
// a mailto address, and an unsupported scheme. Otherwise the history changes wait in the callback
// given to navigate.
void BrowserModel::followLink(const URL& address, std::optional<Trail> trail, Arrival arrival)
{
    const bool postAtFragment = m_page && m_page->isPostAtFragment;
    if (address.fragment && !postAtFragment && m_phase.kind == Phase::Kind::loaded && isSamePage(address)) {
        setScrollAnchor(*address.fragment);
        return;
    }
    const QString scheme = address.scheme.value_or(QString()).toLower();
    if (scheme == u"mailto") {
        if (m_host)
            m_host->openExternally(address);
        return;
    }
    if (!followedSchemes().contains(scheme)) {
        setAlert(tr("Link not followed: the “%1” scheme is not supported.").arg(address.scheme.value_or(u"?"_qs)));
        return;
    }
    // The callers have asked about unpublished changes already.
    setEditor(nullptr);
    // Taken now, while the page being left is in place, because the callback may run as late as
    // the end of the click hold.
    const HistoryEntry left = currentHistoryEntry();
    QPointer<BrowserModel> self(this);
    navigate(address, PageRequest::Reload::no, std::nullopt, UseKept::no, arrival, [self, left, trail] {
        if (!self)
            return;
        QList<HistoryEntry> back = self->m_backStack;
        back.append(left);
        self->setBackStack(std::move(back));
        self->setForwardStack({});
        self->setTrail(trail);
    });
}

bool BrowserModel::mayFollowFromPage(const URL& link) const
{
    // A page from the web must not reach into the user's files.
    return !link.hasScheme(u"file") || (m_page && m_page->url.hasScheme(u"file"));
}

// Stricter than open, for links within a page. Audio goes to the player and navigates nowhere;
// other links get a trail and pass the mirror lookup, which ends in open and its guard.
void BrowserModel::openLink(const URL& address)
{
    if (!mayFollowFromPage(address)) {
        setAlert(tr("A web page can't open files on this computer."));
        return;
    }
    const QString scheme = address.scheme.value_or(QString()).toLower();
    const bool playable = scheme == u"http" || scheme == u"https" || scheme == u"file";
    if (playable && audioExtensions().contains(QFileInfo(address.path).suffix().toLower())) {
        m_services.audio->play(*this, address);
        return;
    }
    std::optional<Trail> trail;
    if (m_page)
        trail = trailFor(m_document.blocks, m_page->url, windowTitle(), address);
    openResolvingMirror(address, std::move(trail), std::nullopt);
}

// Takes the quickest source: a kept page if allowed, a local page, or a fetch. The first two
// commit and show the page within this call. A fetch leaves the shown address and phase alone
// until the held commit runs.
void BrowserModel::navigate(const URL& address, PageRequest::Reload reload, std::optional<int> restoreOffset,
    UseKept useKept, Arrival arrival, Action onCommit)
{
    cancel(m_linkLookup);
    ++m_navigations;
    // A page opened before the deferred first one takes its place.
    setPendingStart(std::nullopt);
    setSubscribeChoice(std::nullopt);
    setFeedToShare(std::nullopt);
    const URL target = address == m_services.webHomeURL ? aboutHomeURL() : address;
    // A late result or an old hold timer must not act on the new navigation. The old held click is
    // dropped unrun, so a link replaced within its hold adds no history entry.
    cancel(m_loadTask);
    cancel(m_holdTask);
    cancel(m_updates);
    m_heldClick = {};
    m_beforeClick.reset();

    std::shared_ptr<PageFetch> fetch;
    if (m_prepared) {
        // A press fetch serves one navigation at most: if the address, its age, the session or a
        // reload rules it out, it is cancelled, and m_prepared is emptied either way.
        const bool reusable = reload == PageRequest::Reload::no && isSignedOut(m_services, target)
            && m_prepared->target() == target && m_services.clock->now() - m_prepared->startTime() < preparedLifetime;
        if (reusable)
            fetch = m_prepared;
        else
            m_prepared->cancel();
        m_prepared.reset();
    }
    setPendingRestore(restoreOffset);
    setLoadStart(m_services.clock->now());

    QPointer<BrowserModel> self(this);
    const Action commit = [self, onCommit, target] {
        if (self)
            self->commitNavigation(onCommit, target);
    };
    // The commit must come first: it saves the old state and sets the loading phase, and the page
    // is then applied over it. A press fetch taken above is no longer needed.
    const auto showAtOnce = [&](const LoadedPage& page, const MarkdownDocument& document, Duration parseTime) {
        if (fetch)
            fetch->cancel();
        commit();
        applyLoadedPage(page, document, parseTime, target, nullptr);
        afterLoad(page);
    };
    if (useKept == UseKept::yes) {
        if (const std::optional<KeptPage> kept = keptPage(target)) {
            showAtOnce(kept->page, kept->document, Duration::zero());
            return;
        }
    }
    if (const std::optional<LoadedPage> quick = quickLocalPage(target)) {
        const auto parseStart = std::chrono::steady_clock::now();
        const MarkdownDocument document = MarkdownParser::parse(quick->source, MarkdownParser::Macros::expand);
        showAtOnce(*quick, document, std::chrono::steady_clock::now() - parseStart);
        return;
    }
    if (!fetch)
        fetch = PageFetch::start(target, reload, m_services);
    // Set before the tasks start, because a QCoro task runs at once up to its first wait and must
    // find the click in place.
    m_heldClick = commit;
    m_holdTask = newTask();
    const std::stop_token holdStop = m_holdTask->get_token();
    holdClick(self, m_services.clock, holdStop);
    m_loadTask = newTask();
    const std::stop_token loadStop = m_loadTask->get_token();
    completeLoad(self, fetch, arrival, target, loadStop);
}

// Looks for the exact address first, then without its fragment, from the end of the list: for
// page.md#b, a kept page.md#b wins over a page.md kept later. A stale signed-in page ends the
// search, so navigate loads the address anew.
std::optional<BrowserModel::KeptPage> BrowserModel::keptPage(const URL& target) const
{
    const int changes = m_services.signIn->sessionChanges();
    for (const URL& wanted : {target, target.withoutFragment()}) {
        for (auto kept = m_keptPages.crbegin(); kept != m_keptPages.crend(); ++kept) {
            if (kept->page.url != wanted)
                continue;
            // A page fetched with a token is good only while nobody signed in or out.
            if (kept->page.wasAuthenticated && kept->session != changes)
                return std::nullopt;
            return *kept;
        }
    }
    return std::nullopt;
}

// The snapshot comes before onCommit, which changes the lists and trail that restoreBeforeClick
// puts back. The address and phase change after it, so onCommit still sees the old ones.
void BrowserModel::commitNavigation(const Action& onCommit, const URL& target)
{
    m_heldClick = {};
    m_beforeClick = BeforeClick{m_backStack, m_forwardStack, m_trail, m_url, m_addressText, m_phase, m_loadTime};
    if (onCommit)
        onCommit();
    setHoveredLink(std::nullopt);
    setUrl(target);
    setAddressText(addressFieldText(target));
    setPhase(Phase::loading());
    setLoadTime(std::nullopt);
}

void BrowserModel::runHeldClick()
{
    // Whoever comes first runs the click; it clears itself, so it takes
    // effect once.
    if (!m_heldClick)
        return;
    // Moved to a local first: the click calls commitNavigation, which clears m_heldClick, and a
    // function must not be destroyed while it runs.
    const Action click = std::move(m_heldClick);
    m_heldClick = {};
    click();
}

QCoro::Task<> BrowserModel::holdClick(QPointer<BrowserModel> model, Clock* clock, std::stop_token stop)
{
    co_await clock->sleep(clickHold);
    if (!stop.stop_requested() && model)
        model->runHeldClick();
}

// Takes back a click. One still held is just dropped, as navigate cleared the snapshot; a
// committed one gets its saved state back.
void BrowserModel::restoreBeforeClick()
{
    cancel(m_holdTask);
    m_heldClick = {};
    if (m_beforeClick) {
        BeforeClick before = std::move(*m_beforeClick);
        setBackStack(std::move(before.back));
        setForwardStack(std::move(before.forward));
        setTrail(std::move(before.trail));
        setUrl(before.url);
        setAddressText(before.addressText);
        setPhase(before.phase);
        setLoadTime(before.loadTime);
    }
    m_beforeClick.reset();
    // The saved phase is loading when the click interrupted an earlier load. navigate cancelled
    // that load, so nothing would end the phase.
    if (m_phase.kind == Phase::Kind::loading)
        settleShownPage();
}

// Brings address, field and phase back in line with the page on screen. The home page keeps its
// about address even when its content came from another one.
void BrowserModel::settleShownPage()
{
    if (m_page)
        setUrl(m_page->requestedURL == aboutHomeURL() ? aboutHomeURL() : m_page->url);
    setAddressText(addressFieldText(m_url));
    setPhase(m_page ? Phase::loaded() : Phase{});
}

void BrowserModel::stopLoading()
{
    // The mirror lookup runs before the phase turns to loading, so it is cancelled ahead of the
    // phase test.
    cancel(m_linkLookup);
    if (m_phase.kind != Phase::Kind::loading)
        return;
    cancel(m_loadTask);
    cancel(m_holdTask);
    m_heldClick = {};
    settleShownPage();
}

void BrowserModel::reload()
{
    QPointer<BrowserModel> self(this);
    Action action = [self] {
        if (!self)
            return;
        self->setEditor(nullptr);
        // The page's pictures are fetched again too.
        ImageCache& pictures = self->m_services.imageCache ? *self->m_services.imageCache : ImageCache::shared();
        pictures.setReloadTime(std::chrono::steady_clock::now());
        self->navigate(self->m_url, PageRequest::Reload::yes, std::nullopt, UseKept::no, Arrival::returning);
    };
    // The reload that the refusal of a changed page advised: closing the
    // editor keeps its text, so there is nothing to ask.
    if (wasRefusedAsChanged(m_editor) && !isPublishing())
        action();
    else
        leaveGuard(std::move(action));
}

// A success reloads the page so that it is fetched in the new session; a failure is shown unless
// the user cancelled. The model may be gone after the wait, so the service is kept in a local.
QCoro::Task<> BrowserModel::signIn()
{
    QPointer<BrowserModel> self(this);
    const QString key = originKey(m_url);
    SignInService* service = m_services.signIn;
    const std::optional<SignInService::SignInFailure> failure = co_await service->signIn(key);
    if (!self)
        co_return;
    if (!failure) {
        self->reload();
        if (const std::optional<QString> notice = service->takeKeepingNotice())
            self->setNotice(*notice);
    } else if (!failure->cancelled) {
        self->setAlert(failure->message);
    }
    if (self->m_host)
        self->m_host->bringToFront();
}

void BrowserModel::signOut()
{
    m_services.signIn->signOut(originKey(m_url));
    reload();
}

void BrowserModel::goBack(int steps)
{
    stepThrough(Direction::back, steps);
}

void BrowserModel::goForward(int steps)
{
    stepThrough(Direction::forward, steps);
}

// With back [A, B, C], D shown and two steps, D and then C go to the forward list, B is opened and
// back keeps [A]. Forward is then [D, C], whose end is the nearest page, so one step forward gives
// C.
void BrowserModel::stepThrough(Direction direction, int steps)
{
    const bool back = direction == Direction::back;
    QList<HistoryEntry> from = back ? m_backStack : m_forwardStack;
    QList<HistoryEntry> to = back ? m_forwardStack : m_backStack;
    if (steps <= 0 || from.size() < steps)
        return;
    // The lists above are copies, so after the user's answer the whole step starts again from the
    // lists as they are then, range test included.
    if (hasUnpublishedChanges() || isPublishing()) {
        QPointer<BrowserModel> self(this);
        leaveGuard([self, direction, steps] {
            if (self)
                self->stepThrough(direction, steps);
        });
        return;
    }
    to.append(currentHistoryEntry());
    for (int skipped = 1; skipped < steps; ++skipped)
        to.append(from.takeLast());
    const HistoryEntry destination = from.takeLast();
    setBackStack(back ? from : to);
    setForwardStack(back ? to : from);
    setEditor(nullptr);
    setTrail(destination.trail);
    navigate(destination.url, PageRequest::Reload::no, destination.offset, UseKept::yes, Arrival::returning);
}

// Unlike goBack, this adds the page being left to no forward list, asks nothing about unpublished
// text and takes no kept copy.
void BrowserModel::returnToPrevious()
{
    QList<HistoryEntry> back = m_backStack;
    if (back.isEmpty())
        return;
    const HistoryEntry previous = back.takeLast();
    setBackStack(std::move(back));
    setTrail(previous.trail);
    navigate(previous.url, PageRequest::Reload::no, previous.offset, UseKept::no, Arrival::returning);
}

// Starts a fetch ahead of the click, which navigate takes over if it still fits. A repeated press
// on the same link within preparedLifetime keeps the running fetch; a fetch for another link
// replaces it.
void BrowserModel::prepareFetch(const URL& address)
{
    if (!isWebAddress(address) || address == m_services.webHomeURL || isSamePage(address))
        return;
    if (m_prepared && m_prepared->target() == address
        && m_services.clock->now() - m_prepared->startTime() < preparedLifetime)
        return;
    // Pages that need the user's token are never fetched on a press.
    if (!isSignedOut(m_services, address))
        return;
    if (m_prepared)
        m_prepared->cancel();
    m_prepared = PageFetch::start(address, PageRequest::Reload::no, m_services);
}

// Runs the action now or keeps it for later. Publishing is tested first, so no question is asked
// about text already on its way. Both places hold one action, so a later request replaces an
// earlier one.
void BrowserModel::leaveGuard(Action action)
{
    if (isPublishing())
        m_afterPublish = std::move(action);
    else if (hasUnpublishedChanges())
        setPendingLeave(std::move(action));
    else if (action)
        action();
}

void BrowserModel::publishAndLeave()
{
    if (!m_pendingLeave)
        return;
    // Taken out before the slot is cleared, so a second call during the publication finds nothing
    // to do.
    const Action action = std::move(m_pendingLeave);
    setPendingLeave({});
    const QPointer<BrowserModel> self(this);
    publishThenLeave(self, action);
}

QCoro::Task<> BrowserModel::publishThenLeave(QPointer<BrowserModel> model, Action action)
{
    if (model && model->m_editor)
        co_await model->publish(model->m_editor);
    // Only a publication that ended the editing lets the page go; after a
    // failure the editor and its text stay where they are.
    if (model && !model->m_editor)
        action();
}

void BrowserModel::discardAndLeave()
{
    if (!m_pendingLeave)
        return;
    Action action = std::move(m_pendingLeave);
    setPendingLeave({});
    // The editor goes first, so that the action finds no unpublished text; stepThrough would
    // otherwise ask again.
    setEditor(nullptr);
    action();
}

}  // namespace verrin
