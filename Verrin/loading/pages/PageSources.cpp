/*
 * Builds small pieces of Markdown around text from elsewhere, so that the text cannot break out of
 * the image, code block or code span that holds it. Names have hidden controls replaced and are
 * then escaped or fenced, while code keeps its text unchanged and gets a long enough fence.
 */
#include "Verrin/loading/pages/PageSources.h"

#include "base/UnicodeText.h"
#include "markdown/HTMLMarkdown.h"

#include <algorithm>

namespace verrin {

namespace {

// Covers control characters, tab and line feed included, line and paragraph separators, and the
// marks that reorder bidirectional text.
bool isHiddenControl(char32_t scalar)
{
    return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F) || scalar == 0x2028 || scalar == 0x2029
        || (scalar >= 0x202A && scalar <= 0x202E) || (scalar >= 0x2066 && scalar <= 0x2069);
}

// The longest run of backticks that opens a line, after the line's spaces.
qsizetype longestOpeningBackticks(const QString& text)
{
    qsizetype longest = 0;
    qsizetype index = 0;
    while (index < text.size()) {
        while (index < text.size() && text[index] == u' ')
            ++index;
        qsizetype run = 0;
        while (index + run < text.size() && text[index + run] == u'`')
            ++run;
        longest = std::max(longest, run);
        index += run;
        // On to the character after the next line break.
        while (index < text.size() && !isLineTerminator(text[index].unicode()))
            ++index;
        ++index;
    }
    return longest;
}

qsizetype longestBacktickRun(QStringView text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace

QString shownName(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const char32_t scalar = scalarAt(text, i);
        // A scalar above 0xFFFF takes two UTF-16 units, which must be copied together.
        const qsizetype width = scalar > 0xFFFF ? 2 : 1;
        if (isHiddenControl(scalar))
            shown += QChar(0xFFFD);
        else
            shown += text.sliced(i, width);
        i += width;
    }
    return shown;
}

QString pictureSource(QStringView name, const URL& address)
{
    return u"!["_qs + HTMLMarkdown::escapeMarkdown(shownName(name)) + u"]("_qs
        + HTMLMarkdown::angleLinkDestination(address.toString()) + u")\n"_qs;
}

QString codeSource(const QString& language, const QString& text)
{
    // One backtick longer than any run that opens a line, so no line can close the block early: a
    // line starting with three gives a fence of four.
    const QString fence(std::max<qsizetype>(3, longestOpeningBackticks(text) + 1), u'`');
    return fence + language + u'\n' + text + u'\n' + fence + u'\n';
}

QString codeSpan(QStringView text)
{
    const QString shown = shownName(text);
    const QString fence(longestBacktickRun(shown) + 1, u'`');
    // The spaces keep a backtick at either end apart from the fence.
    const bool pad = shown.startsWith(u'`') || shown.endsWith(u'`') || shown.trimmed().isEmpty();
    return pad ? fence + u' ' + shown + u' ' + fence : fence + shown + fence;
}

}  // namespace verrin
