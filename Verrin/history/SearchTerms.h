#pragma once

// How typed text becomes a full-text query: the text is cut into words of
// letters and digits, and each word becomes a quoted prefix term. Whatever
// the user typed (quotes, "*", NEAR, AND, column names) is never query
// syntax: every word is a run of letters and digits inside double quotes.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace verrin {

// Words past this many are not searched for: a page of pasted text would
// otherwise make one query of thousands of prefix scans.
constexpr qsizetype maxSearchWords = 32;

// The words of `text`: maximal runs of user-perceived characters whose
// first scalar is a letter or a digit (of any script); everything else
// separates words. At most maxSearchWords, in order.
QStringList searchWords(QStringView text);

// Words of at most this many characters begin a word of nearly every page
// and of every address ("https", "www", "com"), so a query of nothing but
// such words looks in titles only: there the first letters typed lead
// somewhere, and ranking every page of a large history for them would take
// longer than the next keystroke.
constexpr qsizetype maxTitleOnlyWordLength = 2;

// Whether prefixQuery(words) looks in titles only: every word is short.
bool looksInTitlesOnly(const QStringList& words);

// The query of prefix terms that requires every word: "word"* "other"* ...,
// limited to the title column when every word is short.
QString prefixQuery(const QStringList& words);

}  // namespace verrin
