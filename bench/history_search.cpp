// The history search and the visit record over 20,000 generated pages
// (about 100 MiB of text): the 50th and 95th percentiles of two-word
// queries, of one- and two-letter prefixes and of the visit upsert, each
// beside the same statement run through the sqlite3 library directly on a
// copy of the same database ("bare"), measured in the same run; "ratio" is
// our median over the bare one.
//
// The generated database is kept in the temporary folder between runs
// (it takes a minute to make); each run works on fresh copies of it.

#include "Verrin/history/HistoryDatabase.h"
#include "Verrin/history/HistoryStatements.h"
#include "Verrin/history/HistoryStore.h"
#include "Verrin/history/SearchTerms.h"
#include "Verrin/history/TitleRanking.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>

using namespace verrin;

namespace {

// The stored text comes to at least 20,000 x 5,000 = 100 million characters. BM_Visit also takes
// its page indexes modulo this count.
constexpr int pageCount = 20'000;
// A lower bound: generatedPage adds whole lines until the text reaches it, so a page ends slightly
// longer. The words are ASCII, so characters and UTF-8 bytes agree.
constexpr int textBytesPerPage = 5'000;
constexpr int vocabularySize = 30'000;
constexpr int resultLimit = 8;
// Bump when the generated pages change, so an old file is not reused.
constexpr int generation = 5;

// Made-up words of one to three syllables, built like English ones (onset,
// vowel, coda), the first ones most frequent (Zipf's law).
struct Vocabulary {
    // The position is the rank: words[0] is the most frequent. The words are distinct, which
    // twoWordQueries relies on when it sorts them into sets by rank.
    std::vector<QString> words;
    std::discrete_distribution<int> frequency;

    // Draws from the caller's generator and leaves it advanced, so the seed fixes the words, and
    // pages made afterwards continue the same sequence.
    explicit Vocabulary(std::mt19937& random)
    {
        // The repeated empty strings are weights: 2 of 46 onsets and 3 of 18 codas are empty, so a
        // syllable may start with its vowel or end with it.
        static const char* const onsets[] = {"b", "c", "d", "f", "g", "h", "j", "k", "l", "m", "n", "p", "r", "s",
            "t", "v", "w", "y", "z", "bl", "br", "ch", "cl", "cr", "dr", "fl", "fr", "gl", "gr", "pl", "pr", "qu",
            "sc", "sh", "sk", "sl", "sm", "sn", "sp", "st", "sw", "th", "tr", "wh", "", ""};
        static const char* const vowels[] = {"a", "e", "i", "o", "u", "ai", "ea", "ee", "oo", "ou", "ie", "oa", "y"};
        static const char* const codas[] = {"", "", "", "n", "r", "s", "t", "l", "m", "nd", "st", "ng", "ck", "rt",
            "ll", "sh", "x", "nt"};
        std::uniform_int_distribution<int> onset(0, std::size(onsets) - 1);
        std::uniform_int_distribution<int> vowel(0, std::size(vowels) - 1);
        std::uniform_int_distribution<int> coda(0, std::size(codas) - 1);
        // The weights stand for 0, 1, 2 and 3 syllables: none is never drawn, one and two come 40%
        // of the time each, three 20%.
        std::discrete_distribution<int> syllables{0, 4, 4, 2};
        std::vector<double> weights;
        QSet<QString> taken;
        while (int(words.size()) < vocabularySize) {
            QString word;
            for (int part = syllables(random); part > 0; --part)
                word += QLatin1String(onsets[onset(random)]) + QLatin1String(vowels[vowel(random)])
                    + QLatin1String(codas[coda(random)]);
            // A lone vowel or a word already taken is dropped and drawn again, so the loop runs
            // until there are vocabularySize distinct words.
            if (word.size() < 2 || taken.contains(word))
                continue;
            taken.insert(word);
            words.push_back(word);
            // The size is read after the push, so the weights run 1, 1/2, 1/3 and so on; the tenth
            // word weighs 0.1. The distribution normalises them itself.
            weights.push_back(1.0 / double(words.size()));
        }
        frequency = std::discrete_distribution<int>(weights.begin(), weights.end());
    }

