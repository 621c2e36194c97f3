#pragma once

// Two FTS5 auxiliary functions of the index of titles alone, for a query
// that looks in titles only: the full-text index's BM25 score of a page,
// and a query that finds the page cheaply in the full-text index.
//
// The full-text index (pages_fts: title, address and text) keeps its
// entries of one- and two-letter prefixes for all three columns together,
// so a short prefix looked for in titles reads entries for nearly every
// page's text to keep the few in titles. The titles have an index of
// their own (pages_titles) whose entries hold titles only. For a query
// whose phrases all lie in the title column, the full-text index's BM25
// score depends on that index only through its sizes: how many pages it
// holds, how many words all of them have together, and how many words the
// page has; everything else (which pages match, how often each phrase
// occurs in a title, how many pages hold each phrase) the titles' index
// gives alike. So
//
//     titles_bm25(pages_titles, weight, sizes)
//
// with `sizes` the page's record in the full-text index's table of sizes
// (pages_fts_docsize.sz) returns exactly what bm25(pages_fts, weight, ...)
// returns for the same query on the full-text index: the same formula
// computed in the same order, with the full-text index's totals read from
// its averages record (pages_fts_data, id 1) once per query.
//
// The snippet of the text column that the ranking shows needs the page
// matched in the full-text index, where looking up one page by a short
// prefix reads much of that prefix's long entries again. For such a query
// no match lies in the text, and the snippet of a column without matches
// is the same for any query that matches the page elsewhere: the column's
// first words. So
//
//     title_word_query(pages_titles)
//
// returns a full-text query for a single word, the first of the page's
// title that the query matched, as the index holds it: title : "word".
// It matches the page, from entries that a whole word keeps short.

struct sqlite3;

namespace verrin {

// Registers titles_bm25 and title_word_query on the connection; false
// when it has no FTS5.
bool registerTitleRanking(sqlite3* db);

}  // namespace verrin
