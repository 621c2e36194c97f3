#pragma once

// Every statement the history store runs, as constants of the program: the
// visit record, the ranking query and the steps of Clear History. (The
// schema is the database's own, in HistoryDatabase.cpp.)

#include "Verrin/history/HistoryDatabase.h"

namespace verrin::historyStatements {

// One row per address: a first visit inserts it, a later one renews title,
// source, text and time and adds ?6 (1 for a visit, 0 for a refresh).
inline constexpr SQL visitUpsert = R"(INSERT INTO pages (url, title, source, text, last_visit, visits)
VALUES (?1, ?2, ?3, ?4, ?5, 1)
ON CONFLICT (url) DO UPDATE SET title = excluded.title, source = excluded.source, text = excluded.text,
    last_visit = excluded.last_visit, visits = visits + ?6)";

// The best matches of the prefix query ?1, at most ?2: BM25 with the title
// weighing most, then the address, then the text; lowered by 0.15 per visit
// (up to 20 visits) and by 0.02 per day that the last visit is younger than
// 30 days. The snippet is up to 14 words of the text around the matches.
// The matches are ranked first from the index alone, then only the best are
// read whole: a short prefix matches thousands of pages.
inline constexpr SQL rankingQuery = R"(WITH best AS (
    SELECT pages_fts.rowid AS id, bm25(pages_fts, 12.0, 6.0, 1.0) - min(p.visits, 20) * 0.15
               - max(0, 30 - (strftime('%s','now') - p.last_visit) / 86400.0) * 0.02 AS score
    FROM pages_fts JOIN pages p INDEXED BY pages_ranking ON p.id = pages_fts.rowid
    WHERE pages_fts MATCH ?1
    ORDER BY score
    LIMIT ?2)
SELECT p.url, p.title, snippet(pages_fts, 2, char(1), char(2), '…', 14), p.last_visit, p.visits
FROM best JOIN pages_fts ON pages_fts.rowid = best.id JOIN pages p ON p.id = best.id
WHERE pages_fts MATCH ?1
ORDER BY best.score)";

inline constexpr SQL deleteAllPages = "DELETE FROM pages";
inline constexpr SQL rebuildIndex = "INSERT INTO pages_fts(pages_fts) VALUES ('rebuild')";
inline constexpr SQL vacuum = "VACUUM";
// Answers one row: whether the checkpoint was blocked, and frame counts.
inline constexpr SQL truncateJournal = "PRAGMA wal_checkpoint(TRUNCATE)";

}  // namespace verrin::historyStatements
