/*
 * Drives a history store against real SQLite files and checks ranking, search syntax, storage
 * bounds, clearing, recovery and file permissions. Tests mostly go through the Store fixture,
 * which waits for each task and turns a missing result into false or an empty list, so the next
 * step sees the finished effect of the last. Tests that tamper with a file close the store first,
 * change the file by SQL or raw bytes, and then reopen it. Expected addresses are compared as
 * ordered lists, so one comparison checks both which pages match and how they rank.
 */
#include "Verrin/history/HistoryDatabase.h"
#include "Verrin/history/HistoryStatements.h"
#include "Verrin/history/HistoryStore.h"
#include "Verrin/history/SearchTerms.h"

#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <set>

namespace verrin {
namespace {

using Visit = HistoryStore::Visit;
using Addresses = std::vector<std::string>;

using verrin::test::address;

QDateTime daysAgo(double days)
{
    // A day is 86,400,000 ms, and the fraction of a day counts: 1.5 days goes back 129,600,000 ms.
    return QDateTime::currentDateTimeUtc().addMSecs(qint64(-days * 86'400'000));
}

// The strings are borrowed and read as UTF-8, so whoever builds a Page from temporary bytes must
// keep them alive until record() returns.
struct Page {
    const char* url;
    const char* title;
    const char* text;
    int visits = 1;
    double daysAgo = 0;
};

// A store in a temporary folder, with helpers that run its tasks.
struct Store {
    test::TempFolder folder;
    // Members are made in the order they stand: the path needs the folder and the store needs the
    // path. They go in reverse, so the database is closed before its folder is given up.
    QString path = folder.file(u"history.sqlite"_qs);
    // Optional so that one test can end the store and start another on the same path. Between
    // close() and reopen() it is empty, and the helpers below must not be called.
    std::optional<HistoryStore> store{std::in_place, path};

    // A task that ends without a result counts as a failed write.
    bool record(Visit visit) { return test::runTask(store->recordVisit(std::move(visit))).value_or(false); }

    void record(const Page& page)
    {
        // The same page is recorded again with the same time, so visits = 4 makes one row with
        // four visits. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
        for (int visit = 0; visit < page.visits; ++visit)
            ASSERT_TRUE(record({address(page.url), QString::fromUtf8(page.title), std::nullopt,
                QString::fromUtf8(page.text), Visit::Count::visit, daysAgo(page.daysAgo)}));
    }

    QList<HistoryMatch> search(const QString& text, int limit = 8)
    {
        // A search without a result looks like one without matches here. Tests that must tell the
        // two apart call searchHistory through runTask themselves.
        return test::runTask(store->searchHistory(text, limit)).value_or(QList<HistoryMatch>{});
    }

    Addresses found(const QString& text)
    {
        // Keeps the order of the matches, which is what the ranking tests compare.
        Addresses addresses;
        for (const HistoryMatch& match : search(text))
            addresses.push_back(match.url.toString().toStdString());
        return addresses;
    }

