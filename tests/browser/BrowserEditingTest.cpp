/*
 * Drives a browser window model against loopback servers and checks how pages are edited,
 * published, undone, linked and recovered. EditingScenario ties the parts together: a WritableSite
 * answers the requests, the stores back the editing service, and the window is made last and
 * loaded before a test acts. Most tests then change something through the window, wait for the
 * task or the load to end, and compare the recorded PUT requests and stored pages with what the
 * window shows. Waiting matters, since publications and loads finish later than the calls that
 * begin them. The link mark is shared by all windows, so tests that set it must clear it.
 */
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/LinkMark.h"
#include "Verrin/browser/PageLinking.h"
#include "Verrin/browser/StoredEditing.h"
#include "Verrin/editing/DraftStore.h"
#include "Verrin/editing/FileVersions.h"
#include "Verrin/editing/LocalPages.h"
#include "Verrin/editing/UndoneStore.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <variant>

using namespace verrin;
using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

using Model = BrowserModel;
using Kind = BrowserModel::EditAccess::Kind;

// A site whose pages can be read and written as a server that stores
// Markdown does: GET answers with the page's text, its ETag and "Allow: GET,
// PUT" (a 404 for a page not there yet, which may be created); PUT honours
// "If-Match" and "If-None-Match" and answers 412 when they do not hold.
struct WritableSite {
    struct Page {
        QByteArray text;
        int version = 1;
    };
    // Keyed by request path. A path that has routes but no entry here is answered 404 and can
    // still be created by a PUT.
    QMap<QByteArray, Page> pages;
    // The "Content-Location" each page is answered with, if any.
    QMap<QByteArray, QByteArray> contentLocations;
    // Every PUT gets this status instead, when set.
    std::optional<int> refusal;
    // When set, PUTs are answered only once it is open, so that a test can
    // act while a publication is on its way, however slow the machine.
    std::shared_ptr<AnswerGate> putGate;

    // The double quotes belong to the tag, so version 2 gives the four characters `"v2"`, and
    // `If-Match` is compared with them included.
    static QByteArray etag(const Page& page) { return "\"v" + QByteArray::number(page.version) + '"'; }

    // Someone else changes the page.
    void change(const QByteArray& path, const QByteArray& text)
    {
        // Raising the version makes every ETag handed out earlier stale, so a window that loaded
        // `"v1"` gets 412 when it publishes. A path without an entry would be inserted at version
        // 1 and end at 2.
        Page& page = pages[path];
        page.text = text;
        ++page.version;
    }

    Answer get(const HttpRequest& request) const
    {
        const auto page = pages.constFind(request.path());
        Answer answer = textAnswer(page == pages.cend() ? QByteArray("Not here") : page->text);
        answer.status = page == pages.cend() ? 404 : 200;
        answer.headers.append(std::pair<QByteArray, QByteArray>("Allow", "GET, PUT"));
        // Without `no-store` a reload could be served from a cache and miss a change made directly
        // in `pages`.
        answer.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
        // A 404 carries no ETag, so an editor opened on it has nothing for `If-Match` and must
        // guard its PUT with `If-None-Match` instead.
        if (page != pages.cend())
            answer.headers.append(std::pair<QByteArray, QByteArray>("ETag", etag(*page)));
        if (const auto location = contentLocations.constFind(request.path()); location != contentLocations.cend())
            answer.headers.append(std::pair<QByteArray, QByteArray>("Content-Location", *location));
        return answer;
    }

    Answer put(const HttpRequest& request)
    {
        Answer answer = textAnswer("", "text/plain");
        // The gate goes out with the answer, whether the PUT is accepted or refused. This method
        // does not wait for it: the page is stored when the handler runs, and what the gate holds
        // back is the client learning of it.
        answer.gate = putGate;
        const auto page = pages.find(request.path());
        const bool exists = page != pages.end();
        const std::optional<QByteArray> ifMatch = request.header("If-Match");
        // A fixed refusal wins over the conditions. Otherwise `If-None-Match: *` fails on a page
        // that exists, and `If-Match` fails on a missing page or another version: with the page at
        // version 2, `"v1"` is refused and `"v2"` passes. A PUT with neither header is accepted.
        const bool refused = refusal || (request.header("If-None-Match") == "*" && exists)
            || (ifMatch && (!exists || *ifMatch != etag(*page)));
        if (refused) {
            answer.status = refusal.value_or(412);
            return answer;
        }
        // `pages[...]` inserts a missing entry, so `exists` has to be worked out before this line.
        // A new page is stored as version 1 with status 201, and an existing one goes from, say, 1
        // to 2 with status 204.
        Page& stored = pages[request.path()];
        stored.version = exists ? stored.version + 1 : 1;
        stored.text = request.body;
        answer.status = exists ? 204 : 201;
        answer.headers.append(std::pair<QByteArray, QByteArray>("ETag", etag(stored)));
        return answer;
    }

    // The handlers read the live site through `this`, so a change made after the routes are set is
    // seen by the next request. The site must therefore keep its address for as long as the server
    // can call them.
    QList<Route> routes(const QList<QByteArray>& paths)
    {
        QList<Route> routes;
        for (const QByteArray& path : paths) {
            routes.append(Route{"GET", path, std::nullopt, {}, [this](const HttpRequest& r) { return get(r); }});
            routes.append(Route{"PUT", path, std::nullopt, {}, [this](const HttpRequest& r) { return put(r); }});
        }
        return routes;
    }
};

// Keeps the order in which the server lists its requests, which the tests rely on to check that
// pages are written in the right sequence. Call clearRequests() on the server first when earlier
// publications should not count.
QList<HttpRequest> puts(const LoopbackServer& server)
{
    QList<HttpRequest> found;
    for (const HttpRequest& request : server.requests())
        if (request.method == "PUT")
            found.append(request);
    return found;
}

// A window on a writable site, with the program's editing service over
// stores in the rig's folder.
struct EditingScenario : BrowserRig {
    WritableSite site;
    QString draftsFile;
    // Members are destroyed in reverse order of declaration: the window goes first, then the
    // service, then the stores that the service was given pointers to. Moving `drafts` below
    // `stored` would leave the service with a dangling pointer during teardown.
    std::unique_ptr<DraftStore> drafts;
    UndoneStore undone{folder.file(u"undone.json"_qs)};
    FileVersionStore versions{folder.file(u"Versions"_qs)};
    std::unique_ptr<StoredEditing> stored;
    std::unique_ptr<Model> window;

    // `pages` exist from the start at version 1, while `paths` names further addresses that answer
    // 404 but may be created. `draftsAt` lets a scenario open a drafts file that another process
    // wrote; left empty, the file lies in the rig's own folder.
    explicit EditingScenario(QMap<QByteArray, QByteArray> pages, QList<QByteArray> paths = {},
        const QString& draftsAt = {})
        : draftsFile(draftsAt.isEmpty() ? folder.file(u"drafts.json"_qs) : draftsAt)
    {
        for (auto page = pages.cbegin(); page != pages.cend(); ++page) {
            site.pages.insert(page.key(), {page.value(), 1});
            paths.append(page.key());
        }
        // Routes and editing service are in place before the window is made, because the window's
        // first load is what the last line waits for.
        plainA.setRoutes(site.routes(paths));
        drafts = std::make_unique<DraftStore>(draftsFile);
        stored = std::make_unique<StoredEditing>(*tokens, signIn, EditingStores{drafts.get(), &undone, &versions});
        editingService = stored.get();
        window = model(u"http://a.test/start.md"_qs);
        EXPECT_TRUE(waitForLoad(*window));
    }