    // The reference points into `words` and is good only as long as the vocabulary lives.
    const QString& next(std::mt19937& random) { return words[frequency(random)]; }
};

struct GeneratedPage {
    QString url;
    QString title;
    QString text;
};

// The index fixes only the site and the number in the URL; the words come from the generator's
// current state, so the same index gives another text at another point of the sequence.
GeneratedPage generatedPage(int index, Vocabulary& vocabulary, std::mt19937& random)
{
    static const char* const domains[] = {".com", ".org", ".net", ".io", ".dev", ".de"};
    GeneratedPage page;
    // 500 sites, their pages in folders.
    const int site = index % 500;
    // Site words are ranks 200 to 699, so the 500 hosts differ. Index 1234 is site 234: words[434]
    // with domain 234 % 6 = 0, ".com". The index at the end keeps the URLs of one run of indexes
    // distinct.
    page.url = u"https://"_qs + vocabulary.words[200 + site] + QLatin1String(domains[site % std::size(domains)])
        + u'/' + vocabulary.next(random) + u'/' + vocabulary.next(random) + u'-' + QString::number(index) + u".md"_qs;
    for (int word = 0; word < 4; ++word)
        page.title += (word ? u" "_qs : QString()) + vocabulary.next(random);
    // Each line is twelve words, each followed by a space, then a full stop and a line break. A
    // split at spaces therefore joins the stop and the break to the first word of the next line.
    while (page.text.size() < textBytesPerPage) {
        for (int word = 0; word < 12; ++word)
            page.text += vocabulary.next(random) + u' ';
        page.text += u".\n"_qs;
    }
    return page;
}

// Ends the process on any result but the three that mean success, with the connection's last
// message. Both outcomes of a step, a row or the end, pass.
void check(int result, sqlite3* db)
{
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        qFatal("sqlite: %s", sqlite3_errmsg(db));
}

// The pristine generated database, made once.
QString generatedDatabase()
{
    const QString path
        = QDir::tempPath() + u"/verrin-bench-history-"_qs + QString::number(generation) + u".sqlite"_qs;
    // A file under this name counts as complete, because the rename below gives it the name only
    // after everything is written. A run cut short leaves just the partial file, which the next
    // one removes.
    if (QFileInfo(path).size() > 0)
        return path;
    const QString partial = path + u".partial"_qs;
    // The side files must go with the database: SQLite would otherwise take a leftover write-ahead
    // log for part of the new file.
    for (const QString& file : {partial, partial + u"-wal"_qs, partial + u"-shm"_qs})
        QFile::remove(file);
    // The database makes the schema (the store opens it only with its first operation).
    if (!HistoryDatabase(partial).isOpen())
        qFatal("cannot make the history database");
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(partial).constData(), &db), db);
    // One transaction around all the rows; without it each insert would be committed separately,
    // which is far slower.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, historyStatements::visitUpsert.text(), -1, &insert, nullptr), db);
    // A fixed seed, so the pages come out the same whenever the file is made again.
    std::mt19937 random(1);
    Vocabulary vocabulary(random);
    std::uniform_real_distribution<double> age(0, 60 * 86400.0);
    // Visits are spread over the 60 days before the file was made. A reused file keeps those
    // times, so they grow older from run to run.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    for (int index = 0; index < pageCount; ++index) {
        const GeneratedPage page = generatedPage(index, vocabulary, random);
        const QByteArray url = page.url.toUtf8(), title = page.title.toUtf8(), text = page.text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes: the arrays die at the end of each pass,
        // while the statement and its bindings live on.
        sqlite3_bind_text(insert, 1, url.constData(), int(url.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_null(insert, 3);
        sqlite3_bind_text(insert, 4, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 5, now - age(random));
        sqlite3_bind_int(insert, 6, 1);
        check(sqlite3_step(insert), db);
        // A statement must be reset before it can be bound and run again.
        sqlite3_reset(insert);
    }
    // Must come before the close, since sqlite3_close refuses a connection that still has
    // statements.
    sqlite3_finalize(insert);
    // The checkpoint has to follow the commit. It moves the write-ahead log into the main file, so
    // that renaming or copying that one file carries all the rows.
    check(sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    QFile::rename(partial, path);
    QFile::remove(partial + u"-wal"_qs);
    QFile::remove(partial + u"-shm"_qs);
    return path;
}

// A fresh copy of the generated database under `name`.
QString workingCopy(const QString& name)
{
    const QString path = QDir::tempPath() + u"/verrin-bench-history-"_qs + name + u".sqlite"_qs;
    // QFile::copy does not overwrite, so an older copy has to go first, and its side files must
    // not be applied to the new one.
    for (const QString& file : {path, path + u"-wal"_qs, path + u"-shm"_qs})
        QFile::remove(file);
    QFile::copy(generatedDatabase(), path);
    return path;
}

// Two separate files, so that visits written through one way never change what the other way reads
// or writes.
struct Copies {
    QString ours = workingCopy(u"ours"_qs);
    QString bare = workingCopy(u"bare"_qs);
};

Copies& copies()
{
    // Made at the first call and shared by all rows of the run. The visit rows are registered
    // after the search rows, so in the default order the searches run before any visit has been
    // added.
    static Copies copies;
    return copies;
}

HistoryStore& store()
{
    static HistoryStore store(copies().ours);
    return store;
}

sqlite3* bareConnection()
{
    // Opened at the first call and kept until the process ends. The warm-up pass in measure makes
    // that call, which keeps the opening out of the samples.
    static sqlite3* const db = [] {
        sqlite3* db = nullptr;
        check(sqlite3_open(QFile::encodeName(copies().bare).constData(), &db), db);
        // The store's own settings, so that only the statements' way differs.
        check(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;", nullptr, nullptr, nullptr), db);
        check(sqlite3_exec(db, HistoryDatabase::connectionSettings, nullptr, nullptr, nullptr), db);
        if (!registerTitleRanking(db))
            qFatal("cannot register the title ranking");
        return db;
    }();
    return db;
}

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The time covers splitting the words, building the query, preparing the statement, reading all
// rows and finalizing; the statement is prepared anew on each call.
double bareSearch(const QString& text)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = bareConnection();
    const QStringList words = searchWords(text);
    const QByteArray query = prefixQuery(words).toUtf8();
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, historyStatements::rankingQueryFor(words).text(), -1, &statement, nullptr), db);
    // SQLITE_STATIC lets SQLite use the bytes in place; `query` outlives the statement, which is
    // finalized before the function returns.
    sqlite3_bind_text(statement, 1, query.constData(), int(query.size()), SQLITE_STATIC);
    sqlite3_bind_int(statement, 2, resultLimit);
    // Reading the columns makes SQLite produce their values, so that the work of fetching a result
    // is measured along with finding it.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < 3; ++column)
            benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
        benchmark::DoNotOptimize(sqlite3_column_double(statement, 3));
        benchmark::DoNotOptimize(sqlite3_column_int(statement, 4));
    }
    sqlite3_finalize(statement);
    return milliseconds(timer);
}