    // Closes the database, as at the end of a run.
    void close() { store.reset(); }
    void reopen() { store.emplace(path); }
};

using verrin::test::fileContents;

// Runs SQL on the file with a connection of the test's own.
void executeDirectly(const QString& path, const char* statements)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    // Runs all the statements of the string, separated by semicolons, and stops at the first that
    // fails; only then is `error` set.
    const int result = sqlite3_exec(db, statements, nullptr, nullptr, &error);
    EXPECT_EQ(result, SQLITE_OK) << (error ? error : "");
    // The message belongs to SQLite's allocator, hence sqlite3_free, which accepts the null left
    // by a success.
    sqlite3_free(error);
    sqlite3_close(db);
}

TEST(HistoryStore, Ranking)
{
    struct Case {
        const char* name;
        std::vector<Page> pages;
        const char* query;
        Addresses expected;
    };
    // Each case differs in the one thing it names. For the limit of twenty, page 1 has 50 visits
    // but is 10 days old, and page 2 has 20 from today: with both counted as twenty, age decides
    // and page 2 comes first. For "k ke", page 2 has both prefixes in its address and text, but
    // not in its title, so it is left out.
    const std::vector<Case> cases{
        {"the title weighs more than the text",
            {{"https://a.test/1", "Notes", "all about kestrels and their flight"},
                {"https://a.test/2", "Kestrels", "a page"}},
            "kestrel", {"https://a.test/2", "https://a.test/1"}},
        {"the address weighs more than the text",
            {{"https://a.test/1", "One", "the falcon flies"}, {"https://falcon.test/2", "Two", "a page"}},
            "falcon", {"https://falcon.test/2", "https://a.test/1"}},
        {"more visits break a tie",
            {{"https://a.test/1", "Owls", "owls", 1}, {"https://a.test/2", "Owls", "owls", 4}},
            "owls", {"https://a.test/2", "https://a.test/1"}},
        {"a younger visit breaks a tie",
            {{"https://a.test/1", "Owls", "owls", 1, 40}, {"https://a.test/2", "Owls", "owls", 1, 0}},
            "owls", {"https://a.test/2", "https://a.test/1"}},
        {"visits count up to twenty",
            {{"https://a.test/1", "Owls", "owls", 50, 10}, {"https://a.test/2", "Owls", "owls", 20, 0}},
            "owls", {"https://a.test/2", "https://a.test/1"}},
        {"diacritics are folded in the page", {{"https://a.test/1", "Café Crème", "x"}}, "cafe creme",
            {"https://a.test/1"}},
        {"diacritics are folded in the words", {{"https://a.test/1", "Cafe", "x"}}, "CAFÉ", {"https://a.test/1"}},
        {"words are prefixes", {{"https://a.test/1", "Hello", "wonderful world"}}, "hel wor", {"https://a.test/1"}},
        {"every word must match",
            {{"https://a.test/1", "Full text", "search"}, {"https://a.test/2", "Full", "search"}}, "full-text",
            {"https://a.test/1"}},
        {"letters of any script", {{"https://a.test/1", "Доброе утро", "おはよう 123"}}, "утр 12",
            {"https://a.test/1"}},
        {"one and two letters look in titles only",
            {{"https://a.test/1", "Kestrels", "x"}, {"https://ke.test/2", "Other", "kestrels"}}, "k ke",
            {"https://a.test/1"}},
        {"three letters look everywhere",
            {{"https://a.test/1", "Kestrels", "x"}, {"https://a.test/2", "Other", "kestrels"}}, "kes",
            {"https://a.test/1", "https://a.test/2"}},
        {"no words, no results", {{"https://a.test/1", "Page", "text"}}, " -+ ... ", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new store for each case, since rows left from another would change both matches and
        // scores.
        Store store;
        for (const Page& page : test.pages)
            store.record(page);
        EXPECT_EQ(store.found(QString::fromUtf8(test.query)), test.expected);
    }
}

// A file written before the ranking had an index of its own: opening it
// adds the index, and its history is found and ranked as before.
TEST(HistoryStore, AFileWithoutTheRankingIndexGainsIt)
{
    Store store;
    store.record({"https://a.test/1", "Owls", "owls", 1});
    store.record({"https://a.test/2", "Owls", "owls", 4});
    store.record({"https://a.test/3", "Kestrels", "kestrels"});
    store.close();
    // The store is closed at this point, so the file is changed between two runs and not under an
    // open connection.
    executeDirectly(store.path, "DROP INDEX pages_ranking");
    store.reopen();

    EXPECT_EQ(store.found(u"owls"_qs), (Addresses{"https://a.test/2", "https://a.test/1"}));
    // A word of two letters takes the way through the titles, so both kinds of lookup are tried on
    // the reopened file.
    EXPECT_EQ(store.found(u"ke"_qs), Addresses{"https://a.test/3"});
    store.close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(store.path).constData(), &db), SQLITE_OK);
    // The order of the results could be right without the index, only slower to compute, so its
    // presence is read from the schema itself.
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'pages_ranking'", -1,
                  &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// A file written before titles had an index of their own: opening it adds
// the index, filled from the pages, and the index follows later changes.
TEST(HistoryStore, AFileWithoutTheTitleIndexGainsIt)
{
    Store store;
    store.record({"https://a.test/1", "Kestrels", "x"});
    store.record({"https://a.test/2", "Kestrels", "x", 3});
    store.record({"https://ke.test/3", "Other", "kestrels"});
    store.close();
    // The triggers go along with the table, so nothing is left that could fill the index or keep
    // it current; the changes made after reopening depend on what opening puts back.
    executeDirectly(store.path, "DROP TRIGGER pages_titles_ai; DROP TRIGGER pages_titles_ad;"
                                "DROP TRIGGER pages_titles_au; DROP TABLE pages_titles;");
    store.reopen();

    // Page 2 leads with three visits to one. Page 3 has "ke" in its address and text only, which a
    // search of titles must not see.
    EXPECT_EQ(store.found(u"ke"_qs), (Addresses{"https://a.test/2", "https://a.test/1"}));
    // An address already stored gets a new title: page 1 must leave the results for "ke" and turn
    // up under "ow". Page 4 is a plain insertion.
    store.record({"https://a.test/1", "Owls", "x"});
    store.record({"https://a.test/4", "Kea", "x"});
    EXPECT_EQ(store.found(u"ke"_qs), (Addresses{"https://a.test/2", "https://a.test/4"}));
    EXPECT_EQ(store.found(u"ow"_qs), Addresses{"https://a.test/1"});
}

// The matches of a text of short words, as the full-text ranking returns
// them, read with a connection of the test's own.
std::vector<HistoryMatch> fullTextMatches(const QString& path, const QString& text, int limit)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, historyStatements::rankingQuery.text(), -1, &statement, nullptr), SQLITE_OK);
    // The words are split and quoted by the same functions for every text, so the comparison is
    // about ranking and not about how the text is read.
    const QByteArray query = prefixQuery(searchWords(text)).toUtf8();
    // Parameters count from 1, while the columns below count from 0. SQLITE_TRANSIENT makes SQLite
    // take its own copy of the bytes.
    sqlite3_bind_text(statement, 1, query.constData(), int(query.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 2, limit);
    std::vector<HistoryMatch> matches;
    // SQLite owns the returned text only until the next step or finalize, so it is copied into a
    // QString at once.
    const auto column = [&](int index) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, index)));
    };
    while (sqlite3_step(statement) == SQLITE_ROW) {
        HistoryMatch match;
        match.url = address(column(0));
        match.title = column(1);
        // Always set here, while the store gives no snippet for a page without text. The pages
        // compared all have text, so the two agree.
        match.snippet = column(2);
        // The column holds seconds with a fraction, and the match holds whole milliseconds: 1.5
        // becomes 1500.
        match.lastVisit = QDateTime::fromMSecsSinceEpoch(qint64(sqlite3_column_double(statement, 3) * 1000.0), Qt::UTC);
        match.visits = sqlite3_column_int(statement, 4);
        matches.push_back(match);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return matches;
}

