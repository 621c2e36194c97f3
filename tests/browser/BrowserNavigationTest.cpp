#include "Verrin/browser/BrowserModel.h"
#include "Verrin/editing/LocalPages.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "markdown/MarkdownParser.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

using Model = BrowserModel;
using Phase = BrowserModel::Phase;
using Suggestion = AddressCompleter::Suggestion;

// A Markdown page that no cache keeps, so that every load asks the server.
Route page(QByteArray path, QByteArray body, std::chrono::milliseconds delay = 0ms, int status = 200)
{
    Answer answer = textAnswer(std::move(body));
    answer.status = status;
    answer.delay = delay;
    answer.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
    return Route{"GET", std::move(path), std::nullopt, std::move(answer), {}};
}

int requestsFor(const LoopbackServer& server, const QByteArray& path)
{
    int count = 0;
    for (const HttpRequest& request : server.requests())
        count += request.path() == path ? 1 : 0;
    return count;
}

QList<URL> urls(const QList<Model::HistoryEntry>& entries)
{
    QList<URL> list;
    for (const Model::HistoryEntry& entry : entries)
        list.append(entry.url);
    return list;
}

struct Scenario : BrowserRig {
    std::unique_ptr<Model> window;

    explicit Scenario(QList<Route> routes)
    {
        routes.append(page("/start.md", "# Start"));
        plainA.setRoutes(std::move(routes));
        window = model(u"http://a.test/start.md"_qs);
        EXPECT_TRUE(waitForLoad(*window));
        EXPECT_EQ(window->phase(), Phase::loaded());
    }

    void openAndWait(const QString& path)
    {
        window->open(pageAt(path), std::nullopt, Model::Arrival::chosen);
        EXPECT_TRUE(waitForLoad(*window));
    }
};

}  // namespace

TEST(BrowserNavigation, BackAndForwardListsThroughOpens)
{
    Scenario scenario({page("/b.md", "# B"), page("/c.md", "# C")});
    Model& window = *scenario.window;
    scenario.host.offset = 40;
    scenario.openAndWait(u"/b.md"_qs);
    scenario.host.offset = std::nullopt;
    scenario.openAndWait(u"/c.md"_qs);
    EXPECT_EQ(urls(window.backStack()), (QList<URL>{pageAt(u"/start.md"_qs), pageAt(u"/b.md"_qs)}));
    EXPECT_EQ(window.backStack().at(0).offset, 40);
    EXPECT_EQ(window.backStack().at(0).title, u"Start"_qs);
    EXPECT_TRUE(window.forwardStack().isEmpty());
    const int requests = int(scenario.plainA.requests().size());

    window.goBack(3);
    EXPECT_EQ(window.url(), pageAt(u"/c.md"_qs)) << "more steps than entries do nothing";

    window.goBack(2);
    EXPECT_EQ(window.url(), pageAt(u"/start.md"_qs));
    EXPECT_EQ(window.phase(), Phase::loaded()) << "a kept page shows at once";
    EXPECT_EQ(window.document().title(), u"Start"_qs);
    EXPECT_EQ(window.parseTime(), Model::Duration::zero());
    EXPECT_EQ(window.restoreOffset(), 40);
    EXPECT_TRUE(window.backStack().isEmpty());
    EXPECT_EQ(urls(window.forwardStack()), (QList<URL>{pageAt(u"/c.md"_qs), pageAt(u"/b.md"_qs)}));

    window.goForward(1);
    EXPECT_EQ(window.url(), pageAt(u"/b.md"_qs));
    EXPECT_EQ(urls(window.backStack()), QList<URL>{pageAt(u"/start.md"_qs)});
    EXPECT_EQ(urls(window.forwardStack()), QList<URL>{pageAt(u"/c.md"_qs)});
    EXPECT_EQ(scenario.plainA.requests().size(), requests) << "kept pages need no request";

    // A new page from the middle of the lists empties the forward list.
    scenario.openAndWait(u"/c.md"_qs);
    EXPECT_EQ(urls(window.backStack()), (QList<URL>{pageAt(u"/start.md"_qs), pageAt(u"/b.md"_qs)}));
    EXPECT_TRUE(window.forwardStack().isEmpty());
}