    // Edits the page shown and types `text` in place of its source.
    std::shared_ptr<EditorState> editAndType(const QString& text)
    {
        window->edit();
        const std::shared_ptr<EditorState> editor = window->editor();
        // No editor opens when the page may not be edited. The null pointer is then returned as it
        // is, so callers assert on it before use.
        if (editor)
            editor->setText(text);
        return editor;
    }

    // Only for publications expected to succeed, since they make the window load the page again.
    // After a refusal there is no reload to wait for, so the tests of refusals run the publish
    // task alone.
    bool publishAndReload(const std::shared_ptr<EditorState>& editor)
    {
        return runTask(window->publish(editor)) && waitForLoad(*window);
    }
};

const QString typed = u"# Start\n\nTyped in the editor.\n"_qs;

}  // namespace

TEST(BrowserEditing, EditTypePublishAndThePageReloadsWithItsNewETag)
{
    EditingScenario scenario({{"/start.md", "# Start\n"}});
    Model& window = *scenario.window;
    ASSERT_EQ(window.access().kind, Kind::granted);
    window.edit();
    const std::shared_ptr<EditorState> editor = window.editor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isShown());
    EXPECT_EQ(editor->text(), u"# Start\n"_qs);
    EXPECT_EQ(editor->etag(), u"\"v1\""_qs);
    EXPECT_FALSE(editor->isNew());
    editor->setText(typed);
    EXPECT_TRUE(window.hasUnpublishedChanges());
    EXPECT_TRUE(scenario.drafts->draftFor(editor->url())) << "typing is noted as a draft";

    ASSERT_TRUE(scenario.publishAndReload(editor));
    const QList<HttpRequest> written = puts(scenario.plainA);
    ASSERT_EQ(written.size(), 1);
    // The tag read with the page comes back as the condition of the PUT. The site then moves from
    // version 1 to 2, which is why the reloaded page further down carries `"v2"`.
    EXPECT_EQ(written[0].header("If-Match"), "\"v1\"");
    EXPECT_EQ(written[0].header("If-None-Match"), std::nullopt);
    EXPECT_EQ(written[0].header("Content-Type"), "text/markdown; charset=utf-8");
    EXPECT_EQ(written[0].body, typed.toUtf8());
    EXPECT_EQ(window.editor(), nullptr) << "a publication ends the editing";
    EXPECT_FALSE(scenario.drafts->draftFor(editor->url()));
    EXPECT_FALSE(editor->isSaving());
    EXPECT_EQ(window.page()->etag, u"\"v2\""_qs);
    EXPECT_EQ(window.page()->source, typed);

    ASSERT_TRUE(window.lastPublication());
    // A copy, because the window's own record is compared with it again after the second
    // publication at the end.
    const Publication publication = *window.lastPublication();
    EXPECT_EQ(publication.url, pageAt(u"/start.md"_qs));
    EXPECT_EQ(publication.pageURL, pageAt(u"/start.md"_qs));
    EXPECT_EQ(publication.title, u"Start"_qs);
    EXPECT_EQ(publication.previous, u"# Start\n"_qs);
    EXPECT_EQ(publication.published, typed);
    EXPECT_TRUE(window.canUndoPublish());
    EXPECT_FALSE(window.canRedoPublish());

    // The notice stays ten seconds; the window's one undo action asks to undo.
    EXPECT_TRUE(window.showsPublishedNotice());
    scenario.clock.advance(9s);
    EXPECT_TRUE(window.showsPublishedNotice());
    scenario.clock.advance(1s);
    EXPECT_FALSE(window.showsPublishedNotice());
    ASSERT_EQ(scenario.host.undoName, u"Publish"_qs);
    EXPECT_TRUE(scenario.host.undoApplies());
    // The undo action does not write by itself; it leaves a pending change for the user to
    // confirm.
    scenario.host.undo();
    EXPECT_EQ(window.pendingPublicationChange(), PublicationChange::undo);
    EXPECT_FALSE(window.publicationChangeMessage().isEmpty());

    // Publishing the text as loaded records nothing new.
    window.edit();
    ASSERT_TRUE(scenario.publishAndReload(window.editor()));
    // The two are the first publication and this unchanged one, so the host's undo above sent
    // nothing. The record stays as it was because text and previous text are the same this time.
    EXPECT_EQ(puts(scenario.plainA).size(), 2) << "an unchanged text is still written";
    EXPECT_EQ(window.lastPublication(), publication);
}

TEST(BrowserEditing, AConflictKeepsTheTextAndNeverSendsItsStaleETagAgain)
{
    EditingScenario scenario({{"/start.md", "# Start\n"}});
    Model& window = *scenario.window;
    const std::shared_ptr<EditorState> editor = scenario.editAndType(typed);
    ASSERT_TRUE(editor);
    const QByteArray theirs = "# Start\n\nSomeone else's words.\n";
    // Takes the page to version 2 while the open editor still holds `"v1"`, so the next PUT is
    // answered 412.
    scenario.site.change("/start.md", theirs);
    const QString conflict = u"The page was changed by someone else (or already exists). Reload before publishing."_qs;

    ASSERT_TRUE(runTask(window.publish(editor)));
    EXPECT_EQ(window.alert(), conflict);
    EXPECT_EQ(window.editor(), editor) << "the editor stays open";
    EXPECT_EQ(editor->text(), typed);
    EXPECT_FALSE(editor->isSaving());
    EXPECT_FALSE(window.lastPublication());
    EXPECT_EQ(scenario.drafts->draftFor(editor->url())->text, typed) << "the draft stays";
    EXPECT_EQ(scenario.site.pages["/start.md"].text, theirs);
    ASSERT_EQ(puts(scenario.plainA).size(), 1);

    // Publishing again, or choosing "Publish" when asked about leaving,
    // sends nothing: the ETag is known to be stale.
    window.setAlert(std::nullopt);
    // The alert was cleared just before, so finding the same words again proves that this attempt
    // raised them. The PUT count further down stays at 1, which shows that the refusal was
    // remembered by the editing session and not asked of the server anew.
    ASSERT_TRUE(runTask(window.publish(editor)));
    EXPECT_EQ(window.alert(), conflict);
    window.setAlert(std::nullopt);
    window.cancelEdit();
    ASSERT_TRUE(window.pendingLeave());
    window.publishAndLeave();
    // publishAndLeave() hands back no task here, so the alert is the sign that it has finished.
    EXPECT_TRUE(waitUntil([&] { return window.alert() == conflict; }));
    EXPECT_EQ(window.editor(), editor) << "the editor stays, and so does the page";
    EXPECT_EQ(puts(scenario.plainA).size(), 1);

    // Reloading, as the message says, asks nothing: the other version is
    // shown and the user's text is kept in a source window.
    window.reload();
    EXPECT_FALSE(window.pendingLeave());
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.page()->source, QString::fromUtf8(theirs));
    EXPECT_EQ(window.editor(), nullptr);
    ASSERT_TRUE(window.sourceToShow());
    EXPECT_EQ(window.sourceToShow()->source, typed);
    EXPECT_EQ(window.sourceToShow()->url, editor->url());
    EXPECT_EQ(window.sourceToShow()->contentType, u"text/markdown"_qs);
    EXPECT_EQ(window.notice(), u"Your unpublished changes are kept in a window of their own."_qs);
    EXPECT_EQ(puts(scenario.plainA).size(), 1);
    EXPECT_EQ(scenario.site.pages["/start.md"].text, theirs);

    // Editing again starts from the other version with its own ETag, so
    // publishing is the user's choice and goes through.
    window.setSourceToShow(std::nullopt);
    window.edit();
    ASSERT_TRUE(window.editor());
    EXPECT_EQ(window.editor()->text(), QString::fromUtf8(theirs));
    // This editor was opened on version 2 and holds `"v2"`, so its PUT meets the condition. The
    // text joins both versions to show that the user can merge them by hand.
    window.editor()->setText(QString::fromUtf8(theirs) + typed);
    ASSERT_TRUE(scenario.publishAndReload(window.editor()));
    EXPECT_EQ(scenario.site.pages["/start.md"].text, theirs + typed.toUtf8());
    EXPECT_FALSE(window.sourceToShow()) << "a publication that went through keeps nothing aside";
}