// Short words are looked up in the index of titles, and ranked by the
// full-text index's scores computed from it: the same pages in the same
// order as the full-text index itself gives, ties included.
TEST(HistoryStore, ShortWordsRankAsTheFullTextIndexRanksThem)
{
    Store store;
    const char* const titleWords[] = {"Kestrel", "kea", "Kite", "Crème", "owl", "Owlet", "kiwi", "crane"};
    const char* const textWords[] = {"kestrel", "hovering", "over", "the", "field", "owls", "at", "night", "kite"};
    // The steps of 5 over eight title words and 7 over nine text words share no factor with those
    // counts, so a title never repeats a word and a text cycles through all nine. Page 5, for
    // example, gets the title "crane owl", 15 words of text, 3 visits and an age of 36 days.
    for (int page = 0; page < 60; ++page) {
        QString title, text;
        for (int word = 0; word <= page % 4; ++word)
            title += QString::fromUtf8(titleWords[(page * 3 + word * 5) % std::size(titleWords)]) + u' ';
        for (int word = 0; word < 10 + page % 30; ++word)
            text += QString::fromUtf8(textWords[(page + word * 7) % std::size(textWords)]) + u' ';
        // Named, not temporary, because Page keeps bare pointers into these arrays.
        const QByteArray url = "https://a.test/" + QByteArray::number(page);
        // Visits older than the ranking's 30 days, so that the time of the search makes no difference.
        const QByteArray titleBytes = title.trimmed().toUtf8(), textBytes = text.toUtf8();
        store.record({url.constData(), titleBytes.constData(), textBytes.constData(), 1 + page % 3, 31.0 + page % 7});
    }
    // Besides single prefixes there are capitals ("KI"), two words that must both match ("k o"), a
    // longer word that has to find "Crème" without its accent, and "zz", which begins no title
    // word.
    const char* const queries[] = {"k", "ke", "KI", "o", "ow", "cr", "creme", "k o", "ke ow", "c", "zz"};
    for (const char* query : queries) {
        SCOPED_TRACE(query);
        // A limit of 8 checks which pages make the cut; 100 is more than the 60 pages stored, so
        // it compares the whole order.
        for (const int limit : {8, 100}) {
            const QList<HistoryMatch> found = store.search(QString::fromUtf8(query), limit);
            EXPECT_EQ(std::vector<HistoryMatch>(found.begin(), found.end()),
                fullTextMatches(store.path, QString::fromUtf8(query), limit));
        }
    }
}

