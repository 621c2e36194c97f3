// Editing in the window: starting an edit, restoring a draft, new pages,
// linking words to a new page, publishing, undoing and redoing a
// publication, and the versions of a local file.

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/ErrorDescription.h"
#include "Verrin/editing/LocalFiles.h"
#include "Verrin/editing/LocalPages.h"
#include "Verrin/editing/PageLinks.h"
#include "Verrin/editing/PublicationMessages.h"
#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/pages/ContentTypes.h"
#include "base/UnicodeText.h"

#include <QUuid>

namespace verrin {

namespace {

// After a step that may have thrown: whether the model is still there and the
// step went through. A failure is shown as the model's alert.
bool carriedOut(BrowserModel* model, const std::exception_ptr& failure)
{
    // The model is tested before the failure because the alert needs a model to show it. When the
    // window closed during a wait, the QPointer handed in has turned null, and the failure is
    // dropped without a message.
    if (!model)
        return false;
    if (failure) {
        model->setAlert(errorDescription(failure));
        return false;
    }
    return true;
}

// HTTP's Precondition Failed: the server's answer to a write whose condition, such as a matching
// ETag, no longer holds.
constexpr int conflictStatus = 412;

// The title a page gets from its file name: "trip-plan.md" is "Trip plan".
QString titleFromFileName(const URL& address)
{
    // A dot counts as the start of an extension unless it is the first character, and the last dot
    // is the one taken. So "v1.2-notes.md" becomes "V1.2 notes", while ".profile" keeps its whole
    // name.
    QString name = lastPathComponent(address);
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0)
        name.truncate(dot);
    // An address without a last component gives an empty name. The test before the capital keeps
    // name[0] from reading past the end.
    name.replace(u'-', u' ');
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

// Needs a real exception: rethrowing a null pointer is undefined, so callers test `failure` first.
// Every error other than a write refused with the conflict status counts as no conflict, including
// errors of other types.
bool isConflict(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PageWriter::WriteError& writeError) {
        return writeError.kind() == PageWriter::WriteError::Kind::status && writeError.statusCode() == conflictStatus;
    } catch (...) {
        return false;
    }
}

// The words with the text around their first occurrence in `source`, for the
// drafting model; the start of the source when they do not occur.
QString draftPassage(const QString& words, const QString& source, qsizetype reach)
{
    const qsizetype at = source.indexOf(words);
    if (at < 0)
        return source.left(2 * reach);
    // Both ends are clamped to the source. With a reach of 10 and five letters found at 4 in a
    // source of 50, the start is max(0, -6) = 0 and the end min(50, 19) = 19, so the first 19
    // characters are returned.
    const qsizetype start = std::max<qsizetype>(0, at - reach);
    const qsizetype end = std::min(source.size(), at + words.size() + reach);
    return source.sliced(start, end - start);
}

// The last value is the flag that publishSession fills with isNew for the page itself. With it
// set, a page that exists already comes back as a conflict, which publishSession tolerates for
// linked pages.
PageWriter::Condition newPageCondition()
{
    return {std::nullopt, std::nullopt, true};
}

// A text kept aside, shown in a source window of its own.
SourceRequest keptText(const URL& address, const QString& title, const QString& text)
{
    // The size is counted in UTF-8 bytes, not in characters: "é" counts as two. Each call makes a
    // fresh identifier, so keeping the same text twice gives two distinct requests.
    return SourceRequest{
        QUuid::createUuid(), address, title, text, u"text/markdown"_qs, text.toUtf8().size(), std::nullopt};
}

// An undo or redo reads this: with no store, nothing is kept between runs.
UndoneStore& emptyUndoneStore()
{
    // Built on the first call and kept until the program ends, so the reference handed to
    // publicationChangeMessage stays valid.
    static UndoneStore store{QString()};
    return store;
}

}  // namespace

BrowserModel::EditorHandle BrowserModel::makeEditor(
    URL address, QString text, std::optional<QString> etag, bool isNew) const
{
    return std::make_shared<EditorState>(
        std::move(address), std::move(text), std::move(etag), isNew, *m_services.settings, m_services.editing->drafts());
}