TEST(BrowserEditing, ThrowingAwayARefusedTextStillKeepsIt)
{
    EditingScenario scenario({{"/start.md", "# Start\n"}});
    Model& window = *scenario.window;
    const std::shared_ptr<EditorState> editor = scenario.editAndType(typed);
    ASSERT_TRUE(editor);
    scenario.site.change("/start.md", "# Start\n\nSomeone else's words.\n");
    ASSERT_TRUE(runTask(window.publish(editor)));
    ASSERT_TRUE(window.alert());

    // Cancel, then "Don't Publish".
    window.cancelEdit();
    ASSERT_TRUE(window.pendingLeave());
    window.discardAndLeave();
    EXPECT_EQ(window.editor(), nullptr);
    ASSERT_TRUE(window.sourceToShow());
    EXPECT_EQ(window.sourceToShow()->source, typed);
    // With the draft gone and the editor closed, the source window checked above is where the
    // refused text lives on. Discarding must hand the text over before it deletes the draft.
    EXPECT_FALSE(scenario.drafts->draftFor(editor->url()));
}

// Text typed in the source editor published at once, before the typing
// pause that starts its scan for links: the page gets exactly what was
// typed, and the page it links to is still created, named after the title
// typed.
TEST(BrowserEditing, PublishingRightAfterTypingUsesTheTextTyped)
{
    // `/sights.md` is given as a path without a page, so it answers 404 and can be created by the
    // publication.
    EditingScenario scenario({{"/start.md", "# Start\n"}}, {"/sights.md"});
    Model& window = *scenario.window;
    ASSERT_EQ(window.access().kind, Kind::granted);
    window.edit();
    const std::shared_ptr<EditorState> editor = window.editor();
    ASSERT_TRUE(editor);
    editor->typeText(u"# Renamed\n\nSee [[Sights]].\n"_qs);
    // Guards the point of the test: if the scan had already run, the publication would find its
    // links ready and the early case would go untested.
    ASSERT_TRUE(editor->isScanPending());
    EXPECT_TRUE(scenario.drafts->draftFor(editor->url())) << "typing is noted as a draft at once";
    ASSERT_TRUE(scenario.publishAndReload(editor));
    QStringList written;
    for (const HttpRequest& request : puts(scenario.plainA))
        written.append(QString::fromUtf8(request.path()));
    // The edited page is written first and the page it links to second. The new page's back link
    // reads `Renamed`, the title in the typed text, and not `Start`, the title that was loaded.
    EXPECT_EQ(written, (QStringList{u"/start.md"_qs, u"/sights.md"_qs}));
    EXPECT_EQ(scenario.site.pages["/start.md"].text, "# Renamed\n\nSee [Sights](sights.md).\n");
    EXPECT_EQ(scenario.site.pages["/sights.md"].text, "# Sights\n\n\u2190 [Renamed](start.md)\n\n");
}

TEST(BrowserEditing, NewPagesAreCreatedOnlyWhereNoneExists)
{
    // `/notes/packing-list.md` exists from the start and the three extra paths do not, which gives
    // the wiki links below one target of each sort.
    EditingScenario scenario({{"/start.md", "# Start\n"}, {"/notes/packing-list.md", "# Packing\n"}},
        {"/trip-plan.md", "/notes/Trip-plan.md", "/notes/sights.md"});
    Model& window = *scenario.window;

    // A page that does not exist yet, edited from its 404.
    window.open(pageAt(u"/trip-plan.md"_qs), std::nullopt, Model::Arrival::link);
    ASSERT_TRUE(waitForLoad(window));
    ASSERT_EQ(window.page()->status, 404);
    ASSERT_EQ(window.access().kind, Kind::granted);
    window.edit();
    ASSERT_TRUE(window.editor());
    // The heading is made from the file name: `trip-plan.md` loses its extension, the hyphen
    // becomes a space and the first letter a capital.
    EXPECT_EQ(window.editor()->text(), u"# Trip plan\n\n"_qs);
    EXPECT_TRUE(window.editor()->isNew());
    EXPECT_TRUE(window.hasUnpublishedChanges()) << "a new page has changes as it is";
    ASSERT_TRUE(scenario.publishAndReload(window.editor()));
    ASSERT_EQ(puts(scenario.plainA).size(), 1);
    EXPECT_EQ(puts(scenario.plainA)[0].header("If-None-Match"), "*");
    EXPECT_EQ(puts(scenario.plainA)[0].header("If-Match"), std::nullopt);
    EXPECT_EQ(window.page()->status, 200);
    EXPECT_FALSE(window.lastPublication()) << "a new page records no publication";

    // New Page from the start page, linked from it, with wiki links to one
    // page that exists (left alone) and one that does not (created).
    window.goBack(1);
    ASSERT_TRUE(waitForLoad(window));
    // Forgets the PUT of the first new page, so the list checked below holds the second
    // publication alone.
    scenario.plainA.clearRequests();
    // The blanks around the path are trimmed, `.md` is added and the result is resolved against
    // the start page, giving `/notes/Trip-plan.md`. The second argument asks for a link from the
    // page now shown, which becomes the editor's parent page.
    window.createPage(u"  notes/Trip-plan\t"_qs, true);
    const std::shared_ptr<EditorState> editor = window.editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->url(), pageAt(u"/notes/Trip-plan.md"_qs));
    EXPECT_EQ(editor->text(), u"# Trip plan\n\n"_qs);
    ASSERT_TRUE(editor->parentPage());
    EXPECT_EQ(editor->parentPage()->editURL, pageAt(u"/start.md"_qs));
    editor->setText(u"# Trip plan\n\nSee [[Packing List]] and [[Sights]].\n"_qs);
    ASSERT_TRUE(scenario.publishAndReload(editor));
    QStringList written;
    // One line per request: path, `If-None-Match`, `If-Match`, with `-` for a header that was not
    // sent.
    for (const HttpRequest& request : puts(scenario.plainA))
        written.append(QString::fromUtf8(request.path() + ' ' + request.header("If-None-Match").value_or("-") + ' '
            + request.header("If-Match").value_or("-")));
    // The parent comes last, so it never links to a page that has not been written yet. The
    // existing packing list is also tried with `*`; the site answers 412, and that refusal is what
    // leaves it alone without failing the whole publication. The start page was not changed
    // before, so its guard is still `"v1"`.
    EXPECT_EQ(written, (QStringList{u"/notes/Trip-plan.md * -"_qs, u"/notes/packing-list.md * -"_qs,
                           u"/notes/sights.md * -"_qs, u"/start.md - \"v1\""_qs}));
    EXPECT_EQ(scenario.site.pages["/notes/Trip-plan.md"].text,
        "# Trip plan\n\nSee [Packing List](packing-list.md) and [Sights](sights.md).\n");
    EXPECT_EQ(scenario.site.pages["/notes/packing-list.md"].text, "# Packing\n") << "an existing page is left alone";
    EXPECT_EQ(scenario.site.pages["/notes/sights.md"].text, "# Sights\n\n\u2190 [Trip plan](Trip-plan.md)\n\n");
    EXPECT_EQ(scenario.site.pages["/start.md"].text, "# Start\n\n- [Trip plan](notes/Trip-plan.md)\n");
    EXPECT_EQ(window.url(), pageAt(u"/notes/Trip-plan.md"_qs));
    ASSERT_FALSE(window.backStack().isEmpty());
    EXPECT_EQ(window.backStack().last().url, pageAt(u"/start.md"_qs));
    EXPECT_TRUE(window.forwardStack().isEmpty());

    // A page that exists already: the new-page editor opens, publishing refuses.
    window.createPage(u"/start"_qs, false);
    ASSERT_TRUE(window.editor());
    EXPECT_FALSE(window.editor()->parentPage());
    ASSERT_TRUE(runTask(window.publish(window.editor())));
    EXPECT_EQ(window.alert(), u"The page was changed by someone else (or already exists). Reload before publishing."_qs);
}