double ourSearch(const QString& text)
{
    QElapsedTimer timer;
    timer.start();
    // waitFor blocks until the task is done, so the time includes handing the search to the store
    // and getting the matches back.
    const QList<HistoryMatch> matches = QCoro::waitFor(store().searchHistory(text, resultLimit));
    benchmark::DoNotOptimize(matches.size());
    return milliseconds(timer);
}

// Takes a copy, because it sorts, and needs at least one sample. With 200 samples, 0.5 picks index
// 100 and 0.95 index 190; the minimum keeps a fraction of 1 on the last sample.
double percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(fraction * double(samples.size())))];
}

// Runs `ours` and `bare` in turn over every input, after one pass to warm
// the caches, and reports both percentiles and their ratio.
void measure(benchmark::State& state, const QStringList& inputs, const std::function<double(const QString&)>& ours,
    const std::function<double(const QString&)>& bare, int rounds)
{
    // This pass also opens the store and the bare connection. For BM_Visit it does more: it writes
    // the revisited pages into both databases, so that the timed visits find them known.
    for (const QString& input : inputs) {
        bare(input);
        ours(input);
    }
    std::vector<double> ourTimes, bareTimes;
    // The benchmarks ask for one iteration, so the repetition lies in `rounds`: 50 inputs and 4
    // rounds give 200 samples for each way.
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (const QString& input : inputs) {
                // The two ways alternate input by input, so a slow spell of the machine falls on
                // both and the ratio suffers less.
                bareTimes.push_back(bare(input));
                ourTimes.push_back(ours(input));
            }
        }
        // The reported time is our median, not the length of the loop; the library expects
        // seconds.
        state.SetIterationTime(percentile(ourTimes, 0.5) / 1000.0);
    }
    state.counters["p50_ms"] = percentile(ourTimes, 0.5);
    state.counters["p95_ms"] = percentile(ourTimes, 0.95);
    state.counters["bare_p50_ms"] = percentile(bareTimes, 0.5);
    state.counters["bare_p95_ms"] = percentile(bareTimes, 0.95);
    state.counters["ratio"] = percentile(ourTimes, 0.5) / percentile(bareTimes, 0.5);
    state.counters["ratio_p95"] = percentile(ourTimes, 0.95) / percentile(bareTimes, 0.95);
}