TEST(BrowserNavigation, HeldClickTakesEffectOnce)
{
    Scenario scenario({page("/slow.md", "# Slow", 300ms), page("/fast.md", "# Fast")});
    Model& window = *scenario.window;
    QSignalSpy backStackChanges(&window, &Model::backStackChanged);

    window.open(pageAt(u"/slow.md"_qs), std::nullopt, Model::Arrival::chosen);
    EXPECT_EQ(window.url(), pageAt(u"/start.md"_qs)) << "the click is held";
    EXPECT_EQ(window.phase(), Phase::loaded());
    scenario.clock.advance(Model::clickHold);
    EXPECT_EQ(window.url(), pageAt(u"/slow.md"_qs));
    EXPECT_EQ(window.addressText(), u"http://a.test/slow.md"_qs);
    EXPECT_EQ(window.phase(), Phase::loading());
    EXPECT_EQ(backStackChanges.size(), 1);
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.document().title(), u"Slow"_qs);
    EXPECT_EQ(backStackChanges.size(), 1) << "the arriving page finds the click taken";

    // A page that arrives within the hold commits with its arrival; the
    // hold ending later finds nothing to do.
    QSignalSpy phases(&window, &Model::phaseChanged);
    window.open(pageAt(u"/fast.md"_qs), std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.document().title(), u"Fast"_qs);
    scenario.clock.advance(Model::clickHold);
    EXPECT_EQ(backStackChanges.size(), 2);
    EXPECT_EQ(urls(window.backStack()), (QList<URL>{pageAt(u"/start.md"_qs), pageAt(u"/slow.md"_qs)}));
    EXPECT_EQ(window.phase(), Phase::loaded());
}

TEST(BrowserNavigation, CancelledLoadAppliesNothing)
{
    Scenario scenario({page("/slow.md", "# Slow", 300ms), page("/fast.md", "# Fast")});
    Model& window = *scenario.window;

    window.open(pageAt(u"/slow.md"_qs), std::nullopt, Model::Arrival::chosen);
    scenario.clock.advance(Model::clickHold);
    window.stopLoading();
    EXPECT_EQ(window.url(), pageAt(u"/start.md"_qs));
    EXPECT_EQ(window.addressText(), u"http://a.test/start.md"_qs);
    EXPECT_EQ(window.phase(), Phase::loaded());
    EXPECT_FALSE(window.isLoadPending());

    window.open(pageAt(u"/slow.md"_qs), std::nullopt, Model::Arrival::chosen);
    scenario.clock.advance(Model::clickHold);
    scenario.openAndWait(u"/fast.md"_qs);
    const int shownDocument = window.documentID();
    // The slow answers come due however slow the machine (sent, or passed
    // over where their load went with the connection) before the window is
    // looked at again.
    ASSERT_TRUE(waitUntil([&] { return scenario.plainA.answeredRequests() == scenario.plainA.requests().size(); }));
    letTimePass(100ms);
    EXPECT_EQ(window.url(), pageAt(u"/fast.md"_qs));
    EXPECT_EQ(window.document().title(), u"Fast"_qs);
    EXPECT_EQ(window.documentID(), shownDocument);
    for (const Model::KeptPage& kept : window.keptPages())
        EXPECT_NE(kept.page.url, pageAt(u"/slow.md"_qs));
}