TEST(BrowserEditing, NewPagePathsAndRefusals)
{
    // An empty `opened` means that no editor may open. An empty `alert` means that alerts are not
    // checked for that case, not that none may appear.
    struct Case {
        const char* path;
        std::optional<const char*> opened;
        std::optional<QString> alert;
    };
    // A path with a dot in a folder name, or one ending in a slash, opens as typed, without the
    // `.md` that `notes/Trip-plan` gets in the test above. Another origin is refused with a
    // message that names the allowed one.
    const QList<Case> cases{
        {"notes/v1.2/plan", "http://a.test/notes/v1.2/plan", std::nullopt},
        {"notes/", "http://a.test/notes/", std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"http://b.test/x", std::nullopt, u"The new page must be on http://a.test."_qs},
        {"a:b/c", std::nullopt, std::nullopt},
    };
    EditingScenario scenario({{"/start.md", "# Start\n"}});
    Model& window = *scenario.window;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        // The window is shared by all cases. An editor left from the case before would count as
        // this one's result and could make the window ask about leaving.
        window.setEditor(nullptr);
        window.setAlert(std::nullopt);
        window.createPage(QString::fromUtf8(test.path), false);
        EXPECT_EQ(window.editor() ? std::optional<URL>(window.editor()->url()) : std::nullopt,
            test.opened ? std::optional<URL>(address(QString::fromUtf8(*test.opened))) : std::nullopt);
        if (test.alert) {
            EXPECT_EQ(window.alert(), test.alert);
        }
    }
}

TEST(BrowserEditing, LinkingWordsOnThePagePublishesAndOpensTheNewPage)
{
    // The first `trip` is already the text of a link, so the search has to pass over it and take
    // the second one. `/trip.md` may be created but does not exist yet.
    EditingScenario scenario({{"/start.md", "# Start\n\nWe plan a [trip](x.md) and a trip.\n"}}, {"/trip.md"});
    Model& window = *scenario.window;
    window.linkWordsToNewPage(u"plan a **trip"_qs);
    EXPECT_TRUE(window.alert() && window.alert()->startsWith(u"Couldn't find"_qs));
    window.linkWordsToNewPage(u" \n "_qs);
    EXPECT_EQ(window.alert(), u"Select a few words first, then press Ctrl+K."_qs);

    window.linkWordsToNewPage(u" trip "_qs);
    // Linking returns before the publication is done. The window moves to the new page only after
    // that, so the address is the thing to wait for.
    ASSERT_TRUE(waitUntil([&] { return window.url() == pageAt(u"/trip.md"_qs); }));
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(scenario.site.pages["/start.md"].text, "# Start\n\nWe plan a [trip](x.md) and a [trip](trip.md).\n")
        << "the first plain occurrence is linked";
    EXPECT_EQ(scenario.site.pages["/trip.md"].text, "# trip\n\n\u2190 [Start](start.md)\n\n");
    ASSERT_TRUE(window.editor()) << "the new page opens for editing";
    EXPECT_EQ(window.editor()->url(), pageAt(u"/trip.md"_qs));
    ASSERT_TRUE(window.editor()->draftContext());
    EXPECT_EQ(window.editor()->draftContext()->title, u"trip"_qs);
    EXPECT_EQ(window.editor()->draftContext()->parentTitle, u"Start"_qs);
    EXPECT_TRUE(window.editor()->draftContext()->passage.contains(u"We plan"_qs));
    EXPECT_FALSE(window.canDraft()) << "no on-device model on this platform";

    // In the editor the selection is linked, and nothing is published.
    const std::shared_ptr<EditorState> editor = window.editor();
    editor->setSelection(TextSelection::insertionPoint(0));
    window.linkWordsToNewPage(std::nullopt);
    EXPECT_EQ(window.alert(), u"Select a few words first, then press Ctrl+K."_qs);
    // Start and length: the text begins with `# trip`, so offset 2 skips the heading mark and 4
    // covers the word.
    editor->setSelection(TextSelection::range(2, 4));
    EXPECT_TRUE(window.hasWordsSelected());
    window.linkWordsToNewPage(std::nullopt);
    EXPECT_TRUE(editor->text().startsWith(u"# [trip](trip.md)"_qs));
}

TEST(BrowserEditing, WordsLinkedWhileTheLastLinkIsPublishedWaitForIt)
{
    EditingScenario scenario({{"/start.md", "# Start\n\nA trip and a plan.\n"}}, {"/trip.md", "/plan.md"});
    Model& window = *scenario.window;
    // With the gate shut no PUT is answered, so the first link is sure to be still under way when
    // the second is asked for.
    scenario.site.putGate = std::make_shared<AnswerGate>();
    window.linkWordsToNewPage(u"trip"_qs);
    ASSERT_TRUE(window.isPublishing()) << "a leave now waits for the publication";

    // The second link would be made on the text and ETag before the first.
    window.linkWordsToNewPage(u"plan"_qs);
    EXPECT_EQ(window.alert(), u"The page is being published. Link the words again once it is."_qs);
    scenario.site.putGate->open();

    ASSERT_TRUE(waitUntil([&] { return window.url() == pageAt(u"/trip.md"_qs); }));
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_FALSE(window.isPublishing());
    EXPECT_EQ(scenario.site.pages["/start.md"].text, "# Start\n\nA [trip](trip.md) and a plan.\n");
    EXPECT_FALSE(scenario.site.pages.contains("/plan.md"));
    // `/plan.md` could have been created, as its route exists. The second request was turned down
    // before anything was sent, not queued for later.
    EXPECT_EQ(puts(scenario.plainA).size(), 2) << "the page and its new page, nothing refused";
}

