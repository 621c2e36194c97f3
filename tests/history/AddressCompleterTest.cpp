/*
 * Checks the address completer against history, bookmarks and site settings files that live in
 * memory: which entries it lists, which one it preselects, and what it does while searches still
 * run. A Completion holds the fakes and a completer wired to them; a test fills the fakes, types a
 * text and compares the shown addresses. The history fake can hold its answers back, so a test
 * decides in which order overlapping searches end. The last two tests call the word matching and
 * the making of search entries directly, without a completer.
 */
#include "Verrin/history/AddressCompleter.h"
#include "Verrin/loading/sitesettings/SiteSettings.h"

#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace verrin {
namespace {

using Suggestion = AddressCompleter::Suggestion;
using Kind = Suggestion::Kind;
using Addresses = std::vector<std::string>;

using verrin::test::address;

HistoryMatch match(const char* url, const char* title, const char* snippet = "")
{
    return {address(url), QString::fromUtf8(title), QString::fromUtf8(snippet), QDateTime::currentDateTimeUtc(), 1};
}

// A history whose answers the test gives: at once from `answers`, or, when
// `holding`, only once the test releases them, in any order.
class FakeHistory final : public HistorySearch {
public:
    QHash<QString, QList<HistoryMatch>> answers;
    bool holding = false;
    QStringList asked;

    // Ignores the stop token on purpose of the tests below: a cancelled search still delivers its
    // answer, so the completer itself has to drop it. The text is taken by value because the
    // coroutine may outlive the caller's string.
    QCoro::Task<QList<HistoryMatch>> searchHistory(QString text, int limit, std::stop_token) override
    {
        asked.append(text);
        EXPECT_EQ(limit, AddressCompleter::maxHistoryMatches);
        // Looked up when asked, not when released, so changing `answers` later does not alter a
        // held search. A text without an entry gives an empty list.
        QList<HistoryMatch> answer = answers.value(text);
        if (!holding)
            co_return answer;
        // QPromise can only be moved while QList copies its elements, hence the shared pointer.
        auto promise = std::make_shared<QPromise<QList<HistoryMatch>>>();
        promise->start();
        QFuture<QList<HistoryMatch>> future = promise->future();
        m_held.append({promise, answer});
        co_return co_await future;
    }

    // Counts released searches too, as release() removes nothing; an index therefore stays the
    // position in the order of asking.
    int held() const { return int(m_held.size()); }

    // Answers the held search at `index`.
    void release(int index)
    {
        // The result must be added before finish(), since a finished promise takes no more. Each
        // index may be released once.
        auto& [promise, answer] = m_held[index];
        promise->addResult(answer);
        promise->finish();
    }

    // A promise destroyed unfinished cancels its future and leaves the waiting coroutine without a
    // result, so whatever a test left held is answered here. Those already released are skipped.
    ~FakeHistory() override
    {
        for (int index = 0; index < m_held.size(); ++index)
            if (!m_held[index].first->future().isFinished())
                release(index);
    }

private:
    QList<std::pair<std::shared_ptr<QPromise<QList<HistoryMatch>>>, QList<HistoryMatch>>> m_held;
};

class FakeBookmarks final : public BookmarkSearch {
public:
    QList<Match> links;
    // Looks for the whole text as one piece in "title address", ignoring case, not word by word.
    QList<Match> searchBookmarks(const QString& text, int limit) const override
    {
        QList<Match> found;
        for (const Match& link : links)
            if (found.size() < limit && (link.title + u' ' + link.url.toString()).contains(text, Qt::CaseInsensitive))
                found.append(link);
        return found;
    }
};

// Settings files of https://a.test: the site searches itself at /search,
// and its /other/ folder searches at search.b.test.
class SiteFiles final : public SiteFetcher {
public:
    QCoro::Task<SiteFetchResult> fetch(SiteFetchRequest request) override
    {
        SiteFetchResult result{SiteFetchResult::Outcome::answered, 404, request.url, {}};
        if (request.url.toString() == u"https://a.test/.well-known/praline.json")
            result = {SiteFetchResult::Outcome::answered, 200, request.url, R"({"urlSearch": "/search"})"};
        if (request.url.toString() == u"https://a.test/other/.well-known/praline.json")
            result = {SiteFetchResult::Outcome::answered, 200, request.url,
                R"({"urlSearch": "https://search.b.test/find"})"};
        co_return result;
    }
};

// The order of the members matters: the completer holds pointers to the fakes and the settings
// hold the files, so the completer is declared last and destroyed first. The lambda captures
// `this`, so a Completion must stay where it was made.
struct Completion {
    FakeHistory history;
    FakeBookmarks bookmarks;
    SiteFiles files;
    SiteSettings siteSettings{files};
    QStringList signedIn;
    // The sign-in list is read when the completer asks, so a test may fill it after construction.
    // With a pause of 0 ms each updateSuggestions() asks the history at once, without a turn of
    // the event loop.
    AddressCompleter completer{{&history, &bookmarks, &siteSettings,
                                   [this](const QString& origin) { return signedIn.contains(origin); }},
        std::chrono::milliseconds(0)};