TEST(HistoryStore, HostileSearchTextIsNeverSyntax)
{
    Store store;
    store.record({"https://a.test/alpha", "Alpha", "alpha and beta"});
    store.record({"https://a.test/secret", "Secret", "a page of its own"});
    // 2000 copies of one word, which must still find the page; the next text is a single word of
    // 10,000 letters, which begins nothing stored.
    const QString manyWords = QStringLiteral("alpha ").repeated(2000);
    const QString longWord = QStringLiteral("alph").repeated(2500);
    struct Case {
        QString text;
        Addresses expected;
    };
    // Operators are read as ordinary words, and every word must match. "alpha AND beta" finds the
    // page because its text has the word "and"; OR and NOT occur nowhere, so those cases find
    // nothing. "title:secret" looks for the word "title" too, and "-beta" excludes nothing.
    // Control characters and lone combining marks leave "alpha" as the only word.
    const std::vector<Case> cases{
        {u"\""_qs, {}},
        {u"\"alpha"_qs, {"https://a.test/alpha"}},
        {u"\"alpha\" \"beta"_qs, {"https://a.test/alpha"}},
        {u"*"_qs, {}},
        {u"al*"_qs, {"https://a.test/alpha"}},
        {u"title:secret"_qs, {}},
        {u"{title url}: secret"_qs, {}},
        {u"alpha OR secret"_qs, {}},
        {u"alpha NOT beta"_qs, {}},
        {u"alpha AND beta"_qs, {"https://a.test/alpha"}},
        {u"alpha -beta"_qs, {"https://a.test/alpha"}},
        {u"NEAR(alpha beta)"_qs, {}},
        {u"^alpha + beta"_qs, {"https://a.test/alpha"}},
        {u"'); DROP TABLE pages; --"_qs, {}},
        {u"\u0001alpha\u0002 \u0000"_qs, {"https://a.test/alpha"}},
        {u"\u093E alpha \u0301"_qs, {"https://a.test/alpha"}},
        {manyWords, {"https://a.test/alpha"}},
        {longWord, {}},
    };
    for (const Case& test : cases) {
        // Cut to 40 characters, so that a failure does not print the very long texts whole.
        SCOPED_TRACE(test.text.left(40).toStdString());
        EXPECT_EQ(store.found(test.text), test.expected);
    }
    EXPECT_EQ(store.found(u"secret"_qs), Addresses{"https://a.test/secret"}) << "the table is still there";
}