namespace {

// Waits until the window records the publication of `text` and shows the page again.
bool publishedAndShown(Model& window, const QByteArray& text)
{
    const QString published = QString::fromUtf8(text);
    // Compares the text and not just the presence of a record, because a test that publishes twice
    // still has the first record while the second publication is on its way.
    return waitUntil([&] { return window.lastPublication() && window.lastPublication()->published == published; })
        && waitForLoad(window);
}

// The mark is shared by every window; a test that sets it forgets it when it ends.
struct ForgetsTheMark {
    // A destructor runs even when a failing ASSERT returns early, so the mark cannot leak into the
    // tests that follow.
    ~ForgetsTheMark() { LinkMark::shared().setTarget(std::nullopt); }
};

// The mark every linking test links to: a passage of the guide.
const QString guidePassage = u"the quiet harbour"_qs;
// Relative to `/start.md`, with the passage as a text fragment whose spaces are written as `%20`.
// The tests that publish from elsewhere or mark a file expect another form.
const QString guideLink = u"notes/guide.md#:~:text=the%20quiet%20harbour"_qs;

// A window on the start page of a writable site, with a passage of its guide marked.
struct MarkedScenario : EditingScenario {
    ForgetsTheMark forgets;
    explicit MarkedScenario(const QByteArray& start)
        : EditingScenario({{"/start.md", start}, {"/notes/guide.md", "# Guide\n\nSail into the quiet harbour.\n"}})
    {
        // The guide has to be the page shown while its passage is marked; going back afterwards
        // leaves the start page ready to be linked from. The line break and extra blanks in the
        // passage are folded, so the mark holds `the quiet harbour`. Nothing is published here, so
        // the start page is still at version 1.
        window->open(pageAt(u"/notes/guide.md"_qs), std::nullopt, Model::Arrival::link);
        EXPECT_TRUE(waitForLoad(*window));
        markPage(*window, u" the quiet\n harbour "_qs);
        window->goBack(1);
        EXPECT_TRUE(waitForLoad(*window));
    }

};

}  // namespace

TEST(PageLinking, WordsLinkedToTheMarkArePublishedInThePagesSource)
{
    struct Case {
        const char* name;
        QByteArray source;
        QString words;
        // The source published, or the alert shown when nothing is.
        std::variant<QByteArray, QString> outcome;
    };
    const QString notFound = u"Couldn't find “harbour lights” as plain text in the page source. Edit the page (Ctrl+E) "
                             "and link it there."_qs;
    // In the comma case `sail,` does not occur in the source, so the words are tried again without
    // the punctuation and `sail` is linked. Brackets inside the words are escaped because they
    // would otherwise be read as part of the link's own syntax. Words that span two lines are
    // turned down with the same message as blank ones.
    const QList<Case> cases{
        {"plain words", "We sail at dawn.\n", u" sail "_qs, "We [sail](" + guideLink.toUtf8() + ") at dawn.\n"},
        {"an existing link re-pointed, its emphasis kept", "See [**bold** words](old.md) here.\n", u"bold words"_qs,
            "See [**bold** words](" + guideLink.toUtf8() + ") here.\n"},
        {"words inside a link's text skipped", "[sail away](x.md) and sail.\n", u"sail"_qs,
            "[sail away](x.md) and [sail](" + guideLink.toUtf8() + ").\n"},
        {"a trailing comma dropped through the core words", "We sail at dawn.\n", u"sail,"_qs,
            "We [sail](" + guideLink.toUtf8() + ") at dawn.\n"},
        {"brackets escaped in the link's text", "Go to a [b] now.\n", u"a [b]"_qs,
            "Go to [a \\[b\\]](" + guideLink.toUtf8() + ") now.\n"},
        {"words not in the source", "We sail at dawn.\n", u"harbour lights"_qs, notFound},
        {"words over two lines", "We sail\nat dawn.\n", u"sail\nat"_qs, u"Select a few words first."_qs},
        {"no words", "We sail at dawn.\n", u" "_qs, u"Select a few words first."_qs},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh scenario per case, so the first PUT recorded belongs to this case and is guarded
        // by `"v1"`.
        MarkedScenario scenario(test.source);
        Model& window = *scenario.window;
        ASSERT_TRUE(LinkMark::shared().target());
        ASSERT_EQ(LinkMark::shared().target()->passage, guidePassage);

        linkToMarked(window, test.words);
        if (const auto* source = std::get_if<QByteArray>(&test.outcome)) {
            ASSERT_TRUE(publishedAndShown(window, *source));
            EXPECT_EQ(scenario.site.pages["/start.md"].text, *source);
            EXPECT_EQ(puts(scenario.plainA)[0].header("If-Match"), "\"v1\"");
            EXPECT_EQ(window.page()->source, QString::fromUtf8(*source)) << "the page is shown again";
            EXPECT_EQ(window.editor(), nullptr) << "the publication's session is not the window's editor";
            ASSERT_TRUE(window.lastPublication()) << "a link published can be undone";
            EXPECT_EQ(window.lastPublication()->previous, QString::fromUtf8(test.source));
            EXPECT_TRUE(LinkMark::shared().target()) << "the mark stays for further links";
        } else {
            EXPECT_EQ(window.alert(), std::get<QString>(test.outcome));
            // Gives queued work a turn, so that a publication started by mistake has a chance to
            // show up before the count is checked.
            QCoreApplication::processEvents();
            EXPECT_TRUE(puts(scenario.plainA).isEmpty());
        }
    }
}

TEST(PageLinking, TheMarkIsWrittenAbsoluteAcrossOriginsAndOnlyToThePagesOwnOrigin)
{
    const ForgetsTheMark forgets;
    EditingScenario scenario({{"/start.md", "We sail at dawn.\n"}, {"/real/start.md", "We sail at dawn.\n"}});
    Model& window = *scenario.window;
    const URL elsewhere = address(u"http://b.test/notes/guide.md#:~:text=harbour"_qs);
    // Sets the mark directly instead of through a page on the other host. Since `b.test` is not
    // the origin of the page being edited, the link has to be written as a full address.
    LinkMark::shared().setTarget(LinkMark::Target{elsewhere, u"Guide"_qs, u"harbour"_qs});

    // A content location on the page's own origin is where the page is written.
    scenario.site.contentLocations.insert("/start.md", "/real/start.md");
    // The window loaded the page before the header was added, so it learns the content location
    // only from a new answer.
    window.reload();
    ASSERT_TRUE(waitForLoad(window));
    ASSERT_EQ(window.page()->contentLocation, pageAt(u"/real/start.md"_qs));
    linkToMarked(window, u"dawn"_qs);
    ASSERT_TRUE(publishedAndShown(window, "We sail at [dawn](http://b.test/notes/guide.md#:~:text=harbour).\n"));
    ASSERT_EQ(puts(scenario.plainA).size(), 1);
    EXPECT_EQ(puts(scenario.plainA)[0].path(), "/real/start.md");

    // One on another origin is never written to. (The publication showed
    // the page where it was written; the start page is opened again.)
    scenario.site.contentLocations.insert("/start.md", "http://b.test/start.md");
    window.open(pageAt(u"/start.md"_qs), std::nullopt, Model::Arrival::link);
    ASSERT_TRUE(waitForLoad(window));
    linkToMarked(window, u"sail"_qs);
    ASSERT_TRUE(publishedAndShown(window, "We [sail](http://b.test/notes/guide.md#:~:text=harbour) at dawn.\n"));
    ASSERT_EQ(puts(scenario.plainA).size(), 2);
    // The first publication went to `/real/start.md`, so `/start.md` still holds its first text at
    // version 1 and `sail` can be linked in it. The other server must see no PUT, even though the
    // header names it.
    EXPECT_EQ(puts(scenario.plainA)[1].path(), "/start.md");
    EXPECT_TRUE(puts(scenario.plainB).isEmpty());
    EXPECT_EQ(scenario.site.pages["/start.md"].text, "We [sail](http://b.test/notes/guide.md#:~:text=harbour) at dawn.\n");
}

