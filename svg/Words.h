#pragma once

// Splitting and trimming of value texts, shared by the CSS and value parsers.
// White space is Unicode White_Space (line breaks included); blanks are the
// space separators and the tab, without line breaks.

#include <QString>
#include <QStringView>

#include <vector>

namespace verrin::svg {

bool isBlank(char32_t c);

QStringView trimmedBlanks(QStringView text);
// Unicode White_Space at both ends.
QStringView trimmedSpace(QStringView text);
// Only the characters of `characters`, at both ends.
QStringView trimmedOf(QStringView text, QStringView characters);

// The maximal runs of characters that are not white space.
std::vector<QStringView> splitWords(QStringView text);
// The same, with "/" separating words too.
std::vector<QStringView> splitRadiusWords(QStringView text);
// Pieces between commas and white space, empty ones dropped.
std::vector<QStringView> splitAtCommasAndSpaces(QStringView text);

// The first position from `from` on of a character outside quotes for which
// `stops(character, depth)` holds, `depth` counting the parentheses open
// there; -1 when there is none. A quote runs to the next same quote.
template<typename Stops>
qsizetype findOutsideQuotes(QStringView text, qsizetype from, Stops stops)
{
    QChar quote;
    int depth = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'')
            quote = c;
        else if (stops(c, depth))
            return i;
        else if (c == u'(')
            ++depth;
        else if (c == u')' && depth > 0)
            --depth;
    }
    return -1;
}

// True when the text holds "var(" in any letter case.
bool containsVar(QStringView text);

}  // namespace verrin::svg