void BrowserModel::edit()
{
    // A click waiting for its mirror must not take the window elsewhere.
    cancel(m_linkLookup);
    // Callers may call this without knowing the access: finishPendingEdit does so right after
    // updateAccess. Without granted access or a page it does nothing, so they must test m_editor
    // afterwards.
    if (m_access.kind != EditAccess::Kind::granted || !m_page)
        return;
    // Editing an address where nothing was found creates the page. The text starts with a heading
    // made from the file name, and there is no ETag because there is no earlier version to match.
    if (m_page->status == LoadedPage::notFoundStatus) {
        const QString text = u"# "_qs + titleFromFileName(m_page->url) + u"\n\n"_qs;
        restoreDraft(makeEditor(m_page->url, text, std::nullopt, true));
        return;
    }
    // The text goes to the publication target, which can differ from the address shown. The page's
    // source and ETag travel together, so that the write is checked against the very version the
    // edit began with.
    restoreDraft(makeEditor(PageWriter::publicationTarget(*m_page), m_page->source, m_page->etag, false));
}

// Every new editor from edit() and createPage() passes through here, so that an unsaved draft for
// the address wins over the text the session was made with.
void BrowserModel::restoreDraft(EditorHandle session)
{
    if (!session)
        return;
    // An editor of another page with unpublished text is asked about first.
    if (m_editor && m_editor != session && m_editor->url() != session->url()
        && (hasUnpublishedChanges() || isPublishing())) {
        const QPointer<BrowserModel> self(this);
        // The callback may run later, after the user has answered, so it holds a QPointer and its
        // own handle on the session. It closes the old editor before calling restoreDraft again;
        // otherwise the test above would ask a second time.
        leaveGuard([self, session] {
            if (self) {
                self->setEditor(nullptr);
                self->restoreDraft(session);
            }
        });
        return;
    }
    if (const DraftStore* drafts = m_services.editing->drafts()) {
        const std::optional<DraftStore::Draft> draft = drafts->draftFor(session->url());
        // A draft equal to the session's text is nothing to restore, so neither the text nor the
        // notice is touched.
        if (draft && draft->text != session->text()) {
            session->setText(draft->text);
            setNotice(tr("Your unpublished changes are back."));
        }
    }
    setEditor(std::move(session));
}

void BrowserModel::cancelEdit()
{
    const QPointer<BrowserModel> self(this);
    leaveGuard([self] {
        if (self)
            self->setEditor(nullptr);
    });
}

// Turns what was typed into an address on the site of the page shown and opens an editor for it.
// Nothing is written until the editor is published.
void BrowserModel::createPage(const QString& path, bool linkFromHere)
{
    QString typed = path;
    while (!typed.isEmpty() && (typed.front() == u' ' || typed.front() == u'\t'))
        typed.remove(0, 1);
    while (!typed.isEmpty() && (typed.back() == u' ' || typed.back() == u'\t'))
        typed.chop(1);
    if (typed.isEmpty() || !m_page)
        return;
    // The test looks at the whole path, not its last part. "plans/trip" becomes "plans/trip.md",
    // but "v1.2/trip" stays as typed because it holds a dot, and a path ending in a slash stays as
    // well.
    if (!typed.contains(u'.') && !typed.endsWith(u'/'))
        typed += u".md"_qs;
    const std::optional<URL> reference = URL::parse(typed);
    if (!reference) {
        setAlert(tr("Invalid path"));
        return;
    }
    const URL address = reference->resolved(m_page->url);
    const QString origin = originKey(m_page->url);
    if (originKey(address) != origin) {
        setAlert(tr("The new page must be on %1.").arg(origin));
        return;
    }
    const QString text = u"# "_qs + titleFromFileName(address) + u"\n\n"_qs;
    const EditorHandle session = makeEditor(address, text, std::nullopt, true);
    // The parent is remembered with its source and ETag as they are now, for linkFromParent to use
    // after the new page is written. A page that failed to load or that does not allow PUT is left
    // out, since the link could not be written to it.
    if (linkFromHere && m_page->status <= LoadedPage::lastGoodStatus && m_page->allow.contains(u"PUT"_qs))
        session->setParentPage(EditorState::Parent{
            m_page->url, PageWriter::publicationTarget(*m_page), m_page->source, m_page->etag});
    restoreDraft(session);
}