TEST(HistoryStore, OneRowPerAddress)
{
    Store store;
    const URL page = address("https://a.test/page");
    // No count is given here, and the two records must add up to two visits: leaving it out means
    // a visit.
    ASSERT_TRUE(store.record({page, u"First"_qs, u"# First"_qs, u"first words"_qs}));
    ASSERT_TRUE(store.record({page, u"Second"_qs, u"# Second"_qs, u"second words"_qs}));
    QList<HistoryMatch> matches = store.search(u"second"_qs);
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches[0].title, u"Second"_qs);
    EXPECT_EQ(matches[0].visits, 2);
    EXPECT_EQ(matches[0].snippet, u"\u0001second\u0002 words"_qs);
    // The records carry no time, so the last visit must be the present one, with a minute's leeway
    // for a slow run.
    EXPECT_LT(matches[0].lastVisit.secsTo(QDateTime::currentDateTimeUtc()), 60);
    EXPECT_TRUE(store.search(u"first"_qs).isEmpty()) << "the index follows the new text";

    // A refresh replaces the title and, having no text, removes the stored one too; that is why
    // "second" finds nothing at the end.
    ASSERT_TRUE(store.record({page, u"Refreshed"_qs, std::nullopt, std::nullopt, Visit::Count::refresh}));
    matches = store.search(u"refreshed"_qs);
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches[0].visits, 2) << "a refresh is no visit";
    EXPECT_EQ(matches[0].snippet, std::nullopt) << "a visit without text keeps none";
    EXPECT_TRUE(store.search(u"second"_qs).isEmpty());
}

TEST(HistoryStore, SnippetsMarkTheMatchedWords)
{
    Store store;
    QString text;
    // Forty words before the match push it away from the start of the text, so the snippet has to
    // begin in the middle and show it with an ellipsis.
    for (int word = 0; word < 40; ++word)
        text += u"word"_qs + QString::number(word) + u' ';
    text += u"\nkestrel hovering over the field"_qs;
    ASSERT_TRUE(store.record({address("https://a.test/1"), u"Birds"_qs, std::nullopt, text}));
    const QList<HistoryMatch> matches = store.search(u"kestrel hov"_qs);
    ASSERT_EQ(matches.size(), 1);
    ASSERT_TRUE(matches[0].snippet);
    const QString& snippet = *matches[0].snippet;
    EXPECT_TRUE(snippet.startsWith(u"…"_qs)) << snippet.toStdString();
    // The search has only "hov", yet the marks enclose the whole word it begins.
    EXPECT_TRUE(snippet.contains(u"\u0001kestrel\u0002 \u0001hovering\u0002 over the field"_qs)) << snippet.toStdString();
}

TEST(HistoryStore, TextIsStoredUpToItsBound)
{
    Store store;
    // All ASCII, so characters equal bytes. The text is 17 bytes over the bound: "beginning " has
    // 10 and " ending" has 7, so a cut at the bound keeps the first word and loses the last.
    QString text = u"beginning "_qs + QString(HistoryStore::maxStoredTextBytes, u'x') + u" ending"_qs;
    ASSERT_TRUE(store.record({address("https://a.test/long"), QString(5000, u't'), text, text}));
    EXPECT_EQ(store.found(u"beginning"_qs), Addresses{"https://a.test/long"});
    EXPECT_TRUE(store.found(u"ending"_qs).empty());
    const QList<HistoryMatch> matches = store.search(u"beginning"_qs);
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches[0].title.size(), HistoryStore::maxStoredTitleLength);
    // When its last connection closes, SQLite moves what is left in a write-ahead log into the
    // main file, so the size measured next covers it. The text was given twice, hence a bound of
    // several times maxStoredTextBytes.
    store.close();
    EXPECT_LT(QFileInfo(store.path).size(), 4 * HistoryStore::maxStoredTextBytes);
}