TEST(BrowserNavigation, PressedLinkIsFetchedOnceForItsClick)
{
    Scenario scenario({page("/b.md", "# B"), page("/c.md", "# C")});
    Model& window = *scenario.window;
    window.prepareFetch(pageAt(u"/b.md"_qs));
    window.prepareFetch(pageAt(u"/b.md"_qs));
    ASSERT_TRUE(waitUntil([&] { return requestsFor(scenario.plainA, "/b.md") == 1; }));
    scenario.openAndWait(u"/b.md"_qs);
    EXPECT_EQ(window.document().title(), u"B"_qs);
    EXPECT_EQ(requestsFor(scenario.plainA, "/b.md"), 1);

    window.prepareFetch(pageAt(u"/c.md"_qs));
    ASSERT_TRUE(waitUntil([&] { return requestsFor(scenario.plainA, "/c.md") == 1; }));
    scenario.clock.advance(Model::preparedLifetime);
    scenario.openAndWait(u"/c.md"_qs);
    EXPECT_EQ(requestsFor(scenario.plainA, "/c.md"), 2) << "a press too long ago is not reused";

    scenario.signIn.sessions.insert(u"http://a.test"_qs, SignInService::Token{u"t"_qs});
    window.prepareFetch(pageAt(u"/b.md"_qs));
    letTimePass(100ms);
    EXPECT_EQ(requestsFor(scenario.plainA, "/b.md"), 1) << "no press fetch where the user is signed in";
}

TEST(BrowserNavigation, KeepsAtMostTenPages)
{
    QList<Route> routes;
    for (int number = 0; number < 12; ++number)
        routes.append(page("/p" + QByteArray::number(number) + ".md", "# Page " + QByteArray::number(number)));
    routes.append(page("/missing.md", "# Not here yet", 0ms, 404));
    Scenario scenario(routes);
    Model& window = *scenario.window;
    for (int number = 0; number < 12; ++number)
        scenario.openAndWait(u"/p%1.md"_qs.arg(number));
    ASSERT_EQ(window.keptPages().size(), Model::maxKeptPages);
    EXPECT_EQ(window.keptPages().first().page.url, pageAt(u"/p2.md"_qs));
    EXPECT_EQ(window.keptPages().last().page.url, pageAt(u"/p11.md"_qs));

    scenario.openAndWait(u"/p5.md"_qs);
    ASSERT_EQ(window.keptPages().size(), Model::maxKeptPages);
    EXPECT_EQ(window.keptPages().last().page.url, pageAt(u"/p5.md"_qs));
    EXPECT_EQ(std::count_if(window.keptPages().begin(), window.keptPages().end(),
                  [](const Model::KeptPage& kept) { return kept.page.url == pageAt(u"/p5.md"_qs); }),
        1);

    scenario.openAndWait(u"/missing.md"_qs);
    EXPECT_EQ(window.phase(), Phase::loaded()) << "a page that does not exist yet";
    EXPECT_EQ(window.document().title(), u"Not here yet"_qs);
    EXPECT_NE(window.keptPages().last().page.url, pageAt(u"/missing.md"_qs));
}

TEST(BrowserNavigation, FailurePage)
{
    Answer broken = textAnswer("<p>broken</p>", "text/html");
    broken.status = 500;
    Scenario scenario({Route{"GET", "/broken", std::nullopt, broken, {}}, page("/error.md", "# Oops", 0ms, 500)});
    Model& window = *scenario.window;

    scenario.openAndWait(u"/broken"_qs);
    const QString description = LoadError::http(500, pageAt(u"/broken"_qs)).localizedDescription();
    EXPECT_EQ(window.phase(), Phase::failed(description));
    EXPECT_EQ(window.page(), std::nullopt);
    EXPECT_EQ(window.document().title(), u"Page unavailable"_qs);
    EXPECT_EQ(window.document(),
        MarkdownParser::parse(u"# Page unavailable\n\n"_qs + description + u"\n\n`http://a.test/broken`\n"_qs,
            MarkdownParser::Macros::keep));
    EXPECT_EQ(window.url(), pageAt(u"/broken"_qs));
    EXPECT_EQ(window.addressText(), u"http://a.test/broken"_qs);
    EXPECT_EQ(urls(window.backStack()), QList<URL>{pageAt(u"/start.md"_qs)});
    EXPECT_EQ(window.access(), Model::EditAccess{});

    scenario.openAndWait(u"/error.md"_qs);
    EXPECT_EQ(window.phase(), Phase::failed(u"HTTP 500"_qs));
    EXPECT_EQ(window.document().title(), u"Oops"_qs);
    ASSERT_TRUE(window.page());
    EXPECT_EQ(window.page()->status, 500);
}