TEST(PageLinking, AFailedPublicationIsToldInTheWindowAndChangesNothing)
{
    MarkedScenario scenario("We sail at dawn.\n");
    Model& window = *scenario.window;
    // Refuses the PUT whatever its headers say, so the `"v1"` sent by the window does not matter
    // yet.
    scenario.site.refusal = 403;
    linkToMarked(window, u"sail"_qs);
    ASSERT_TRUE(waitUntil([&] { return window.alert().has_value(); }));
    EXPECT_EQ(window.alert(), u"You are not allowed to edit this page."_qs);
    EXPECT_EQ(puts(scenario.plainA).size(), 1);
    EXPECT_EQ(scenario.site.pages["/start.md"].text, "We sail at dawn.\n");
    EXPECT_EQ(window.page()->source, u"We sail at dawn.\n"_qs);
    EXPECT_FALSE(window.lastPublication());
    EXPECT_EQ(window.editor(), nullptr);

    // Someone else changed the page since it was shown: nothing of theirs is overwritten.
    scenario.site.refusal.reset();
    window.setAlert(std::nullopt);
    // With the fixed refusal lifted, the site's conditions decide again. The page moves to version
    // 2 while the window, not reloaded, still publishes with `"v1"`. Clearing the alert first
    // keeps the wait below from ending on the old message.
    scenario.site.change("/start.md", "We sail at noon.\n");
    linkToMarked(window, u"sail"_qs);
    ASSERT_TRUE(waitUntil([&] { return window.alert().has_value(); }));
    EXPECT_EQ(window.alert(), u"The page was changed by someone else (or already exists). Reload before publishing."_qs);
    EXPECT_EQ(scenario.site.pages["/start.md"].text, "We sail at noon.\n");
}

TEST(PageLinking, WithTheEditorOpenItsSelectionIsLinkedAndNothingIsPublished)
{
    MarkedScenario scenario("We sail at dawn.\n");
    Model& window = *scenario.window;
    const std::shared_ptr<EditorState> editor = scenario.editAndType(u"We sail [at] dawn.\n"_qs);
    ASSERT_TRUE(editor);
    editor->setSelection(TextSelection::insertionPoint(3));
    // While an editor is open the words passed in do not count: only its selection does, and a
    // bare insertion point selects nothing.
    linkToMarked(window, u"sail"_qs);
    EXPECT_EQ(window.alert(), u"Select a few words first."_qs);
    EXPECT_EQ(editor->text(), u"We sail [at] dawn.\n"_qs);

    // Nine characters from offset 3 of `We sail [at] dawn.` cover `sail [at]`, whose brackets come
    // out escaped in the link's text.
    editor->setSelection(TextSelection::range(3, 9));
    linkToMarked(window, std::nullopt);
    EXPECT_EQ(editor->text(), u"We [sail \\[at\\]]("_qs + guideLink + u") dawn.\n"_qs);
    // The insertion point ends up right behind the closing parenthesis, so typing goes on after
    // the link and not inside it.
    EXPECT_EQ(editor->selection(), TextSelection::insertionPoint(int(editor->text().indexOf(u" dawn"_qs))));
    EXPECT_TRUE(scenario.drafts->draftFor(editor->url())) << "the change is kept as a draft";

    // Removing a link waits for the editor to close.
    unlinkMarked(window, pageAt(u"/x.md"_qs), u"sail"_qs);
    QCoreApplication::processEvents();
    EXPECT_TRUE(puts(scenario.plainA).isEmpty());
    EXPECT_EQ(window.editor(), editor);
}

TEST(PageLinking, RemovingALinkKeepsItsWordsAndNeverTouchesAPicture)
{
    EditingScenario scenario({{"/start.md", "![old words](pic.png) and [*old* words](pic.png) and [old words](x.md).\n"}});
    Model& window = *scenario.window;
    unlinkMarked(window, pageAt(u"/missing.md"_qs), u"old words"_qs);
    EXPECT_EQ(window.alert(),
        u"Couldn't find this link in the page source. Edit the page (Ctrl+E) to remove it there."_qs);

    // Address and words must both match. The picture has both but is not a link and is skipped;
    // the last link has the words but leads to `x.md`. The middle one matches although its source
    // reads `*old* words`, since the words are compared without their emphasis marks, which stay
    // in the page.
    unlinkMarked(window, pageAt(u"/pic.png"_qs), u" old words\n"_qs);
    const QByteArray unlinked = "![old words](pic.png) and *old* words and [old words](x.md).\n";
    ASSERT_TRUE(publishedAndShown(window, unlinked));
    EXPECT_EQ(scenario.site.pages["/start.md"].text, unlinked);
}