TEST(HistoryStore, RowsWhoseAddressNoLongerReadsAreLeftOut)
{
    Store store;
    store.record({"https://a.test/good", "Heron", "x"});
    store.close();
    // Both rows carry the title that is searched for, so only their addresses can keep them out:
    // one has an unclosed bracket for its host, the other no scheme.
    executeDirectly(store.path, "INSERT INTO pages (url, title, last_visit) VALUES ('http://[::1', 'Heron', 0);"
                                "INSERT INTO pages (url, title, last_visit) VALUES ('relative/heron', 'Heron', 0);");
    store.reopen();
    EXPECT_EQ(store.found(u"heron"_qs), Addresses{"https://a.test/good"});
}

TEST(HistoryStore, ASearchStoppedBeforeItRunsFindsNothing)
{
    Store store;
    store.record({"https://a.test/1", "Heron", "x"});
    std::stop_source stop;
    // Requested before the task exists, so the search sees a stopped token from its first check.
    stop.request_stop();
    const auto found = test::runTask(store.store->searchHistory(u"heron"_qs, 8, stop.get_token()));
    // Stopping is not a failure: there is a result, and it is empty.
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isEmpty());
}

TEST(HistoryStore, ClearHistoryLeavesNoPageTextInTheFiles)
{
    Store store;
    constexpr char word[] = "zanzibarquokka";
    // The word goes into the address, the title and both texts of every page, 200 times in each
    // text, so a trace left by any of them would show.
    for (int page = 0; page < 50; ++page) {
        const QString url = u"https://a.test/zanzibarquokka/"_qs + QString::number(page);
        const QString text = u"notes on the zanzibarquokka "_qs.repeated(200);
        ASSERT_TRUE(store.record({*URL::parse(url), u"The zanzibarquokka"_qs, text, text}));
    }
    // The helper's limit of 8 applies, though all 50 pages match.
    ASSERT_EQ(store.search(QString::fromLatin1(word)).size(), 8);
    EXPECT_TRUE(test::runTask(store.store->clearHistory()).value_or(false));
    EXPECT_TRUE(store.search(QString::fromLatin1(word)).isEmpty());
    // SQLite may leave deleted content in free pages and in the write-ahead log, where no query
    // shows it. The raw bytes are searched for that reason, with the store still open so that its
    // side files are included.
    for (const QString& file : {store.path, store.path + u"-wal"_qs, store.path + u"-shm"_qs}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(fileContents(file).contains(word));
    }

    // The store goes on as before.
    store.record({"https://a.test/after", "After", "a new page"});
    EXPECT_EQ(store.found(u"after"_qs), Addresses{"https://a.test/after"});
}