// Two words of a generated page's text, as a reader remembers them: words
// of middling frequency (ranks 100 to 5,000), not the commonest ones.
QStringList twoWordQueries()
{
    std::mt19937 random(2);
    Vocabulary vocabulary(random);
    // `common` gets ranks 100 to 4,999. `rare` gets all the others, the 100 most frequent words
    // included.
    QSet<QString> common, rare;
    for (int rank = 0; rank < vocabularySize; ++rank)
        (rank < 100 || rank >= 5000 ? rare : common).insert(vocabulary.words[rank]);
    QStringList queries;
    // A page that yields fewer than two such words adds no query, so more than 50 pages may be
    // generated.
    for (int page = 0; queries.size() < 50; ++page) {
        QStringList remembered;
        for (const QString& word : generatedPage(page, vocabulary, random).text.split(u' ', Qt::SkipEmptyParts)) {
            if (common.contains(word) && !rare.contains(word) && !remembered.contains(word))
                remembered.append(word);
        }
        // The first word and the middle one: of 9 remembered words, numbers 0 and 4; of 2, numbers
        // 0 and 1. They always differ, as the list holds no duplicates.
        if (remembered.size() >= 2)
            queries.append(remembered[0] + u' ' + remembered[remembered.size() / 2]);
    }
    return queries;
}

// Gives 26 distinct prefixes and needs a length of at least 2: generated words begin with only 25
// different letters, none with x, so single letters could never fill the list.
QStringList prefixes(int length)
{
    std::mt19937 random(3);
    Vocabulary vocabulary(random);
    QStringList queries;
    for (int query = 0; queries.size() < 26; ++query) {
        // Steps of 97 spread the picks over the ranks: 0, 97, 194 and so on. A word shorter than
        // the length is taken whole.
        const QString prefix = vocabulary.words[query * 97 % vocabularySize].left(length);
        if (!queries.contains(prefix))
            queries.append(prefix);
    }
    return queries;
}

