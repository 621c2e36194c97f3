/*
 * Cuts typed text into words and joins them into a query, whose reach depends on how long the
 * words are. For example, "C++ news" gives the words C and news and the query "C"* "news"*, while
 * "ab c" gives title : ("ab"* "c"*).
 */
#include "Verrin/history/SearchTerms.h"

#include "base/UnicodeText.h"

#include <algorithm>

namespace verrin {
namespace {

qsizetype characterCount(QStringView word)
{
    qsizetype count = 0;
    Characters characters(word);
    for (Character character; characters.next(character);)
        ++count;
    return count;
}

}  // namespace

QStringList searchWords(QStringView text)
{
    // Composed text, so that a typed accent stays one letter with its base.
    const QString composed = normalizedNFC(text.toString());
    QStringList words;
    QString word;
    Characters characters(composed);
    Character character;
    while (words.size() < maxSearchWords && characters.next(character)) {
        if (isLetterOrNumber(character.first)) {
            word += QStringView(composed).sliced(character.start, character.length);
            continue;
        }
        // Several separators in a row add no empty words, and the exchange leaves `word` empty for
        // the next run.
        if (!word.isEmpty())
            words.append(std::exchange(word, QString()));
    }
    // A word that ends with the text has no separator after it to close it.
    if (!word.isEmpty() && words.size() < maxSearchWords)
        words.append(word);
    return words;
}

bool looksInTitlesOnly(const QStringList& words)
{
    // all_of is true for an empty list, so emptiness is tested first.
    return !words.isEmpty() && std::all_of(words.begin(), words.end(), [](const QString& word) {
        return characterCount(word) <= maxTitleOnlyWordLength;
    });
}

QString prefixQuery(const QStringList& words)
{
    QStringList terms;
    terms.reserve(words.size());
    for (QString word : words) {
        // Words hold no quotes; doubling any keeps a term a term regardless.
        word.replace(u'"', u"\"\""_qs);
        terms.append(u'"' + word + u"\"*"_qs);
    }
    const QString query = terms.join(u' ');
    if (looksInTitlesOnly(words))
        return u"title : ("_qs + query + u')';
    return query;
}

}  // namespace verrin
