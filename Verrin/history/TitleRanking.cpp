#include "Verrin/history/TitleRanking.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace verrin {
namespace {

// The full-text index's columns (title, address, text): a page's sizes
// record holds one word count for each, the averages record the number of
// pages and then one total for each.
constexpr int fullTextColumns = 3;
// A varint of SQLite's format takes at most nine bytes; the ninth gives
// all its eight bits.
constexpr int maxVarintBytes = 9;

// BM25's constants, as the full-text index's own bm25() has them.
constexpr double saturation = 1.2;
constexpr double lengthNormalization = 0.75;

// The numbers of a record of the full-text index's sizes: the first
// `Count` varints of `record`, or none when it is shorter (a damaged file).
template<size_t Count>
std::optional<std::array<std::int64_t, Count>> sizeRecord(std::span<const unsigned char> record)
{
    std::array<std::int64_t, Count> numbers{};
    size_t offset = 0;
    for (std::int64_t& number : numbers) {
        std::uint64_t value = 0;
        bool complete = false;
        for (int index = 0; index < maxVarintBytes && !complete; ++index) {
            if (offset >= record.size())
                return std::nullopt;
            const unsigned char byte = record[offset++];
            if (index == maxVarintBytes - 1) {
                value = (value << 8) | byte;
                complete = true;
            } else {
                value = (value << 7) | (byte & 0x7f);
                complete = (byte & 0x80) == 0;
            }
        }
        number = std::int64_t(value);
    }
    return numbers;
}

std::span<const unsigned char> blobOf(sqlite3_value* value)
{
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(value));
    return {bytes, bytes ? size_t(sqlite3_value_bytes(value)) : 0};
}

// The full-text index's averages record: the number of pages, then the
// words of each column in all of them together.
std::optional<std::array<std::int64_t, 1 + fullTextColumns>> fullTextTotals(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT block FROM pages_fts_data WHERE id = 1", -1, &statement, nullptr) != SQLITE_OK)
        return std::nullopt;
    std::optional<std::array<std::int64_t, 1 + fullTextColumns>> totals;
    if (sqlite3_step(statement) == SQLITE_ROW)
        totals = sizeRecord<1 + fullTextColumns>(blobOf(sqlite3_column_value(statement, 0)));
    sqlite3_finalize(statement);
    return totals;
}

// What bm25() works out once per query: the full-text index's mean page
// length in words and each phrase's inverse document frequency, and room
// for each phrase's weighted count in the current page.
struct QueryStatistics {
    double meanPageLength = 0;
    std::vector<double> inverseFrequencies;
    std::vector<double> frequencies;
};

int countPage(const Fts5ExtensionApi*, Fts5Context*, void* count)
{
    ++*static_cast<std::int64_t*>(count);
    return SQLITE_OK;
}

void deleteStatistics(void* statistics)
{
    delete static_cast<QueryStatistics*>(statistics);
}

// The statistics of the current query, worked out at its first page.
QueryStatistics* queryStatistics(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3* db)
{
    if (auto* known = static_cast<QueryStatistics*>(api->xGetAuxdata(fts, 0)))
        return known;
    const auto totals = fullTextTotals(db);
    if (!totals || (*totals)[0] <= 0)
        return nullptr;
    const std::int64_t pages = (*totals)[0];
    std::int64_t words = 0;
    for (int column = 1; column <= fullTextColumns; ++column)
        words += (*totals)[column];
    auto statistics = std::make_unique<QueryStatistics>();
    statistics->meanPageLength = double(words) / double(pages);
    const int phrases = api->xPhraseCount(fts);
    statistics->frequencies.assign(size_t(phrases), 0.0);
    for (int phrase = 0; phrase < phrases; ++phrase) {
        // The pages whose title holds the phrase: the same in either index.
        std::int64_t hits = 0;
        if (api->xQueryPhrase(fts, phrase, &hits, countPage) != SQLITE_OK)
            return nullptr;
        const double inverseFrequency = std::log((pages - hits + 0.5) / (hits + 0.5));
        statistics->inverseFrequencies.push_back(inverseFrequency <= 0.0 ? 1e-6 : inverseFrequency);
    }
    // SQLite owns it from here on, and deletes it at once when it fails.
    QueryStatistics* kept = statistics.release();
    if (api->xSetAuxdata(fts, kept, deleteStatistics) != SQLITE_OK)
        return nullptr;
    return kept;
}