TEST(PageLinking, AMarkedFileIsLinkedOnlyFromAFile)
{
    const ForgetsTheMark forgets;
    EditingScenario scenario({{"/start.md", "We sail at dawn.\n"}});
    Model& window = *scenario.window;
    const QString path = scenario.folder.write(u"notes.md"_qs, "# Notes\n\nWe sail at dawn.\n");
    const URL file = *urlFromQUrl(QUrl::fromLocalFile(path));
    const URL guide = *urlFromQUrl(QUrl::fromLocalFile(scenario.folder.write(u"guide.md"_qs, "# Guide\n")));
    // No passage is given, so the link written below is the bare file name without a fragment.
    LinkMark::shared().setTarget(LinkMark::Target{guide, u"Guide"_qs, std::nullopt});

    linkToMarked(window, u"sail"_qs);
    EXPECT_EQ(window.alert(), u"A web page can't link to a file on this computer."_qs);
    QCoreApplication::processEvents();
    EXPECT_TRUE(puts(scenario.plainA).isEmpty());

    // The same mark works once the window shows a file. Both files lie in the scenario's folder,
    // so the link is just `guide.md`.
    window.open(file, std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    ASSERT_EQ(window.access().kind, Kind::granted);
    linkToMarked(window, u"sail"_qs);
    ASSERT_TRUE(publishedAndShown(window, "# Notes\n\nWe [sail](guide.md) at dawn.\n"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "# Notes\n\nWe [sail](guide.md) at dawn.\n") << "relative between files";
}

TEST(BrowserEditing, UndoThenRedoAPublication)
{
    EditingScenario scenario({{"/start.md", "# Start\n"}});
    Model& window = *scenario.window;
    ASSERT_TRUE(scenario.publishAndReload(scenario.editAndType(typed)));
    // Copied before undoing, since the undo clears the window's record. The copy is later compared
    // with the undone store and with the record that the redo brings back.
    const Publication publication = *window.lastPublication();

    ASSERT_TRUE(runTask(window.undoPublish()));
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(scenario.site.pages["/start.md"].text, "# Start\n");
    // The publication left the page at version 2, and the undo writes over exactly that version.
    // The site then stands at 3, and at 4 after the redo.
    EXPECT_EQ(puts(scenario.plainA).last().header("If-Match"), "\"v2\"") << "guarded by the page just read";
    EXPECT_FALSE(window.lastPublication());
    EXPECT_FALSE(window.canUndoPublish());
    EXPECT_TRUE(window.canRedoPublish());
    EXPECT_EQ(window.page()->source, u"# Start\n"_qs) << "the window shows the page again";
    EXPECT_EQ(scenario.undone.undonePublication(publication.url), publication);

    ASSERT_TRUE(runTask(window.redoPublish()));
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(scenario.site.pages["/start.md"].text, typed.toUtf8());
    EXPECT_EQ(window.lastPublication(), publication) << "the same record, with its date";
    EXPECT_TRUE(window.canUndoPublish());
    EXPECT_FALSE(window.canRedoPublish());
    EXPECT_TRUE(scenario.undone.entries().isEmpty());

    // Someone else changed the page: nothing is written, nothing is kept.
    scenario.site.change("/start.md", "# Start\n\nTheirs.\n");
    // Counted after the other change, so equality below means that the refused undo did not even
    // try a PUT. The publication is also dropped from the window and not kept as undone, because
    // it can no longer be put back in place.
    const qsizetype written = puts(scenario.plainA).size();
    ASSERT_TRUE(runTask(window.undoPublish()));
    EXPECT_EQ(window.alert(), u"The page changed since. Nothing was replaced, so no one's work is lost."_qs);
    EXPECT_EQ(puts(scenario.plainA).size(), written);
    EXPECT_FALSE(window.lastPublication());
    EXPECT_TRUE(scenario.undone.entries().isEmpty());
}

TEST(BrowserEditing, ARedoThatCannotBeDoneHandsTheVersionOver)
{
    EditingScenario scenario({{"/start.md", "# Start\n"}});
    Model& window = *scenario.window;
    ASSERT_TRUE(scenario.publishAndReload(scenario.editAndType(typed)));
    ASSERT_TRUE(runTask(window.undoPublish()));
    ASSERT_TRUE(waitForLoad(window));
    scenario.site.change("/start.md", "# Start\n\nTheirs.\n");

    ASSERT_TRUE(runTask(window.redoPublish()));
    // The redo finds a page that is not the one the undo left, so the typed text is offered in a
    // window instead of being written over the other change.
    ASSERT_TRUE(window.keptVersionToShow());
    EXPECT_EQ(window.keptVersionToShow()->source, typed);
    EXPECT_EQ(window.keptVersionToShow()->contentType, u"text/markdown"_qs);
    // The size is counted in UTF-8 bytes, not in QString units. There is no ETag, as this text is
    // not a version the server is serving.
    EXPECT_EQ(window.keptVersionToShow()->byteCount, typed.toUtf8().size());
    EXPECT_FALSE(window.keptVersionToShow()->etag);
    EXPECT_FALSE(scenario.undone.entries().isEmpty()) << "kept until the window has shown it";
    // The store lets go of the text only on this call. Removing it earlier could lose the only
    // copy if the window never got to show it.
    window.forgetKeptVersion();
    EXPECT_FALSE(window.keptVersionToShow());
    EXPECT_TRUE(scenario.undone.entries().isEmpty());
    EXPECT_EQ(scenario.site.pages["/start.md"].text, "# Start\n\nTheirs.\n");
}

TEST(BrowserEditing, EveryWayOfLeavingAsksFirst)
{
    struct Route {
        const char* name;
        std::function<void(Model&)> leave;
        // Where the window is once the leave has run.
        QString path;
    };
    const QList<Route> routes{
        {"a link", [](Model& w) { w.open(pageAt(u"/b.md"_qs), std::nullopt, Model::Arrival::link); }, u"/b.md"_qs},
        {"back", [](Model& w) { w.goBack(1); }, u"/b.md"_qs},
        {"forward", [](Model& w) { w.goForward(1); }, u"/c.md"_qs},
        {"reload", [](Model& w) { w.reload(); }, u"/start.md"_qs},
        {"cancel", [](Model& w) { w.cancelEdit(); }, u"/start.md"_qs},
        {"sign out", [](Model& w) { w.signOut(); }, u"/start.md"_qs},
        {"another new page", [](Model& w) { w.createPage(u"other"_qs, false); }, u"/start.md"_qs},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        EditingScenario scenario({{"/start.md", "# Start\n"}, {"/b.md", "# B\n"}, {"/c.md", "# C\n"}});
        Model& window = *scenario.window;
        // Back is b.md, forward is c.md.
        for (const QString& path : {u"/b.md"_qs, u"/start.md"_qs, u"/c.md"_qs}) {
            // After visiting `b`, `start` and `c`, one step back shows the start page with `b`
            // behind it and `c` ahead, so the back and forward routes have somewhere to go.
            window.open(pageAt(path), std::nullopt, Model::Arrival::link);
            ASSERT_TRUE(waitForLoad(window));
        }
        window.goBack(1);
        ASSERT_TRUE(waitForLoad(window));
        ASSERT_EQ(window.url(), pageAt(u"/start.md"_qs));
        const std::shared_ptr<EditorState> editor = scenario.editAndType(typed);
        ASSERT_TRUE(editor);
        // Compared after the leave is asked for: an unchanged count shows that the window held the
        // leave back and did not begin to navigate behind the question.
        const int navigations = window.navigations();

        route.leave(window);
        EXPECT_TRUE(window.pendingLeave()) << "the window asks";
        EXPECT_EQ(window.editor(), editor);
        EXPECT_EQ(window.navigations(), navigations);
        EXPECT_EQ(editor->text(), typed);

        window.discardAndLeave();
        ASSERT_TRUE(waitForLoad(window));
        // Not compared with null, because leaving for another new page opens an editor of its own.
        // That route also stays on `/start.md`, since a new page has no address in the window
        // until it is published.
        EXPECT_NE(window.editor(), editor);
        EXPECT_EQ(window.url().path, route.path);
        EXPECT_FALSE(scenario.drafts->draftFor(pageAt(u"/start.md"_qs))) << "a discarded text leaves no draft";
    }
}

TEST(BrowserEditing, ALeaveDuringAPublicationWaitsForItsResult)
{
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "published" : "refused");
        EditingScenario scenario({{"/start.md", "# Start\n"}, {"/b.md", "# B\n"}});
        Model& window = *scenario.window;
        scenario.site.putGate = std::make_shared<AnswerGate>();
        if (!succeeds)
            scenario.site.refusal = 403;
        const std::shared_ptr<EditorState> editor = scenario.editAndType(typed);
        // The task is not waited for, as it cannot end while the gate is shut. The wait below
        // makes sure that the session is saving before the test tries to leave.
        window.publish(editor);
        ASSERT_TRUE(waitUntil([&] { return editor->isSaving(); }));
        EXPECT_TRUE(window.isPublishing());
        window.open(pageAt(u"/b.md"_qs), std::nullopt, Model::Arrival::link);
        // No question yet: the outcome decides. If the publication goes through, the leave is
        // carried out without asking; if it is refused, there are unpublished changes again and
        // the window asks then.
        EXPECT_FALSE(window.pendingLeave());
        EXPECT_EQ(window.editor(), editor) << "the text stays while it is sent";
        window.publish(editor);
        scenario.site.putGate->open();
        // This wait covers both outcomes, since saving ends on success and on refusal alike. The
        // single PUT then shows that the second publish() was neither sent nor queued.
        ASSERT_TRUE(waitUntil([&] { return !editor->isSaving(); }));
        EXPECT_EQ(puts(scenario.plainA).size(), 1) << "a second publish of the session is ignored";
        if (succeeds) {
            ASSERT_TRUE(waitUntil([&] { return window.url() == pageAt(u"/b.md"_qs); }));
            EXPECT_EQ(window.editor(), nullptr);
        } else {
            EXPECT_EQ(window.alert(), u"You are not allowed to edit this page."_qs);
            EXPECT_TRUE(window.pendingLeave()) << "now the window asks";
            EXPECT_EQ(window.editor(), editor);
            EXPECT_EQ(editor->text(), typed);
        }
        ASSERT_TRUE(waitForLoad(window));
    }
}