TEST(BrowserNavigation, SmallLocalPagesAreReadAtOnce)
{
    Scenario scenario({});
    Model& window = *scenario.window;
    const QByteArray heading = "# Local\n\n";
    const QString quick = scenario.folder.write(u"quick.md"_qs,
        heading + QByteArray(Model::quickLocalPageBytes - heading.size(), 'a'));
    const QString large = scenario.folder.write(u"large.md"_qs,
        heading + QByteArray(Model::quickLocalPageBytes + 1 - heading.size(), 'a'));

    const URL quickAddress = *urlFromQUrl(QUrl::fromLocalFile(quick));
    window.open(quickAddress, std::nullopt, Model::Arrival::chosen);
    EXPECT_EQ(window.url(), quickAddress);
    EXPECT_EQ(window.phase(), Phase::loaded());
    EXPECT_FALSE(window.isLoadPending());
    EXPECT_EQ(window.document().title(), u"Local"_qs);
    ASSERT_TRUE(window.page());
    EXPECT_EQ(window.page()->byteCount, Model::quickLocalPageBytes);

    const URL largeAddress = *urlFromQUrl(QUrl::fromLocalFile(large));
    window.open(largeAddress, std::nullopt, Model::Arrival::chosen);
    EXPECT_TRUE(window.isLoadPending()) << "a larger file is fetched";
    EXPECT_EQ(window.url(), quickAddress);
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.url(), largeAddress);
    EXPECT_EQ(window.page()->byteCount, Model::quickLocalPageBytes + 1);
    EXPECT_EQ(window.document().title(), u"Local"_qs);
}

TEST(BrowserNavigation, ALocalPageIsReadAgainWhenItsFileChanged)
{
    Scenario scenario({});
    Model& window = *scenario.window;
    const QString path = scenario.folder.write(u"notes.md"_qs, "# Before\n");
    const URL address = *urlFromQUrl(QUrl::fromLocalFile(path));
    window.open(address, std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    const int shown = window.documentID();
    window.checkLocalFile();
    EXPECT_EQ(window.documentID(), shown) << "an unchanged file is not read again";

    scenario.folder.write(u"notes.md"_qs, "# After, longer\n");
    // While the page is edited its text stays: the save will find the change.
    window.setEditor(testEditor(address));
    window.checkLocalFile();
    EXPECT_FALSE(window.isLoadPending());
    EXPECT_EQ(window.document().title(), u"Before"_qs);
    window.setEditor(nullptr);

    scenario.host.offset = 3;
    window.checkLocalFile();
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.document().title(), u"After, longer"_qs);
    EXPECT_EQ(window.url(), address);
    EXPECT_EQ(window.restoreOffset(), 3) << "the reader stays where they were";
    EXPECT_EQ(window.page()->etag, localETag(address));
}