// With an editor open, the link is made in its text and nothing is published. Without one, the
// words selected in the rendered page are looked up in its source, and the changed source is
// published at once.
void BrowserModel::linkWordsToNewPage(const std::optional<QString>& words)
{
    const QString noWords = tr("Select a few words first, then press Ctrl+K.");
    if (m_editor) {
        if (!m_editor->linkSelectionToNewPage())
            setAlert(noWords);
        return;
    }
    if (m_access.kind != EditAccess::Kind::granted || !m_page || m_page->status > LoadedPage::lastGoodStatus)
        return;
    // The page's text and ETag are those before the publication under way:
    // a second link now would be refused by the server as a conflict.
    if (isPublishing()) {
        setAlert(tr("The page is being published. Link the words again once it is."));
        return;
    }
    const QString trimmed = trimmedWhiteSpace(words.value_or(QString())).toString();
    // The words must lie on one line to be found and made into a link. Line breaks around them are
    // gone after trimming, so one found here lies between the words.
    if (trimmed.isEmpty() || trimmed.contains(u'\n') || trimmed.contains(u'\r')) {
        setAlert(noWords);
        return;
    }
    const QString slug = pageSlug(trimmed);
    // Words that leave nothing usable for a file name give an empty slug, and the page is then
    // called "page.md".
    const QString path = (slug.isEmpty() ? u"page"_qs : slug) + u".md"_qs;
    const std::optional<QString> linked = linkWords(trimmed, m_page->source, path);
    if (!linked) {
        setAlert(tr("Couldn't find “%1” as plain text in the page source. Edit the page (Ctrl+E) and use Ctrl+K there.")
                     .arg(trimmed));
        return;
    }
    // This session never becomes m_editor: the reader keeps seeing the page while it is published.
    // It carries the page's ETag, so a source that changed meanwhile is refused and not
    // overwritten.
    const EditorHandle session = makeEditor(PageWriter::publicationTarget(*m_page), *linked, m_page->etag, false);
    const std::optional<URL> newPage = session->addLinkedPage(trimmed, path);
    if (!newPage)
        return;
    const DraftContext context{trimmed, windowTitle(), draftPassage(trimmed, m_page->source, draftPassageReach)};
    // Set before publish() starts, because publishSession clears it again once the writes have
    // gone through.
    m_wordsLinking = session;
    publish(session, newPage, context);
}

void BrowserModel::flushDrafts()
{
    DraftStore* drafts = m_services.editing->drafts();
    if (!drafts)
        return;
    // The text on screen is noted first, so that the save that follows includes the latest typing.
    if (m_editor && m_editor->isShown())
        drafts->noteDraft(*m_editor);
    drafts->saveDrafts();
}

bool BrowserModel::canDraft() const
{
    return m_editor && m_editor->canDraft(m_services.editing->languageModel());
}

QCoro::Task<> BrowserModel::draftPage()
{
    // The local handle keeps the editor's state alive while the language model works, even when
    // the window closes or replaces its editor in the meantime.
    if (const EditorHandle editor = m_editor)
        co_await editor->draftPage(m_services.editing->languageModel());
}

QString BrowserModel::editedPageTitle() const
{
    if (m_editor) {
        if (const std::optional<QString> title = m_editor->title())
            return *title;
    }
    return windowTitle();
}

