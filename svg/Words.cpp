/*
 * Trims and splits value texts into views of the caller's characters, so that text must outlive
 * the results. The splitters share one template and differ only in the separator test they pass
 * it.
 */
#include "svg/Words.h"

#include "base/UnicodeText.h"

namespace verrin::svg {

namespace {

template<typename IsSeparator>
std::vector<QStringView> split(QStringView text, IsSeparator isSeparator)
{
    std::vector<QStringView> words;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = scalarAt(text, i);
        // A scalar above 0xFFFF fills two UTF-16 units; stepping over both keeps a surrogate pair
        // whole.
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        if (isSeparator(c)) {
            // With start at -1 no word is open, so neighbouring separators yield no empty words:
            // "a,, b" split at commas gives "a" and "b".
            if (start >= 0)
                words.push_back(text.sliced(start, i - start));
            start = -1;
        } else if (start < 0)
            start = i;
        i += width;
    }
    if (start >= 0)
        words.push_back(text.sliced(start));
    return words;
}

template<typename IsTrimmed>
QStringView trimmed(QStringView text, IsTrimmed isTrimmed)
{
    // Tests single UTF-16 units, unlike split, so isTrimmed sees surrogate halves separately.
    while (!text.isEmpty() && isTrimmed(text.front().unicode()))
        text = text.sliced(1);
    while (!text.isEmpty() && isTrimmed(text.back().unicode()))
        text.chop(1);
    return text;
}

}  // namespace

bool isBlank(char32_t c)
{
    // The tab is a control character, not a space separator, so it is named here.
    return c == U'\t' || isSpaceSeparator(c);
}

QStringView trimmedBlanks(QStringView text)
{
    return trimmed(text, isBlank);
}

QStringView trimmedSpace(QStringView text)
{
    return trimmedWhiteSpace(text);
}

QStringView trimmedOf(QStringView text, QStringView characters)
{
    return trimmed(text, [characters](char16_t c) { return characters.contains(QChar(c)); });
}

std::vector<QStringView> splitWords(QStringView text)
{
    return split(text, isWhiteSpace);
}

std::vector<QStringView> splitRadiusWords(QStringView text)
{
    return split(text, [](char32_t c) { return c == U'/' || isWhiteSpace(c); });
}

std::vector<QStringView> splitAtCommasAndSpaces(QStringView text)
{
    return split(text, [](char32_t c) { return c == U',' || isWhiteSpace(c); });
}

bool containsVar(QStringView text)
{
    return text.contains(u"var(", Qt::CaseInsensitive);
}

}  // namespace verrin::svg