TEST(BrowserEditing, ALocalFileIsEditedAndItsVersionsPutBack)
{
    EditingScenario scenario({{"/start.md", "# Start\n"}});
    Model& window = *scenario.window;
    const QString path = scenario.folder.write(u"notes.md"_qs, "# Notes\n");
    const URL file = *urlFromQUrl(QUrl::fromLocalFile(path));
    window.open(file, std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    ASSERT_EQ(window.access().kind, Kind::granted);
    EXPECT_EQ(window.access().user, std::nullopt);
    ASSERT_TRUE(scenario.publishAndReload(scenario.editAndType(u"# Notes\n\nMore.\n"_qs)));
    EXPECT_EQ(window.page()->source, u"# Notes\n\nMore.\n"_qs);
    ASSERT_TRUE(window.lastPublication());

    const QList<FileVersion> versions = window.fileVersions();
    // Publishing a file keeps the content it replaces, so the one version listed here is `#
    // Notes`, the text before the edit.
    ASSERT_EQ(versions.size(), 1);
    window.setIsShowingVersions(true);
    // Written behind the window's back, so the page shown no longer matches the disk. Restoring
    // must fail here and the list of versions stay open; after the reload below the same version
    // is put back.
    scenario.folder.write(u"notes.md"_qs, "# Notes\n\nChanged on disk.\n");
    window.restoreVersion(versions.first());
    ASSERT_TRUE(waitUntil([&] { return window.alert().has_value(); }));
    EXPECT_TRUE(window.isShowingVersions()) << "a file changed since it was shown is not overwritten";
    window.setAlert(std::nullopt);

    window.reload();
    ASSERT_TRUE(waitForLoad(window));
    window.restoreVersion(versions.first());
    // A closed list is the sign of success, as restoreVersion() itself gives nothing to wait on.
    ASSERT_TRUE(waitUntil([&] { return !window.isShowingVersions(); }));
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.page()->source, u"# Notes\n"_qs);
}

// The child's half of the crash test: it edits, types, waits for the draft
// to be written and then waits to be killed. Run only by the test below.
TEST(DISABLED_DraftRecoveryChild, TypesAndWaitsToBeKilled)
{
    const QString draftsFile = qEnvironmentVariable("VERRIN_TEST_DRAFTS");
    ASSERT_FALSE(draftsFile.isEmpty());
    EditingScenario scenario({{"/start.md", "# Start\n"}}, {}, draftsFile);
    ASSERT_TRUE(scenario.editAndType(typed));
    // The draft may reach the disk some time after the typing. Reporting before the file exists
    // would let the parent kill this process too early.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(draftsFile); }));
    std::fputs("typed\n", stdout);
    // Output to a pipe is buffered, and this process never exits normally to flush it. Without
    // this call the parent would wait for a word that stays in the buffer.
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(1s);
}

TEST(DraftRecovery, TextTypedBeforeACrashComesBackWhenThePageIsEditedAgain)
{
    TempFolder folder;
    const QString draftsFile = folder.file(u"drafts.json"_qs);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"VERRIN_TEST_DRAFTS"_qs, draftsFile);
    child.setProcessEnvironment(environment);
    // Starts this same test program again, limited to the child test. Both arguments are needed,
    // since gtest skips names that begin with `DISABLED_` even when the filter selects them.
    child.start(QCoreApplication::applicationFilePath(),
        {u"--gtest_also_run_disabled_tests"_qs, u"--gtest_filter=DISABLED_DraftRecoveryChild.*"_qs});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return child.readAllStandardOutput().contains("typed"); }))
        << child.readAllStandardError().toStdString();
    // A kill gives the child no chance to run destructors or save on exit, so what comes back can
    // only be what was already on disk.
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // A new site and window on the drafts file left by the child. The page has the same address
    // and again starts at version 1, so the draft is found and its publication passes the
    // `If-Match` check.
    EditingScenario scenario({{"/start.md", "# Start\n"}}, {}, draftsFile);
    Model& window = *scenario.window;
    window.edit();
    ASSERT_TRUE(window.editor());
    EXPECT_EQ(window.editor()->text(), typed);
    // The draft restores the text but not the base: the page's own source remains the original,
    // which is why the editor counts as changed.
    EXPECT_EQ(window.editor()->original(), u"# Start\n"_qs);
    EXPECT_EQ(window.notice(), u"Your unpublished changes are back."_qs);
    EXPECT_TRUE(window.hasUnpublishedChanges());
    ASSERT_TRUE(scenario.publishAndReload(window.editor()));
    EXPECT_EQ(scenario.site.pages["/start.md"].text, typed.toUtf8());
    EXPECT_FALSE(scenario.drafts->draftFor(pageAt(u"/start.md"_qs)));
}

namespace {

// Sign-in discovery whose answers come after the delays given, one per
// question, on the rig's clock.
class SlowDiscovery final : public SignInService {
public:
    explicit SlowDiscovery(ManualClock& clock) : m_clock(clock) {}
    // Taken in the order in which the questions are asked, each with its delay and whether sign-in
    // is offered. The list must hold an entry for every question, since takeFirst() needs a list
    // that is not empty.
    QList<std::pair<std::chrono::seconds, bool>> answers;

    Session session(const QString&) const override { return SignedOut{}; }
    int sessionChanges() const override { return 0; }
    QCoro::Task<std::optional<QString>> validToken(QString, bool) override { co_return std::nullopt; }
    void signOut(const QString&) override {}
    std::optional<QString> userName(const QString&) const override { return std::nullopt; }
    QCoro::Task<bool> offersSignIn(QString, std::optional<URL>) override
    {
        // The entry is taken before the first suspension, so it belongs to this question however
        // the waiting ones overlap. Taken after the sleep, entries would go to whichever question
        // woke first.
        const auto [delay, offered] = answers.takeFirst();
        co_await m_clock.sleep(delay);
        co_return offered;
    }

private:
    ManualClock& m_clock;
};

}  // namespace

TEST(BrowserEditing, AnOlderAccessAnswerGivesWayToTheNewerOne)
{
    BrowserRig rig;
    Answer readOnly = textAnswer("# Read only\n");
    // Keeps the reload from being answered out of a cache, so the second load asks the server
    // again.
    readOnly.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
    rig.plainA.setRoutes({route("/start.md", readOnly)});
    SlowDiscovery discovery(rig.clock);
    // The first question is answered first, but the second is the newer one.
    discovery.answers = {{1s, true}, {2s, false}};
    BrowserServices services = rig.services();
    // Replaces the rig's own sign-in service before the window is made. The discovery object is
    // declared ahead of the window, so it is still alive while the window is torn down.
    services.signIn = &discovery;
    Model window(pageAt(u"/start.md"_qs), Model::Defer::everything, services);
    window.start(std::nullopt);
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.access().kind, Kind::checking);
    window.reload();
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.access().kind, Kind::checking);
    rig.clock.advance(1s);
    EXPECT_EQ(window.access().kind, Kind::checking) << "the older answer is dropped";
    rig.clock.advance(1s);
    EXPECT_EQ(window.access().kind, Kind::none);
}