TEST(BrowserNavigation, AFolderIsShownAsTheListOfItsPages)
{
    Scenario scenario({});
    Model& window = *scenario.window;
    scenario.folder.write(u"plan.md"_qs, "# The plan\n");
    const URL folder = *urlFromQUrl(QUrl::fromLocalFile(scenario.folder.path()));
    window.open(folder, std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_TRUE(window.url().path.endsWith(u'/'));
    EXPECT_TRUE(window.page()->source.contains(u"- [The plan](plan.md) · `plan.md`\n"_qs)) << window.page()->source.toStdString();
}

TEST(BrowserNavigation, LeavingWithUnpublishedChanges)
{
    Scenario scenario({page("/b.md", "# B")});
    Model& window = *scenario.window;
    auto editor = testEditor(pageAt(u"/start.md"_qs), u"# Start"_qs, u"# Start, changed"_qs);
    window.setEditor(editor);
    ASSERT_TRUE(window.hasUnpublishedChanges());

    window.open(pageAt(u"/b.md"_qs), std::nullopt, Model::Arrival::link);
    ASSERT_TRUE(window.pendingLeave());
    EXPECT_FALSE(window.isLoadPending());

    scenario.editing.publishError = u"You are not allowed to edit this page."_qs;
    window.publishAndLeave();
    EXPECT_FALSE(window.pendingLeave());
    ASSERT_TRUE(waitUntil([&] { return scenario.editing.publications == 1; }));
    EXPECT_EQ(window.editor(), editor) << "the editor stays";
    EXPECT_EQ(editor->text(), u"# Start, changed"_qs);
    EXPECT_EQ(window.alert(), u"You are not allowed to edit this page."_qs);
    letTimePass(50ms);
    EXPECT_FALSE(window.isLoadPending());
    EXPECT_EQ(window.url(), pageAt(u"/start.md"_qs));
    EXPECT_EQ(requestsFor(scenario.plainA, "/b.md"), 0);

    window.goBack(1);
    EXPECT_FALSE(window.pendingLeave()) << "nothing to go back to";
    window.reload();
    ASSERT_TRUE(window.pendingLeave());
    window.open(pageAt(u"/b.md"_qs), std::nullopt, Model::Arrival::link);
    scenario.editing.publishError.reset();
    window.publishAndLeave();
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.editor(), nullptr);
    EXPECT_EQ(window.url(), pageAt(u"/b.md"_qs)) << "the newest parked action runs";
}

TEST(BrowserNavigation, WhenTheGuardAsks)
{
    Scenario scenario({page("/b.md", "# B")});
    Model& window = *scenario.window;
    window.setEditor(testEditor(pageAt(u"/start.md"_qs), u"# Start"_qs));
    EXPECT_FALSE(window.hasUnpublishedChanges()) << "nothing typed";
    auto editor = testEditor(pageAt(u"/start.md"_qs), u"# Start"_qs, std::nullopt, true);
    window.setEditor(editor);
    EXPECT_TRUE(window.hasUnpublishedChanges()) << "a new page, even empty";
    editor->setSaving(true);
    EXPECT_FALSE(window.hasUnpublishedChanges()) << "a publication in progress";
    editor->setSaving(false);
    scenario.editing.removedDrafts.clear();

    window.open(pageAt(u"/b.md"_qs), std::nullopt, Model::Arrival::link);
    window.discardAndLeave();
    EXPECT_EQ(window.editor(), nullptr);
    EXPECT_EQ(scenario.editing.removedDrafts, QList<URL>{editor->url()});
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.url(), pageAt(u"/b.md"_qs));
}

TEST(BrowserNavigation, RefusedAndOtherLinks)
{
    Scenario scenario({});
    Model& window = *scenario.window;
    const int navigations = window.navigations();

    // A web page never reaches the user's files, whatever the letter case of
    // the scheme in the address its link hands over.
    for (const QString& link : {u"file:///etc/passwd.md"_qs, u"FILE:///etc/passwd.md"_qs, u"File:///etc/passwd.md"_qs}) {
        window.setAlert(std::nullopt);
        window.openLink(address(link));
        EXPECT_EQ(window.alert(), u"A web page can't open files on this computer."_qs) << link.toStdString();
    }
    window.openLink(address(u"tel:+41123"_qs));
    EXPECT_EQ(window.alert(), u"Link not followed: the “tel” scheme is not supported."_qs);
    window.openLink(address(u"mailto:ann@a.test"_qs));
    EXPECT_EQ(scenario.host.opened, QList<URL>{address(u"mailto:ann@a.test"_qs)});
    window.openLink(address(u"http://a.test/start.md#part"_qs));
    EXPECT_EQ(window.scrollAnchor(), u"part"_qs);
    EXPECT_EQ(window.navigations(), navigations);
    EXPECT_TRUE(window.backStack().isEmpty());
}