// Guards a publication from start to end: it refuses a second run, marks the editor as saving
// around publishSession, and then deals with a leave that was asked for while the text was being
// written.
QCoro::Task<> BrowserModel::publish(EditorHandle editor, std::optional<URL> openAfter, std::optional<DraftContext> draftContext)
{
    if (!editor || editor->isSaving())
        co_return;
    // The editor still holds the ETag the server has refused, so another try would fail in the
    // same way. The user gets the same conflict message without a request being sent.
    if (wasRefusedAsChanged(editor)) {
        setAlert(PageWriter::WriteError::status(conflictStatus, QString()).localizedDescription());
        co_return;
    }
    const QPointer<BrowserModel> self(this);
    // The new pages and the title come from the text as it is now.
    editor->settleLinks();
    // Set before the first wait, so that pressing Publish again meanwhile ends at the isSaving
    // test above.
    editor->setSaving(true);
    const bool published = co_await publishSession(self, editor, std::move(openAfter), std::move(draftContext));
    editor->setSaving(false);
    // While another publication is still running, the waiting leave stays in m_afterPublish for
    // that one to take up when it ends.
    if (!self || isPublishing())
        co_return;
    // A leave asked for meanwhile goes on after a success, and is asked
    // about after a failure, with the text still in the editor.
    const Action after = std::exchange(m_afterPublish, {});
    // The action was taken out of the member before it runs, so it cannot run a second time after
    // a later publication.
    if (after && published)
        after();
    else if (after)
        leaveGuard(after);
}

// Writes the page first, then the new pages it links to, then the link from its parent, and closes
// the editor last. A failure in the first two steps returns false with the editor still open. The
// model can vanish during any wait, so it is tested after each one before it is used again.
QCoro::Task<bool> BrowserModel::publishSession(
    QPointer<BrowserModel> model, EditorHandle editor, std::optional<URL> openAfter, std::optional<DraftContext> draftContext)
{
    EditingService* editing = model->m_services.editing;
    const bool isNew = editor->isNew();
    const URL address = editor->url();
    std::optional<QString> previous;
    // The earlier text is known when the page shown is the one being written. It stays empty for a
    // new page or another address, and then no publication is recorded that could be undone.
    if (!isNew && model->m_page && PageWriter::publicationTarget(*model->m_page) == address)
        previous = model->m_page->source;
    const URL pageURL = model->m_page ? model->m_page->url : address;
    const QString text = editor->publishedText();

    // An existing page is written against the editor's ETag; a new one has none and relies on the
    // isNew flag.
    const PageWriter::Condition condition{editor->etag(), std::nullopt, isNew};
    std::exception_ptr failure;
    try {
        co_await editing->writePage(text, address, condition, address);
    } catch (...) {
        failure = std::current_exception();
    }
    // The page changed since it was loaded: the session's ETag is stale.
    if (model && failure && isConflict(failure))
        model->m_refusedEditor = editor;
    if (!carriedOut(model, failure))
        co_return false;

    const QString title = editor->title().value_or(model->windowTitle());
    // Publishing an unchanged text records nothing, since undoing it would put the same text back.
    if (previous && *previous != text) {
        model->setLastPublication(
            Publication{address, pageURL, title, *previous, text, QDateTime::currentDateTimeUtc()});
        model->showPublishedNotice();
    }

    const QString origin = originKey(address);
    for (const EditorState::NewPage& page : editor->newPages()) {
        // A link may point to another site; no page is created there, and the link in the text
        // stays.
        if (originKey(page.url) != origin)
            continue;
        // A page titled "Budget" linked from "Trip plan" starts with the heading "Budget" and a
        // line "← [Trip plan](…)", whose target is relative to the new page. The title is escaped
        // so that brackets in it cannot end the link early.
        const QString created = u"# "_qs + page.title + u"\n\n\u2190 ["_qs + escapedLinkText(title) + u"]("_qs
            + relativeLink(page.url, address) + u")\n\n"_qs;
        try {
            co_await editing->writePage(created, page.url, newPageCondition(), address);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!model)
            co_return false;
        // A page that exists already is left as it is.
        if (failure && !isConflict(failure)) {
            // The main page is already written at this point, and so are the linked pages before
            // this one. They stay; the remaining ones are not tried.
            model->setAlert(errorDescription(failure));
            co_return false;
        }
        // Cleared for the next turn, so that a tolerated conflict is not taken for the result of
        // the next page.
        failure = nullptr;
    }

    if (const std::optional<EditorState::Parent> parent = editor->parentPage(); isNew && parent) {
        co_await linkFromParent(model, editor, *parent);
        if (!model)
            co_return false;
    }

    // The user may have opened another editor during the writes, and linkWordsToNewPage publishes
    // a session that was never the window's editor. Neither case may close the editor now open.
    if (model->m_editor == editor)
        model->setEditor(nullptr);
    if (model->m_wordsLinking == editor)
        model->m_wordsLinking = nullptr;
    // A new page records no publication, so m_lastPublication can still be an older one. Comparing
    // the text keeps this publication from offering an undo of that one.
    if (model->m_lastPublication && model->m_lastPublication->published == editor->publishedText())
        model->registerPublishUndo();
    if (openAfter) {
        // The pending edit is set before the page is opened, because finishPendingEdit looks for
        // it when the load ends and then starts the editor with the drafting context.
        model->setPendingEdit(PendingEdit{*openAfter, draftContext});
        model->open(*openAfter, std::nullopt, Arrival::link);
        co_return true;
    }
    // A new page made from another one puts the page shown on the back stack and clears the
    // forward one, as following a link would. When the new page was edited at its own not-found
    // address, the window is already there and the history stays as it is.
    if (isNew && address != model->m_url) {
        QList<HistoryEntry> back = model->m_backStack;
        back.append(model->currentHistoryEntry());
        model->setBackStack(std::move(back));
        model->setForwardStack({});
    }
    model->navigate(address, PageRequest::Reload::yes, std::nullopt, UseKept::no, Arrival::returning);
    co_return true;
}

