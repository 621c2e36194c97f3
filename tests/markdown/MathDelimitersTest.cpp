/*
 * Runs normalizeMathDelimiters() on Markdown text, where it turns backslash-parenthesis pairs into
 * single dollars and backslash-bracket pairs into double ones. Code, link destinations, titles and
 * addresses must come through unchanged, and so must a pair that cannot be rewritten. Tables of
 * input and expected output go through one helper; separate tests cover the line limit, the reuse
 * of an unchanged string, and very long lines.
 */
#include "markdown/MathDelimiters.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

void expectRewrites(std::initializer_list<std::pair<QString, QString>> cases)
{
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(normalizeMathDelimiters(input), expected) << input.toStdString();
}

}  // namespace

TEST(MathDelimiters, RewritesInlineMath)
{
    // Spaces at the edges are trimmed because a dollar next to a space would not be read as math.
    // A body that is empty or holds a dollar is left alone: the new delimiters would pair wrongly.
    // After two backslashes the parenthesis is plain, as the first escapes the second. An unclosed
    // backtick starts no code.
    expectRewrites({
        {u"\\(x^2\\)"_qs, u"$x^2$"_qs},
        {u"\\( x \\)"_qs, u"$x$"_qs},
        {u"\\(\\)"_qs, u"\\(\\)"_qs},
        {u"\\( \\)"_qs, u"\\( \\)"_qs},
        {u"\\(a $ b\\)"_qs, u"\\(a $ b\\)"_qs},
        {u"`\\(x\\)`"_qs, u"`\\(x\\)`"_qs},
        {u"``a ` \\(x\\)`` \\(y\\)"_qs, u"``a ` \\(x\\)`` $y$"_qs},
        {u"` \\(x\\)"_qs, u"` $x$"_qs},
        {u"\\\\(x\\)"_qs, u"\\\\(x\\)"_qs},
        {u"\\(a\\\\)b\\)"_qs, u"$a\\\\)b$"_qs},
        {u"\\(a\\)\\(b\\)"_qs, u"$a$$b$"_qs},
        {u"\\(open"_qs, u"\\(open"_qs},
        {u"é \\(α\\) ü"_qs, u"é $α$ ü"_qs},
        {u"a\r\n\\(x\\)\r\n"_qs, u"a\r\n$x$\r\n"_qs},
    });
}

TEST(MathDelimiters, RewritesDisplayMath)
{
    // The formula is joined into one line, so a TeX comment has to go, or it would swallow what
    // follows. "a %note" before "b" leaves two spaces: its own and the one for the line break. A
    // blank line inside prevents the rewrite.
    expectRewrites({
        {u"\\[\na + b\n\\]"_qs, u"$$a + b$$"_qs},
        {u"> \\[x\\]"_qs, u"> $$x$$"_qs},
        {u"\\[a%note\nb\\]"_qs, u"$$a b$$"_qs},
        {u"\\[a %note\nb\\]"_qs, u"$$a  b$$"_qs},
        {u"\\[a\\%b\\]"_qs, u"$$a\\%b$$"_qs},
        {u"\\[\n\na\n\\]"_qs, u"\\[\n\na\n\\]"_qs},
        {u"\\[\\]"_qs, u"\\[\\]"_qs},
        {u"\\[a $ b\\]"_qs, u"\\[a $ b\\]"_qs},
        {u"\\[ \\(x\\)"_qs, u"\\[ $x$"_qs},
        {u"before\n\\[x\\]\nafter"_qs, u"before\n$$x$$\nafter"_qs},
        {u"\\[x\\\\]"_qs, u"\\[x\\\\]"_qs},
    });
}

TEST(MathDelimiters, DisplayMathClosesWithinItsLineLimit)
{
    // One opening line, the limit minus two lines of body and one closing line make exactly the
    // limit; the line inserted later goes one over.
    QStringList near{u"\\["_qs};
    for (int i = 0; i < maxDisplayMathLines - 2; ++i)
        near << u"x"_qs;
    near << u"\\]"_qs;
    EXPECT_TRUE(normalizeMathDelimiters(near.join(u'\n')).startsWith(u"$$x x"_qs));

    QStringList far = near;
    far.insert(1, u"y"_qs);
    EXPECT_EQ(normalizeMathDelimiters(far.join(u'\n')), far.join(u'\n'));
}