TEST(BrowserNavigation, UserInformationIsNeitherKeptFromARedirectNorShown)
{
    Scenario scenario({Route{"GET", "/posing.md", std::nullopt, redirectTo("http://a.test:1@b.test/x.md"), {}}});
    scenario.plainB.setRoutes({page("/x.md", "# On b")});
    Model& window = *scenario.window;

    // The page is b.test's, and says so.
    scenario.openAndWait(u"/posing.md"_qs);
    EXPECT_EQ(window.url(), address(u"http://b.test/x.md"_qs));
    EXPECT_EQ(window.addressText(), u"http://b.test/x.md"_qs);
    EXPECT_EQ(window.windowTitle(), u"On b"_qs);

    // What the user typed is asked for as typed, but the field names the host alone.
    window.setAddressText(u"http://ann:secret@b.test/x.md"_qs);
    window.submitAddress();
    EXPECT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.url(), address(u"http://ann:secret@b.test/x.md"_qs));
    EXPECT_EQ(window.addressText(), u"http://b.test/x.md"_qs);
}

TEST(BrowserNavigation, TypedAddresses)
{
    Scenario scenario({});
    Model& window = *scenario.window;
    const QString port = QString::number(scenario.plainA.port());
    struct Case {
        QString typed;
        std::optional<QString> opened;
        std::optional<QString> alert;
    };
    const QList<Case> cases{
        {u"localhost:"_qs + port + u"/x.md"_qs, u"http://localhost:"_qs + port + u"/x.md"_qs, {}},
        {u"127.0.0.1:"_qs + port + u"/x.md"_qs, u"http://127.0.0.1:"_qs + port + u"/x.md"_qs, {}},
        {u"localhost.a.test/x.md"_qs, u"https://localhost.a.test/x.md"_qs, {}},
        {u"a.test/page.md"_qs, u"https://a.test/page.md"_qs, {}},
        {u"about:home"_qs, u"about:home"_qs, {}},
        {u"two words"_qs, {}, u"Nothing in your history or bookmarks matches “two words”."_qs},
        {u"https://"_qs, {}, u"Invalid address: https://"_qs},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.typed.toStdString());
        window.setAlert(std::nullopt);
        window.setAddressText(test.typed);
        window.submitAddress();
        scenario.clock.advance(Model::clickHold);
        EXPECT_EQ(window.alert(), test.alert);
        if (test.opened) {
            EXPECT_EQ(window.url(), address(*test.opened));
        }
        window.stopLoading();
    }

    window.completer().setResults({{Suggestion::Kind::search, address(u"https://b.test/"_qs), u"B"_qs, {}, u"b site"_qs}}, 0);
    window.setAddressText(u"b site"_qs);
    window.submitAddress();
    scenario.clock.advance(Model::clickHold);
    EXPECT_EQ(window.url(), address(u"https://b.test/"_qs)) << "the chosen suggestion";
    EXPECT_TRUE(window.completer().results().isEmpty());

    window.completer().setResults({{Suggestion::Kind::search, address(u"https://b.test/"_qs), u"B"_qs, {}, u"b si"_qs}}, 0);
    window.setAddressText(u"b site"_qs);
    window.submitAddress();
    EXPECT_EQ(window.alert(), u"Pick one of the suggestions with ↓ or the mouse."_qs) << "a stale suggestion";
}