// True means both that the write went through and that the model still exists, so callers may go
// on using the model without testing it again.
QCoro::Task<bool> BrowserModel::writeOrAlert(
    QPointer<BrowserModel> model, QString text, URL address, PageWriter::Condition condition, URL page)
{
    std::exception_ptr failure;
    try {
        co_await model->m_services.editing->writePage(
            std::move(text), std::move(address), std::move(condition), std::move(page));
    } catch (...) {
        failure = std::current_exception();
    }
    co_return carriedOut(model, failure);
}

bool BrowserModel::wasRefusedAsChanged(const EditorHandle& editor) const
{
    // The refused editor is held weakly, and lock() gives null once it is gone. Without the first
    // test, a null `editor` would equal that null and count as refused.
    return editor && m_refusedEditor.lock() == editor;
}

void BrowserModel::keepRefusedText(const EditorHandle& editor)
{
    if (!wasRefusedAsChanged(editor))
        return;
    // Forgotten before anything is shown, so the same text is not put into a second window by a
    // later call.
    m_refusedEditor.reset();
    if (!editor->hasChanges())
        return;
    setSourceToShow(keptText(editor->url(), editor->title().value_or(windowTitle()), editor->text()));
    setNotice(tr("Your unpublished changes are kept in a window of their own."));
}

QCoro::Task<> BrowserModel::linkFromParent(QPointer<BrowserModel> model, EditorHandle editor, EditorState::Parent parent)
{
    const URL address = editor->url();
    const QString title = editor->title().value_or(titleFromFileName(address));
    const QString link = relativeLink(parent.url, address);
    // No text comes back when there is nothing to add to the parent, and the parent is then not
    // written at all.
    const std::optional<QString> text = appendingLinkItem(title, link, parent.source);
    if (!text)
        co_return;
    std::exception_ptr failure;
    try {
        // The ETag is the one the parent had when createPage ran. If the parent has changed since,
        // the write is refused and its newer text stays; the alert then says that the new page
        // exists without the link.
        const PageWriter::Condition condition{parent.etag, std::nullopt, false};
        co_await model->m_services.editing->writePage(*text, parent.editURL, condition, parent.editURL);
    } catch (...) {
        failure = std::current_exception();
    }
    if (model && failure)
        model->setAlert(tr("The page was created, but the link from %1 couldn't be added: %2")
                            .arg(lastPathComponent(parent.url), errorDescription(failure)));
}

