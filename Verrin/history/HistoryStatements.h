#pragma once

// Every statement the history store runs, as constants of the program: the
// visit record, the ranking query and the steps of Clear History. (The
// schema is the database's own, in HistoryDatabase.cpp.)

#include "Verrin/history/HistoryDatabase.h"
#include "Verrin/history/SearchTerms.h"

#include <cstddef>

namespace verrin::historyStatements {

// One row per address: a first visit inserts it, a later one renews title,
// source, text and time and adds ?6 (1 for a visit, 0 for a refresh).
inline constexpr SQL visitUpsert = R"(INSERT INTO pages (url, title, source, text, last_visit, visits)
VALUES (?1, ?2, ?3, ?4, ?5, 1)
ON CONFLICT (url) DO UPDATE SET title = excluded.title, source = excluded.source, text = excluded.text,
    last_visit = excluded.last_visit, visits = visits + ?6)";

// Statement texts joined at compile time, for parts that two statements share.
template<size_t... Sizes>
struct JoinedText {
    consteval JoinedText(const char (&... parts)[Sizes])
    {
        size_t end = 0;
        for (const char* part : {parts...}) {
            while (*part)
                text[end++] = *part++;
        }
        text[end] = 0;
    }
    char text[(Sizes + ...) - sizeof...(Sizes) + 1] = {};
};

// The ranking of the prefix query ?1's matches, at most ?2, below comes in
// two ways that give the same pages in the same order: BM25 with the title
// weighing most, then the address, then the text; lowered by 0.15 per visit
// (up to 20 visits) and by 0.02 per day that the last visit is younger than
// 30 days. The snippet is up to 14 words of the text around the matches.
// The matches are ranked first from the indexes alone, then only the best
// are read whole: a short prefix matches thousands of pages.
inline constexpr char visitBonus[] = R"( - min(p.visits, 20) * 0.15
               - max(0, 30 - (unixepoch() - p.last_visit) / 86400.0) * 0.02 AS score)";
inline constexpr char bestLimit[] = R"(
    ORDER BY score
    LIMIT ?2))";
inline constexpr char bestRead[] = R"(
SELECT p.url, p.title, snippet(pages_fts, 2, char(1), char(2), '…', 14), p.last_visit, p.visits)";

// Any query: its matches found in the full-text index.
inline constexpr char fullTextBest[] = R"(WITH best AS (
    SELECT pages_fts.rowid AS id, bm25(pages_fts, 12.0, 6.0, 1.0))";
inline constexpr char fullTextMatches[] = R"(
    FROM pages_fts JOIN pages p INDEXED BY pages_ranking ON p.id = pages_fts.rowid
    WHERE pages_fts MATCH ?1)";
inline constexpr char fullTextBestRows[] = R"(
FROM best JOIN pages_fts ON pages_fts.rowid = best.id JOIN pages p ON p.id = best.id
WHERE pages_fts MATCH ?1
ORDER BY best.score)";
inline constexpr JoinedText fullTextRanking(
    fullTextBest, visitBonus, fullTextMatches, bestLimit, bestRead, fullTextBestRows);
inline constexpr SQL rankingQuery = fullTextRanking.text;

// A query that looks in titles only: its matches found in the index of
// titles, with the full-text index's BM25 score, and the best ones matched
// in the full-text index by a word of their titles (see TitleRanking.h).
inline constexpr char titlesBest[] = R"(WITH best AS (
    SELECT pages_titles.rowid AS id,
        titles_bm25(pages_titles, 12.0, sizes.sz))";
inline constexpr char titlesMatches[] = R"(
    FROM pages_titles JOIN pages_fts_docsize sizes ON sizes.id = pages_titles.rowid
        JOIN pages p INDEXED BY pages_ranking ON p.id = pages_titles.rowid
    WHERE pages_titles MATCH ?1)";
inline constexpr char titlesWords[] = R"(,
words AS (
    SELECT best.id, best.score, title_word_query(pages_titles) AS query
    FROM best CROSS JOIN pages_titles ON pages_titles.rowid = best.id
    WHERE pages_titles MATCH ?1))";
// CROSS JOIN keeps the order: each of the best looked up by its id.
inline constexpr char titlesBestRows[] = R"(
FROM words CROSS JOIN pages_fts ON pages_fts.rowid = words.id CROSS JOIN pages p ON p.id = words.id
WHERE pages_fts MATCH words.query
ORDER BY words.score)";
inline constexpr JoinedText titlesRanking(
    titlesBest, visitBonus, titlesMatches, bestLimit, titlesWords, bestRead, titlesBestRows);
inline constexpr SQL titleRankingQuery = titlesRanking.text;

// The ranking query for prefixQuery(words).
inline SQL rankingQueryFor(const QStringList& words)
{
    return looksInTitlesOnly(words) ? titleRankingQuery : rankingQuery;
}

inline constexpr SQL deleteAllPages = "DELETE FROM pages";
inline constexpr SQL rebuildIndex = "INSERT INTO pages_fts(pages_fts) VALUES ('rebuild')";
inline constexpr SQL rebuildTitleIndex = "INSERT INTO pages_titles(pages_titles) VALUES ('rebuild')";
inline constexpr SQL vacuum = "VACUUM";
// Answers one row: whether the checkpoint was blocked, and frame counts.
inline constexpr SQL truncateJournal = "PRAGMA wal_checkpoint(TRUNCATE)";

}  // namespace verrin::historyStatements