TEST(BrowserNavigation, ForwardByThreeSteps)
{
    Scenario scenario({page("/b.md", "# B"), page("/c.md", "# C"), page("/d.md", "# D")});
    Model& window = *scenario.window;
    for (const QString& path : {u"/b.md"_qs, u"/c.md"_qs, u"/d.md"_qs})
        scenario.openAndWait(path);
    window.goBack(3);
    EXPECT_EQ(window.url(), pageAt(u"/start.md"_qs));
    EXPECT_EQ(window.forwardStack().size(), 3);
    window.goForward(4);
    EXPECT_EQ(window.url(), pageAt(u"/start.md"_qs)) << "more steps than entries do nothing";
    window.goForward(3);
    EXPECT_EQ(window.url(), pageAt(u"/d.md"_qs));
    EXPECT_TRUE(window.forwardStack().isEmpty());
    EXPECT_EQ(urls(window.backStack()),
        (QList<URL>{pageAt(u"/start.md"_qs), pageAt(u"/b.md"_qs), pageAt(u"/c.md"_qs)}));
}

TEST(BrowserNavigation, KeptPagesFetchedWithATokenLastUntilTheSignInChanges)
{
    Scenario scenario({page("/b.md", "# B")});
    Model& window = *scenario.window;
    Answer secret = textAnswer("# Secret");
    secret.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
    scenario.secureA.setRoutes({Route{"GET", "/secret.md", std::nullopt, secret, {}}});
    scenario.signIn.sessions.insert(u"https://a.test"_qs, SignInService::Token{u"t"_qs});
    window.open(address(u"https://a.test/secret.md"_qs), std::nullopt, Model::Arrival::chosen);
    ASSERT_TRUE(waitForLoad(window));
    ASSERT_TRUE(window.page());
    EXPECT_TRUE(window.page()->wasAuthenticated);
    scenario.openAndWait(u"/b.md"_qs);

    window.goBack(1);
    EXPECT_EQ(window.phase(), Phase::loaded()) << "kept while nobody signed in or out";
    EXPECT_EQ(scenario.secureA.requests().size(), 1);
    window.goForward(1);
    ++scenario.signIn.changes;
    window.goBack(1);
    EXPECT_TRUE(window.isLoadPending()) << "fetched again after a sign-in change";
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(scenario.secureA.requests().size(), 2);
}

TEST(BrowserNavigation, AudioLinksPlay)
{
    Scenario scenario({});
    Model& window = *scenario.window;
    window.openLink(pageAt(u"/episode.MP3"_qs));
    EXPECT_EQ(scenario.audio.played, QList<URL>{pageAt(u"/episode.MP3"_qs)});
    EXPECT_EQ(window.url(), pageAt(u"/start.md"_qs));
    EXPECT_FALSE(window.isLoadPending());
}

TEST(BrowserNavigation, RenamedFilesAreFollowed)
{
    Scenario scenario({page("/b.md", "# B")});
    Model& window = *scenario.window;
    const QString oldPath = scenario.folder.write(u"theme.md"_qs, "# Old name");
    const URL oldAddress = *urlFromQUrl(QUrl::fromLocalFile(oldPath));
    const URL newAddress = *urlFromQUrl(QUrl::fromLocalFile(scenario.folder.file(u"renamed.md"_qs)));
    window.open(oldAddress, std::nullopt, Model::Arrival::chosen);
    scenario.openAndWait(u"/b.md"_qs);
    ASSERT_TRUE(QFile::rename(oldPath, scenario.folder.file(u"renamed.md"_qs)));
    window.replaceRenamedFile(oldAddress, newAddress);
    EXPECT_EQ(window.backStack().last().url, newAddress);
    EXPECT_EQ(window.url(), pageAt(u"/b.md"_qs));

    window.goBack(1);
    EXPECT_EQ(window.url(), newAddress);
    ASSERT_TRUE(QFile::rename(scenario.folder.file(u"renamed.md"_qs), oldPath));
    window.replaceRenamedFile(newAddress, oldAddress);
    EXPECT_EQ(window.url(), oldAddress) << "the page shown follows and loads again";
    EXPECT_EQ(window.phase(), Phase::loaded());
    EXPECT_EQ(window.forwardStack().last().url, pageAt(u"/b.md"_qs));
}