void BM_SearchTwoWords(benchmark::State& state)
{
    measure(state, twoWordQueries(), ourSearch, bareSearch, 4);
}
BENCHMARK(BM_SearchTwoWords)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchOneLetter(benchmark::State& state)
{
    QStringList letters;
    for (char letter = 'a'; letter <= 'z'; ++letter)
        letters.append(QString(QLatin1Char(letter)));
    measure(state, letters, ourSearch, bareSearch, 4);
}
BENCHMARK(BM_SearchOneLetter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchTwoLetters(benchmark::State& state)
{
    measure(state, prefixes(2), ourSearch, bareSearch, 4);
}
BENCHMARK(BM_SearchTwoLetters)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Three letters go to the full-text index, snippets and all.
void BM_SearchThreeLetters(benchmark::State& state)
{
    measure(state, prefixes(3), ourSearch, bareSearch, 4);
}
BENCHMARK(BM_SearchThreeLetters)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Selects what pageFor changes in a page before each visit: its URL, its text or neither.
enum class VisitKind { newPage, changedPage, unchangedPage };

// A visit written by the upsert: of a page new to the history (a row and its
// index entry added), of a known page whose text changed (the row renewed,
// its index entry replaced), and of a known page as it was (the row
// renewed, the index untouched).
void BM_Visit(benchmark::State& state, VisitKind kind)
{
    std::mt19937 random(4);
    Vocabulary vocabulary(random);
    QStringList indexes;
    // The largest product is 199 x 97 = 19,303, below pageCount, so the 200 indexes are distinct.
    for (int visit = 0; visit < 200; ++visit)
        indexes.append(QString::number(visit * 97 % pageCount));
    // Generated before anything is timed, and keyed by the index as text because measure hands its
    // inputs over as strings.
    QHash<QString, GeneratedPage> pages;
    for (const QString& index : indexes)
        pages.insert(index, generatedPage(index.toInt(), vocabulary, random));
    // Counts the calls of pageFor from both ways together, so a number is never used twice within
    // one run of the function.
    int round = 0;
    const auto pageFor = [&](const QString& index) {
        GeneratedPage page = pages.value(index);
        ++round;
        // The same address at each visit of an index, so after the warm-up pass the page is known
        // unless the kind is newPage.
        page.url = u"https://revisited.example/"_qs + index;
        if (kind == VisitKind::newPage)
            page.url = u"https://new.example/"_qs + QString::number(round);
        // The number goes onto a fresh copy, so the text does not grow from visit to visit, yet
        // differs from the one stored before. For the first index the bare way writes 1 in the
        // warm-up and 401 when timed.
        if (kind == VisitKind::changedPage)
            page.text += QString::number(round);
        return page;
    };
    const auto ours = [&](const QString& index) {
        const GeneratedPage page = pageFor(index);
        // Started after the page is made, so only the parsing, the hand-over and the write are
        // timed.
        QElapsedTimer timer;
        timer.start();
        HistoryStore::Visit visit{*URL::parse(page.url), page.title, std::nullopt, page.text};
        benchmark::DoNotOptimize(QCoro::waitFor(store().recordVisit(std::move(visit))));
        return milliseconds(timer);
    };
    const auto bare = [&](const QString& index) {
        const GeneratedPage page = pageFor(index);
        QElapsedTimer timer;
        timer.start();
        sqlite3* db = bareConnection();
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(db, historyStatements::visitUpsert.text(), -1, &statement, nullptr), db);
        const QByteArray url = page.url.toUtf8(), title = page.title.toUtf8(), text = page.text.toUtf8();
        // The byte arrays outlive the statement, so SQLite needs no copies here, unlike in the
        // loop that fills the generated database.
        sqlite3_bind_text(statement, 1, url.constData(), int(url.size()), SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, title.constData(), int(title.size()), SQLITE_STATIC);
        sqlite3_bind_null(statement, 3);
        sqlite3_bind_text(statement, 4, text.constData(), int(text.size()), SQLITE_STATIC);
        sqlite3_bind_double(statement, 5, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
        sqlite3_bind_int(statement, 6, 1);
        // No transaction is open, so the write commits by itself, and that cost is part of the
        // time.
        check(sqlite3_step(statement), db);
        sqlite3_finalize(statement);
        return milliseconds(timer);
    };
    // One round gives 200 samples for each way, after the 200 visits of the warm-up.
    measure(state, indexes, ours, bare, 1);
}
BENCHMARK_CAPTURE(BM_Visit, new_page, VisitKind::newPage)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Visit, changed_page, VisitKind::changedPage)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Visit, unchanged_page, VisitKind::unchangedPage)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