void BrowserModel::showPublishedNotice()
{
    setShowsPublishedNotice(true);
    hidePublishedNotice(QPointer<BrowserModel>(this), m_services.clock, m_lastPublication);
}

QCoro::Task<> BrowserModel::hidePublishedNotice(
    QPointer<BrowserModel> model, Clock* clock, std::optional<Publication> publication)
{
    // The clock is passed in separately and the publication copied, so that the wait itself needs
    // nothing from the model.
    co_await clock->sleep(publishedNoticeLifetime);
    // A newer publication leaves the notice to its own timer.
    if (model && model->m_lastPublication == publication)
        model->setShowsPublishedNotice(false);
}

void BrowserModel::registerPublishUndo()
{
    if (!m_host)
        return;
    m_host->removeUndoActions();
    const QPointer<BrowserModel> self(this);
    m_host->registerUndoAction(
        tr("Publish"),
        [self] {
            // Undo does not replace anything here. It sets the pending change, and setting it
            // again while it is already pending is skipped.
            if (self && self->m_pendingPublicationChange != PublicationChange::undo)
                self->setPendingPublicationChange(PublicationChange::undo);
        },
        // Offered where Undo Publish is: on the publication's page, while no editor is open.
        [self] { return self && self->canUndoPublish() && !self->m_editor; });
}

// Whether a publication belongs to the page shown: the page it was made
// from, or the address it wrote.
bool BrowserModel::isShownPublication(const std::optional<Publication>& publication) const
{
    return publication && (publication->pageURL == m_url || publication->url == m_url);
}

bool BrowserModel::canUndoPublish() const
{
    return isShownPublication(m_lastPublication);
}

bool BrowserModel::canRedoPublish() const
{
    const UndoneStore* undone = m_services.editing->undone();
    // Undo looks at the window's own last publication, redo at the store, searched by the address
    // shown. Without a store there is nothing to redo.
    return undone && isShownPublication(undone->undonePublication(m_url));
}

QCoro::Task<> BrowserModel::undoPublish()
{
    // A copy, because replaceIfUnchanged clears m_lastPublication when it finds the page changed.
    const std::optional<Publication> publication = m_lastPublication;
    UndoneStore* undone = m_services.editing->undone();
    if (!publication)
        co_return;
    const QPointer<BrowserModel> self(this);
    setShowsPublishedNotice(false);
    std::optional<UndoneStore::Kept> kept;
    // Kept before the page is replaced, so that the published text is not lost if the window
    // closes during the write. If the replacement does not go through, the entry is withdrawn
    // again.
    if (undone)
        kept = undone->keepUndone(*publication);
    const bool replaced = co_await replaceIfUnchanged(self, *publication, publication->published, publication->previous);
    if (!self)
        co_return;
    if (replaced)
        setLastPublication(std::nullopt);
    else if (kept)
        undone->withdraw(*kept);
}

QCoro::Task<> BrowserModel::redoPublish()
{
    UndoneStore* undone = m_services.editing->undone();
    const std::optional<Publication> publication = undone ? undone->undonePublication(m_url) : std::nullopt;
    if (!publication)
        co_return;
    const QPointer<BrowserModel> self(this);
    // The mirror of undoPublish: the page must still hold the earlier text, and the published one
    // takes its place.
    const bool replaced = co_await replaceIfUnchanged(self, *publication, publication->previous, publication->published);
    if (!self)
        co_return;
    // After a redo the publication is the last one again, so it can be undone once more. After a
    // failure the published text is shown in a window of its own, so the user can still get at it.
    if (replaced) {
        undone->forgetUndone(publication->url);
        setLastPublication(publication);
        co_return;
    }
    setKeptVersionToShow(keptText(publication->url, publication->title, publication->published));
}