TEST(BrowserNavigation, WebPagesFromLinksOpenElsewhere)
{
    Answer web = textAnswer("<html><head><title>Web</title></head><body><p>x</p></body></html>", "text/html");
    web.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
    web.delay = 50ms;
    Scenario scenario({Route{"GET", "/docs/web.html", std::nullopt, web, {}}});
    Model& window = *scenario.window;
    FakeDesktop& desktop = scenario.host.desktop;
    desktop.answer = {.open = true};
    const URL webAddress = pageAt(u"/docs/web.html"_qs);

    window.openLink(webAddress);
    scenario.clock.advance(Model::clickHold);
    EXPECT_EQ(window.url(), webAddress);
    ASSERT_TRUE(waitUntil([&] { return !desktop.opened.isEmpty(); }));
    ASSERT_EQ(desktop.questions.size(), 1);
    EXPECT_EQ(desktop.questions[0].openButton, u"Open in Viewer"_qs);
    EXPECT_EQ(desktop.opened, QList<URL>{webAddress});
    EXPECT_EQ(window.url(), pageAt(u"/start.md"_qs)) << "the window goes back to where it was";
    EXPECT_EQ(window.phase(), Phase::loaded());
    EXPECT_TRUE(window.backStack().isEmpty());

    scenario.openAndWait(u"/docs/web.html"_qs);
    EXPECT_EQ(window.url(), webAddress) << "a typed address shows the page's card";
    ASSERT_TRUE(window.page());
    EXPECT_EQ(window.page()->webPageTitle, u"Web"_qs);
    EXPECT_EQ(desktop.opened.size(), 1);

    // The card's own link leads to the offer as well; declined, the card stays.
    desktop.answer = {.open = false};
    window.openLink(webAddress);
    scenario.clock.advance(Model::clickHold);
    ASSERT_TRUE(waitUntil([&] { return desktop.questions.size() == 2; }));
    EXPECT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(window.url(), webAddress);
    EXPECT_EQ(window.page()->webPageTitle, u"Web"_qs);
    EXPECT_TRUE(scenario.host.opened.isEmpty()) << "nothing is opened without asking";
}

TEST(BrowserNavigation, ResourcesThatAreNotMarkdownAreOfferedElsewhere)
{
    Answer pdf = textAnswer("%PDF-1.4", "application/pdf");
    Scenario scenario({Route{"GET", "/paper.pdf", std::nullopt, pdf, {}}, page("/next.md", "# Next")});
    Model& window = *scenario.window;
    FakeDesktop& desktop = scenario.host.desktop;

    // Declined: the failure page stays and nothing is opened.
    desktop.answer = {.open = false};
    scenario.openAndWait(u"/paper.pdf"_qs);
    ASSERT_EQ(desktop.questions.size(), 1);
    EXPECT_EQ(desktop.questions[0].openButton, u"Open in Viewer"_qs);
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_EQ(window.document().title(), u"Page unavailable"_qs);

    // Accepted: the address is handed over and the window shows the page
    // before it again, without recording the failed one.
    scenario.openAndWait(u"/next.md"_qs);
    desktop.answer = {.open = true};
    scenario.openAndWait(u"/paper.pdf"_qs);
    EXPECT_TRUE(waitUntil([&] { return !desktop.opened.isEmpty(); }));
    EXPECT_EQ(desktop.opened, QList<URL>{pageAt(u"/paper.pdf"_qs)});
    EXPECT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.url(), pageAt(u"/next.md"_qs));
    EXPECT_EQ(window.document().title(), u"Next"_qs);
    EXPECT_EQ(urls(window.backStack()), (QList<URL>{pageAt(u"/start.md"_qs), pageAt(u"/paper.pdf"_qs)}));
    EXPECT_TRUE(window.forwardStack().isEmpty());
}