TEST(HistoryStore, ABrokenFileIsSetAsideAndANewOneMade)
{
    const QByteArray notADatabase = QByteArray("not a database at all, ").repeated(400);
    struct Case {
        const char* name;
        std::function<void(const QString& path)> damage;
    };
    const std::vector<Case> cases{
        {"not a database", [&](const QString& path) {
             // WriteOnly empties the file first, so nothing of the database remains.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(notADatabase);
         }},
        {"a damaged schema", [](const QString& path) {
             // ReadWrite keeps the rest of the file. The first 100 bytes still look like a SQLite
             // database, so the damage shows only once the schema is read.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Past the header, the first page holds the table of the schema.
             file.seek(100);
             file.write(QByteArray(3000, '\xA5'));
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Store store;
        store.record({"https://a.test/old", "Old page", "old words"});
        store.close();
        test.damage(store.path);
        // Read after the damage and before reopening, to check that the file set aside is the
        // damaged one, byte for byte.
        const QByteArray damaged = fileContents(store.path);
        store.reopen();

        store.record({"https://a.test/new", "New page", "new words"});
        EXPECT_EQ(store.found(u"page"_qs), Addresses{"https://a.test/new"});
        const QStringList aside
            = QDir(store.folder.path()).entryList({u"history.sqlite.broken-*"_qs}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << QDir(store.folder.path()).entryList().join(u' ').toStdString();
        EXPECT_EQ(fileContents(store.folder.file(aside[0])), damaged);

        // Later runs keep the new history.
        store.close();
        // A second opening must take the new file as sound and not set it aside as well.
        store.reopen();
        EXPECT_EQ(store.found(u"page"_qs), Addresses{"https://a.test/new"});
    }
}

TEST(HistoryStore, BrokenFileNamesAreNeverReused)
{
    test::TempFolder folder;
    const QString path = folder.file(u"history.sqlite"_qs);
    // A fixed time makes the name predictable, and asking twice with it forces a clash.
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const QString first = HistoryDatabase::brokenFileName(path, time);
    EXPECT_EQ(first, path + u".broken-2026-03-04T05:06:07Z"_qs);
    // The name depends on what is on the disk: once this file exists, the same second gives a name
    // ending in "-2".
    folder.write(QFileInfo(first).fileName(), "x");
    EXPECT_EQ(HistoryDatabase::brokenFileName(path, time), first + u"-2"_qs);
}

// The permission bits of a file or folder; 0 when there is none.
unsigned modeOf(const QString& path)
{
    struct stat status {};
    // The mask drops the file type and keeps the permission bits: 0100600 for a regular file
    // becomes 0600. A missing file gives 0, which differs from each mode expected below, so its
    // absence fails the check too.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? unsigned(status.st_mode & 07777) : 0u;
}

// The process's umask, for the life of the value.
class Umask {
public:
    // umask sets the new mask and returns the old one in one call. It holds for the whole process,
    // so files made on other threads follow it as well.
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }
    // A copy would restore the old mask a second time, perhaps while another value is still in
    // force.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

TEST(HistoryStore, TheFilesAndTheirFolderArePrivateToTheUser)
{
    // The usual umask, which lets everyone read what is made with the default modes.
    const Umask readableByAll(022);
    test::TempFolder folder;
    // Neither of the two folders exists yet, so the store has to make both, and both are checked.
    const QString dataFolder = folder.file(u"data/Verrin"_qs);
    const QString path = dataFolder + u"/history.sqlite"_qs;
    const QStringList files{path, path + u"-wal"_qs, path + u"-shm"_qs};
    // Must run while a store is open, since SQLite normally removes the -wal and -shm files when
    // the last connection closes.
    const auto expectPrivate = [&] {
        EXPECT_EQ(modeOf(folder.file(u"data"_qs)), 0700u);
        EXPECT_EQ(modeOf(dataFolder), 0700u);
        for (const QString& file : files)
            EXPECT_EQ(modeOf(file), 0600u) << file.toStdString();
    };
    {
        SCOPED_TRACE("made by the store");
        HistoryStore store(path);
        ASSERT_TRUE(test::runTask(store.recordVisit({address("https://a.test/"), u"A"_qs, std::nullopt, u"words"_qs}))
                .value_or(false));
        expectPrivate();
    }

    // An earlier run left them readable by all: the store sets them right
    // when it opens, before it writes anything.
    ASSERT_EQ(::chmod(QFile::encodeName(dataFolder).constData(), 0755), 0);
    for (const QString& file : files) {
        // Append makes the side files that closing removed and keeps the contents of the database.
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::Append));
        made.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    }
    {
        SCOPED_TRACE("left by an earlier run");
        HistoryStore store(path);
        // Only a search, so the modes must be put right without any visit being recorded.
        ASSERT_TRUE(test::runTask(store.searchHistory(u"words"_qs, 8)));
        expectPrivate();
    }
}

TEST(HistoryStore, WithoutADatabaseNothingIsFoundOrWritten)
{
    test::TempFolder folder;
    // The folder that should hold the file is a file.
    const QString blocker = folder.write(u"blocker"_qs, "x");
    HistoryStore store(blocker + u"/history.sqlite"_qs);
    // The default is true here, so a task without a result fails the test: the store must report
    // the failure itself.
    EXPECT_FALSE(test::runTask(store.recordVisit({address("https://a.test/"), u"A"_qs})).value_or(true));
    const auto found = test::runTask(store.searchHistory(u"a"_qs, 8));
    // A search without a database still gives a result, an empty one, while recording and clearing
    // report false.
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isEmpty());
    EXPECT_FALSE(test::runTask(store.clearHistory()).value_or(true));
}

}  // namespace
}  // namespace verrin