// Reads the page afresh and replaces its text when it still equals `expected`. Returns true with
// the model alive and the window reloading; otherwise false, with an alert if the model is still
// there.
QCoro::Task<bool> BrowserModel::replaceIfUnchanged(
    QPointer<BrowserModel> model, Publication publication, QString expected, QString replacement)
{
    const URL address = publication.url;
    std::optional<LoadedPage> page;
    std::exception_ptr failure;
    try {
        if (address.hasScheme(u"file")) {
            page = model->m_services.editing->loadLocalPage(address);
        } else {
            const std::optional<QString> token = co_await model->m_services.signIn->validToken(originKey(address), false);
            // If the window closed while the token was fetched, no page is loaded and `page` stays
            // empty. carriedOut then returns false, so the page is not read below.
            if (model)
                page = co_await model->m_services.loader->loadPage(address, token, PageRequest::Reload::yes);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!carriedOut(model, failure))
        co_return false;
    if (page->status != 200 || !unicodeEqual(page->source, expected)) {
        model->setAlert(tr("The page changed since. Nothing was replaced, so no one's work is lost."));
        model->setLastPublication(std::nullopt);
        co_return false;
    }
    // The condition comes from the page just read, not from the publication. A change made between
    // this read and the write is thus still noticed.
    const PageWriter::Condition condition = PageWriter::Condition::of(*page);
    if (!co_await writeOrAlert(model, replacement, address, condition, address))
        co_return false;
    // Reloads the address the window shows, which can differ from the address written.
    model->navigate(model->m_url, PageRequest::Reload::yes, std::nullopt, UseKept::no, Arrival::returning);
    co_return true;
}

void BrowserModel::forgetKeptVersion()
{
    UndoneStore* undone = m_services.editing->undone();
    if (m_keptVersionToShow && undone) {
        const std::optional<Publication> publication = undone->undonePublication(m_keptVersionToShow->url);
        // The store may by now hold a newer undone publication for this address. It is forgotten
        // when its text is the one that was shown, so a newer one survives.
        if (publication && publication->published == m_keptVersionToShow->source)
            undone->forgetUndone(publication->url);
    }
    setKeptVersionToShow(std::nullopt);
}

QString BrowserModel::publicationChangeMessage() const
{
    const UndoneStore* undone = m_services.editing->undone();
    // The qualified name is needed: inside the class, the plain name would find this member
    // function and not the free one.
    return verrin::publicationChangeMessage(
        m_pendingPublicationChange, m_lastPublication, undone ? *undone : emptyUndoneStore(), m_url);
}

QList<FileVersion> BrowserModel::fileVersions() const
{
    if (!m_page || !m_page->url.hasScheme(u"file"))
        return {};
    return m_services.editing->fileVersions(m_page->url);
}

void BrowserModel::restoreVersion(const FileVersion& version)
{
    if (!m_page || !m_page->url.hasScheme(u"file"))
        return;
    restoreVersionOf(QPointer<BrowserModel>(this), *m_page, version);
}

// Page and version are copies, since the window may move on during the write. The old version is
// read and written back like any new text, to the address of the page it was chosen for.
QCoro::Task<> BrowserModel::restoreVersionOf(QPointer<BrowserModel> model, LoadedPage page, FileVersion version)
{
    QString text;
    try {
        text = QString::fromUtf8(readLocalFile(localPath(version.url), maxLocalPageBytes()));
    } catch (...) {
        model->setAlert(errorDescription(std::current_exception()));
        co_return;
    }
    // Carries the ETag of the page as it was shown when the version was chosen, so the write is
    // made against that state.
    const PageWriter::Condition condition{page.etag, std::nullopt, false};
    if (!co_await writeOrAlert(model, text, page.url, condition, page.url))
        co_return;
    model->setIsShowingVersions(false);
    model->navigate(page.url, PageRequest::Reload::yes, std::nullopt, UseKept::no, Arrival::returning);
}

}  // namespace verrin