    // Types `text` on `page` and waits until the completion settles.
    void type(const QString& text, const std::optional<URL>& page = std::nullopt)
    {
        // Not for use while the history is `holding`: nothing would release the search during the
        // wait.
        completer.updateSuggestions(text, page);
        EXPECT_TRUE(test::waitUntil([this] { return !completer.isSearching(); }));
    }

    // Keeps the order of the list, so comparing with it also checks order and duplicates.
    Addresses shown() const
    {
        Addresses addresses;
        for (const Suggestion& entry : completer.results())
            addresses.push_back(entry.url.toString().toStdString());
        return addresses;
    }
};

TEST(AddressCompleter, BookmarksComeFirstAndAreChosenByReturn)
{
    Completion completion;
    completion.bookmarks.links = {{u"Rust book"_qs, address("https://doc.test/book")}};
    // Three matches, of which one remains: the second repeats the bookmark's address and the third
    // repeats the first.
    completion.history.answers[u"book"_qs] = {match("https://a.test/books", "Books"),
        match("https://doc.test/book", "The same page"), match("https://a.test/books", "Again")};
    completion.type(u"  book \n"_qs);
    EXPECT_EQ(completion.shown(), (Addresses{"https://doc.test/book", "https://a.test/books"}))
        << "a page already listed is listed once";
    EXPECT_EQ(completion.completer.results()[0].kind, Kind::bookmark);
    // A bookmark counts as matching whatever the text is, so as the first entry it is preselected.
    EXPECT_EQ(completion.completer.selectedIndex(), 0);
    EXPECT_EQ(completion.history.asked, QStringList{u"book"_qs}) << "the text is trimmed";
}

TEST(AddressCompleter, ThePreselection)
{
    Completion completion;
    completion.history.answers[u"tern birds"_qs] = {match("https://a.test/birds", "Terns")};
    completion.history.answers[u"tern fish"_qs] = {match("https://a.test/birds", "Terns")};
    completion.history.answers[u"a.test/bi"_qs] = {match("https://a.test/birds", "Terns")};
    completion.history.answers[u"localhost"_qs] = {match("http://localhost/", "Local")};
    struct Case {
        QString text;
        std::optional<int> selection;
    };
    const std::vector<Case> cases{
        {u"tern birds"_qs, 0},      // both words in the title and the address
        {u"tern fish"_qs, std::nullopt},  // one of them in neither
        {u"a.test/bi"_qs, std::nullopt},  // an address: Return opens what was typed
        {u"localhost"_qs, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text.toStdString());
        completion.type(test.text, address("https://c.test/page"));
        // Exactly the history entry: c.test has no search endpoint, so no search entry follows it.
        // For "tern birds", "tern" is found in the title "Terns" and "birds" in the address;
        // "fish" is found in neither.
        EXPECT_EQ(completion.shown(), Addresses{completion.history.answers[test.text][0].url.toString().toStdString()});
        EXPECT_EQ(completion.completer.selectedIndex(), test.selection);
    }
}

TEST(AddressCompleter, TheSiteSearchEntry)
{
    struct Case {
        const char* name;
        QString text;
        std::optional<URL> page;
        QStringList signedIn;
        std::optional<QString> search;
    };
    // The sign-in matters when the endpoint belongs to another origin than the page: being signed
    // in at search.b.test removes the entry for a page of a.test, while being signed in at a.test
    // leaves its own search in place.
    const std::vector<Case> cases{
        {"on the site", u"sea otters"_qs, address("https://a.test/page.md"), {},
            u"https://a.test/search?q=sea%20otters"_qs},
        {"at another site", u"otters"_qs, address("https://a.test/other/page.md"), {},
            u"https://search.b.test/find?q=otters"_qs},
        {"not at another site where the user is signed in", u"otters"_qs, address("https://a.test/other/page.md"),
            {u"https://search.b.test"_qs}, std::nullopt},
        {"signed in on the site itself", u"otters"_qs, address("https://a.test/page.md"), {u"https://a.test"_qs},
            u"https://a.test/search?q=otters"_qs},
        {"not on the start page", u"otters"_qs, std::nullopt, {}, std::nullopt},
        {"not for an address", u"otters.test"_qs, address("https://a.test/page.md"), {}, std::nullopt},
        {"not on a site without an endpoint", u"otters"_qs, address("https://c.test/page.md"), {}, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Completion completion;
        completion.signedIn = test.signedIn;
        // One history match in every case, so the list is never empty and its last entry is either
        // this match or the search entry.
        completion.history.answers[test.text] = {match("https://a.test/otters", "Sea otters")};
        completion.type(test.text, test.page);
        const QList<Suggestion>& results = completion.completer.results();
        ASSERT_FALSE(results.isEmpty());
        const bool hasSearch = results.back().kind == Kind::search;
        ASSERT_EQ(hasSearch, test.search.has_value());
        if (test.search) {
            EXPECT_EQ(results.back().url.toString(), *test.search);
            EXPECT_EQ(results.back().words, test.text);
            EXPECT_EQ(results.back().title.left(10), u"Search on "_qs);
            // The match "Sea otters" holds every typed word and is preselected at 0; the search
            // entry comes after it.
            EXPECT_EQ(completion.completer.selectedIndex(), 0) << "the search entry changes no selection";
        }
    }
}

TEST(AddressCompleter, TypingOnDropsTheOldSearchEntryAtOnce)
{
    Completion completion;
    completion.history.answers[u"otter"_qs] = {match("https://a.test/otters", "Otters")};
    completion.type(u"otter"_qs, address("https://a.test/page.md"));
    // The history match, preselected, and the search entry after it; one step down selects the
    // latter.
    ASSERT_EQ(completion.completer.results().size(), 2);
    completion.completer.move(+1);
    ASSERT_EQ(completion.completer.selected()->kind, Kind::search);

    completion.history.holding = true;
    completion.completer.updateSuggestions(u"otters"_qs, address("https://a.test/page.md"));
    // The old match stays until the new search ends, but the search entry would still look for
    // "otter", so it goes at once and the selection goes with it.
    EXPECT_EQ(completion.shown(), Addresses{"https://a.test/otters"}) << "before the history answers";
    EXPECT_EQ(completion.completer.selectedIndex(), std::nullopt);
}

TEST(AddressCompleter, OnlyTheLastKeystrokesResultsAreShown)
{
    Completion completion;
    completion.history.holding = true;
    for (const char* text : {"r", "ra", "rav", "rave"})
        completion.history.answers[QString::fromUtf8(text)] = {match((std::string("https://a.test/") + text).c_str(), text)};
    QSignalSpy changes(&completion.completer, &AddressCompleter::resultsChanged);
    for (const char* text : {"r", "ra", "rav", "rave"})
        completion.completer.updateSuggestions(QString::fromUtf8(text), std::nullopt);
    // Each keystroke started its own search, though an older one was still running.
    ASSERT_EQ(completion.history.held(), 4);
    // The searches end in the opposite order: the newest first.
    for (int search = 3; search >= 0; --search)
        completion.history.release(search);
    EXPECT_TRUE(test::waitUntil([&] { return !completion.completer.isSearching(); }));
    // Leaves time for the three older answers to arrive, so that one wrongly shown would be
    // noticed.
    QTest::qWait(50);
    EXPECT_EQ(completion.shown(), Addresses{"https://a.test/rave"});
    // The list goes from empty straight to the answer for "rave", which is one change.
    EXPECT_EQ(changes.size(), 1) << "no older answer was ever shown";
}

TEST(AddressCompleter, KeystrokesWithinThePauseMakeOneSearch)
{
    FakeHistory history;
    AddressCompleter completer({&history}, std::chrono::milliseconds(30));
    for (const char* text : {"k", "ke", "kes"})
        completer.updateSuggestions(QString::fromUtf8(text), std::nullopt);
    // isSearching() has to be true during the pause already, or this wait would end before the
    // history is asked and `asked` would be empty.
    EXPECT_TRUE(test::waitUntil([&] { return !completer.isSearching(); }));
    EXPECT_EQ(history.asked, QStringList{u"kes"_qs});
}

TEST(AddressCompleter, BlankTextEmptiesTheListAndCancelsTheSearch)
{
    Completion completion;
    completion.history.answers[u"heron"_qs] = {match("https://a.test/heron", "Heron")};
    completion.history.answers[u"herons"_qs] = {match("https://a.test/herons", "Herons")};
    completion.type(u"heron"_qs);
    ASSERT_EQ(completion.shown().size(), 1u);
    completion.history.holding = true;
    completion.completer.updateSuggestions(u"herons"_qs, std::nullopt);
    completion.completer.updateSuggestions(u" \t "_qs, std::nullopt);
    EXPECT_TRUE(completion.shown().empty());
    EXPECT_FALSE(completion.completer.isSearching());
    // Index 0, because the search for "heron" was answered at once and never held.
    completion.history.release(0);
    QTest::qWait(50);
    EXPECT_TRUE(completion.shown().empty()) << "the cancelled search shows nothing";
}

TEST(AddressCompleter, ArrowsMoveTheSelection)
{
    AddressCompleter completer;
    completer.move(+1);
    EXPECT_EQ(completer.selectedIndex(), std::nullopt) << "an empty list has nothing to select";
    completer.setResults({{Kind::history, address("https://a.test/1"), u"1"_qs},
        {Kind::history, address("https://a.test/2"), u"2"_qs}, {Kind::history, address("https://a.test/3"), u"3"_qs}});
    // Connected after setResults(), so that filling the list is not counted.
    QSignalSpy moves(&completer, &AddressCompleter::selectedIndexChanged);
    struct Step {
        int delta;
        std::optional<int> selection;
    };
    // No selection is a position of its own between the last entry and the first: three entries
    // make a cycle of four, walked once down and once up. Each of the eight steps changes the
    // selection and so notifies once.
    for (const Step step : std::vector<Step>{{+1, 0}, {+1, 1}, {+1, 2}, {+1, std::nullopt}, {-1, 2}, {-1, 1}, {-1, 0},
             {-1, std::nullopt}}) {
        completer.move(step.delta);
        EXPECT_EQ(completer.selectedIndex(), step.selection);
    }
    EXPECT_EQ(moves.size(), 8);
    completer.setResults(completer.results(), std::nullopt);
    EXPECT_EQ(moves.size(), 8) << "an equal value notifies no one";
}

TEST(AddressCompleter, MatchingAllWords)
{
    const Suggestion entry{Kind::history, address("https://xn--caf-dma.test/r%C3%A9sum%C3%A9"), u"Crème Brûlée"_qs};
    struct Case {
        const char* text;
        bool matches;
    };
    // Case and diacritics are ignored, a tab separates words, and the host is compared in its
    // encoded form, so "caf-dma" is found in xn--caf-dma.test. A text without words matches
    // nothing.
    const std::vector<Case> cases{
        {"creme", true},
        {"BRÛLÉE crème", true},
        {"brulee\tcaf-dma", true},
        {"creme custard", false},
        {"  ", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(matchesAllWords(entry, QString::fromUtf8(test.text)), test.matches);
    }
    EXPECT_TRUE(matchesAllWords({Kind::bookmark, address("https://a.test/"), u"A"_qs}, u"anything"_qs));
}

TEST(AddressCompleter, SearchEntriesOpenOnlyWebAddresses)
{
    struct Case {
        const char* endpoint;
        std::optional<QString> search;
    };
    // The words are added as `q` after a query the endpoint already has. The typed & becomes %26,
    // as it would otherwise begin another parameter.
    const std::vector<Case> cases{
        {"https://a.test:8443/find?lang=en", u"https://a.test:8443/find?lang=en&q=%22x%22%20%26%20y"_qs},
        {"http://a.test/find", u"http://a.test/find?q=%22x%22%20%26%20y"_qs},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/find", std::nullopt},
        {"data:text/html,x", std::nullopt},
        {"/relative", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.endpoint);
        const std::optional<Suggestion> entry = siteSearchSuggestion(address(test.endpoint), u"\"x\" & y"_qs);
        ASSERT_EQ(entry.has_value(), test.search.has_value());
        if (entry) {
            EXPECT_EQ(entry->url.toString(), *test.search);
        }
    }
    // The title names the host with its port.
    EXPECT_EQ(siteSearchSuggestion(address("https://a.test:8443/find"), u"x"_qs)->title,
        u"Search on a.test:8443 for \u201Cx\u201D"_qs);
}

}  // namespace
}  // namespace verrin