TEST(MathDelimiters, LeavesCodeAlone)
{
    // A fence closes only with its own character, in a run at least as long. Indented text is code
    // after a blank line, but continues a paragraph directly above it.
    expectRewrites({
        {u"```\n\\(x\\)\n```\n\\(x\\)"_qs, u"```\n\\(x\\)\n```\n$x$"_qs},
        {u"~~~\n\\(x\\)\n```\n\\(x\\)\n~~~~\n\\(x\\)"_qs, u"~~~\n\\(x\\)\n```\n\\(x\\)\n~~~~\n$x$"_qs},
        {u"``` a`b\n\\(x\\)"_qs, u"``` a`b\n$x$"_qs},
        {u"para\n    \\(x\\)"_qs, u"para\n    $x$"_qs},
        {u"para\n\n    \\(x\\)"_qs, u"para\n\n    \\(x\\)"_qs},
        {u"\n    code\n\n    \\(x\\)\nend \\(y\\)"_qs, u"\n    code\n\n    \\(x\\)\nend $y$"_qs},
        {u"\t\\(x\\)"_qs, u"\t\\(x\\)"_qs},
    });
}

TEST(MathDelimiters, LeavesLinkDestinationsTitlesAndAutolinksAlone)
{
    expectRewrites({
        {u"[a](/p\\(1\\)) \\(x\\)"_qs, u"[a](/p\\(1\\)) $x$"_qs},
        {u"[a](/u \"t\n\\(x\\)\") \\(y\\)\n\\(z\\)"_qs, u"[a](/u \"t\n\\(x\\)\") $y$\n$z$"_qs},
        {u"[a]: /u\n  '\\(t\\)'\n\\(x\\)"_qs, u"[a]: /u\n  '\\(t\\)'\n$x$"_qs},
        {u"1. > [a]:\n/p\\(1\\)"_qs, u"1. > [a]:\n/p\\(1\\)"_qs},
        {u"<http://x.org/\\(a\\)> \\(b\\)"_qs, u"<http://x.org/\\(a\\)> $b$"_qs},
        {u"(https://x.org/\\(a\\)) \\(b\\)"_qs, u"(https://x.org/\\(a\\)) $b$"_qs},
        // A title that is none, an address inside a word and a bracket that
        // nothing opens leave the rule as it was.
        {u"[a](/u \\(x\\))"_qs, u"[a](/u $x$)"_qs},
        {u"xwww.a\\(b\\)"_qs, u"xwww.a$b$"_qs},
        {u"[a]\n\n](/p\\(1\\))"_qs, u"[a]\n\n](/p$1$)"_qs},
    });
}

TEST(MathDelimiters, ReturnsTheSameStringWhenNothingChanges)
{
    // Equal data pointers show that the result shares the input's buffer and was not rebuilt.
    const QString plain = QString::fromUtf8("no delimiters, $x$ only");
    EXPECT_EQ(normalizeMathDelimiters(plain).constData(), plain.constData());
    const QString code = QString::fromUtf8("`\\(x\\)`");
    EXPECT_EQ(normalizeMathDelimiters(code).constData(), code.constData());
    const QString link = QString::fromUtf8("[a](/p\\(1\\))");
    EXPECT_EQ(normalizeMathDelimiters(link).constData(), link.constData());
}

TEST(MathDelimiters, LongLinesOfOpenersAreRewrittenInLinearTime)
{
    const QString openers = u"\\("_qs.repeated(1 << 19);  // 1 MiB
    EXPECT_EQ(normalizeMathDelimiters(openers), openers);
    // Backticks pair up in order, so every other formula lies in code and stays: 2^17 units give
    // 2^16 repeated pairs.
    const QString ticks = (u"`"_qs + u"\\(x\\)"_qs).repeated(1 << 17);
    EXPECT_EQ(normalizeMathDelimiters(ticks), (u"`\\(x\\)`$x$"_qs).repeated(1 << 16));
}