// titles_bm25(pages_titles, weight, sizes); see the header.
void titlesBm25(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int argumentCount,
    sqlite3_value** arguments)
{
    if (argumentCount != 2) {
        sqlite3_result_error(result, "titles_bm25 takes a weight and a page's sizes", -1);
        return;
    }
    QueryStatistics* statistics = queryStatistics(api, fts, sqlite3_context_db_handle(result));
    const auto sizes = sizeRecord<fullTextColumns>(blobOf(arguments[1]));
    int instances = 0;
    if (!statistics || !sizes || api->xInstCount(fts, &instances) != SQLITE_OK) {
        sqlite3_result_error(result, "titles_bm25 found no sizes of the full-text index", -1);
        return;
    }
    // Every match lies in the title, whose column weight applies to each.
    const double weight = sqlite3_value_double(arguments[0]);
    std::vector<double>& frequencies = statistics->frequencies;
    std::fill(frequencies.begin(), frequencies.end(), 0.0);
    for (int instance = 0; instance < instances; ++instance) {
        int phrase = 0, column = 0, offset = 0;
        if (api->xInst(fts, instance, &phrase, &column, &offset) != SQLITE_OK) {
            sqlite3_result_error(result, "titles_bm25 could not read a match", -1);
            return;
        }
        frequencies[size_t(phrase)] += weight;
    }
    const double pageLength = double((*sizes)[0] + (*sizes)[1] + (*sizes)[2]);
    double score = 0.0;
    for (size_t phrase = 0; phrase < frequencies.size(); ++phrase) {
        // Term by term as bm25() has it, so that the result is the same to the last bit.
        score += statistics->inverseFrequencies[phrase]
            * ((frequencies[phrase] * (saturation + 1.0))
                / (frequencies[phrase]
                    + saturation
                        * (1 - lengthNormalization + lengthNormalization * pageLength / statistics->meanPageLength)));
    }
    sqlite3_result_double(result, -1.0 * score);
}

// The word of a title at a position, as the index holds it (folded).
struct WordAt {
    int position = 0;
    int passed = 0;
    std::optional<std::string> word;
};

int keepWordAt(void* context, int flags, const char* token, int size, int, int)
{
    auto* search = static_cast<WordAt*>(context);
    if (flags & FTS5_TOKEN_COLOCATED)
        return SQLITE_OK;
    if (search->passed++ != search->position)
        return SQLITE_OK;
    search->word = std::string(token, size_t(size));
    return SQLITE_DONE;
}

// title_word_query(pages_titles); see the header.
void titleWordQuery(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int, sqlite3_value**)
{
    int instances = 0;
    int phrase = 0, column = 0;
    WordAt search;
    const char* title = nullptr;
    int titleBytes = 0;
    if (api->xInstCount(fts, &instances) != SQLITE_OK || instances == 0
        || api->xInst(fts, 0, &phrase, &column, &search.position) != SQLITE_OK
        || api->xColumnText(fts, column, &title, &titleBytes) != SQLITE_OK) {
        sqlite3_result_error(result, "title_word_query found no match in the title", -1);
        return;
    }
    const int tokenized = api->xTokenize(fts, title, titleBytes, &search, keepWordAt);
    if ((tokenized != SQLITE_OK && tokenized != SQLITE_DONE) || !search.word) {
        sqlite3_result_error(result, "title_word_query could not read the title", -1);
        return;
    }
    // A word holds no quotes; doubling any keeps the phrase a phrase regardless.
    std::string query = "title : \"";
    for (const char character : *search.word)
        query += character == '"' ? std::string(2, '"') : std::string(1, character);
    query += '"';
    sqlite3_result_text(result, query.data(), int(query.size()), SQLITE_TRANSIENT);
}

}  // namespace

bool registerTitleRanking(sqlite3* db)
{
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api && api->xCreateFunction(api, "titles_bm25", nullptr, titlesBm25, nullptr) == SQLITE_OK
        && api->xCreateFunction(api, "title_word_query", nullptr, titleWordQuery, nullptr) == SQLITE_OK;
}

}  // namespace verrin
