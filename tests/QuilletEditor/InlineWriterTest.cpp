// The inline writer and its escapes: what would change meaning is escaped,
// delimiters stand where the parser reads them.

#include "QStringPrinting.h"

#include "QuilletEditor/BlockNode.h"
#include "QuilletEditor/EditorBlock.h"
#include "QuilletEditor/InlineRun.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

InlineRun run(const QString& text, qint64 flags = 0)
{
    InlineRun result;
    result.text = text;
    result.flags = flags;
    return result;
}

InlineRun linkRun(const QString& text, const QString& destination, qint64 flags = 0)
{
    InlineRun result = run(text, flags);
    result.link = destination;
    return result;
}

InlineRun titledLinkRun(const QString& text, const QString& destination, const QString& title)
{
    InlineRun result = linkRun(text, destination);
    result.linkTitle = title;
    return result;
}

constexpr qint64 em = InlineIntent::emphasized;
constexpr qint64 strong = InlineIntent::stronglyEmphasized;
constexpr qint64 code = InlineIntent::code;
constexpr qint64 strike = InlineIntent::strikethrough;
constexpr qint64 math = InlineIntent::math;

}  // namespace

// Text that reads as text, written as a paragraph and read back: the
// canonical form of the written Markdown is itself, and means the text.
TEST(InlineWriter, EscapesWhatWouldChangeMeaning)
{
    const struct {
        const char16_t* text;
        const char16_t* markdown;
    } cases[] = {
        {u"a*b*c", u"a\\*b\\*c"},
        {u"snake_case and _x and x_", u"snake_case and \\_x and x\\_"},
        {u"&copy; &#169; &#xA9; & AT&T", u"\\&copy; \\&#169; \\&#xA9; & AT&T"},
        {u"`tick` ~strike~ <tag> [label]", u"&#96;tick&#96; \\~strike\\~ \\<tag> \\[label]"},
        {u"back\\slash", u"back\\\\slash"},
        {u"costs $5 and $6", u"costs \\$5 and \\$6"},
        {u"just $5", u"just $5"},
        {u"see http://example.com/x or www.example.org or me@example.com",
         u"see http\\://example.com/x or www\\.example.org or me\\@example.com"},
        {u"[[Page]] and *", u"[[Page]] and \\*"},
        {u"[[Page]](x)", u"\\[\\[Page]](x)"},
        // md4c may leave a line's carriage return in the text (after an
        // address, before a NUL): it would end the line.
        {u"a\rb", u"a&#13;b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InlineRun::writeMarkdown({run(QString::fromUtf16(c.text))}), QString::fromUtf16(c.markdown))
            << QString::fromUtf16(c.text).toStdString();
}

TEST(InlineWriter, EscapesLineStartsThatWouldStartBlocks)
{
    const struct {
        const char16_t* line;
        bool continuation;
        const char16_t* written;
    } cases[] = {
        {u"# a", false, u"\\# a"},
        {u"#a", false, u"#a"},
        {u"####### a", false, u"####### a"},
        {u"> a", false, u"\\> a"},
        {u"- a", false, u"\\- a"},
        {u"+ a", false, u"\\+ a"},
        {u"-", false, u"\\-"},
        {u"---", false, u"\\---"},
        {u"- - -", false, u"\\- - -"},
        {u"--", false, u"--"},
        {u"--", true, u"\\--"},
        {u"===", false, u"==="},
        {u"===", true, u"\\==="},
        {u"1. a", false, u"1\\. a"},
        {u"3)", false, u"3\\)"},
        {u"1.5", false, u"1.5"},
        {u"2024", false, u"2024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeLineStart(QString::fromUtf16(c.line), c.continuation), QString::fromUtf16(c.written))
            << QString::fromUtf16(c.line).toStdString();
}

// White space at a line's start would be dropped by the parser (or make
// indented code) and shows, so it is written as a reference; at a line's end
// it does not show, the parser drops it (or makes a hard break of two
// spaces), and it is left out, never written as a reference the user did not
// type. What is written is its own canonical form.
TEST(InlineWriter, WritesWhiteSpaceAtLineEdgesAsItReadsBack)
{
    const struct {
        std::optional<qint64> headingLevel;  // else a paragraph
        const char16_t* text;
        const char16_t* markdown;
    } cases[] = {
        {{}, u"Hi ", u"Hi"},
        {{}, u"Hi\t", u"Hi"},
        {{}, u"Hi \t ", u"Hi"},
        {{}, u"a  \nb", u"a\nb"},
        {{}, u"a \nb ", u"a\nb"},
        {{}, u"a\\\n b", u"a\\\n&#32;b"},
        {{}, u" a", u"&#32;a"},
        {{}, u"\ta", u"&#9;a"},
        {{}, u"    code", u"&#32;   code"},
        {{}, u"a\n  b", u"a\n&#32; b"},
        // A line of white space alone keeps one: an empty line would end the
        // paragraph.
        {{}, u" ", u"&#32;"},
        {{}, u"a\n  \nb", u"a\n&#32;\nb"},
        {{}, u"# ", u"\\#"},
        {{}, u"1. ", u"1\\."},
        {1, u"Title ", u"# Title"},
        {2, u"Title\t", u"## Title"},
        {1, u" Title", u"# &#32;Title"},
        // A "#" that the space after it kept from closing the heading.
        {1, u"C # ", u"# C \\#"},
        {1, u" ", u"# &#32;"},
        {1, u"Two \nlines ", u"Two\nlines\n==="},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString written = (c.headingLevel ? headingLines(*c.headingLevel, text) : paragraphLines(text)).join(u'\n');
        EXPECT_EQ(written, QString::fromUtf16(c.markdown)) << text.toStdString();
        EXPECT_EQ(EditorBlock::canonicalMarkdown(written), written) << text.toStdString();
    }
}

// Pipes over a delimiter row would make a table.
TEST(InlineWriter, KeepsPipesAsText)
{
    EXPECT_EQ(paragraphLines(QStringLiteral("a | b\n--- | ---")),
              (QStringList{QStringLiteral("a \\| b"), QStringLiteral("--- \\| ---")}));
    EXPECT_EQ(paragraphLines(QStringLiteral("`a|b` | c\n-|-")), (QStringList{QStringLiteral("`a|b` \\| c"), QStringLiteral("-\\|-")}));
    // The parser reads a header without a pipe over a delimiter row with one.
    EXPECT_EQ(paragraphLines(QStringLiteral("a\n|:--")), (QStringList{QStringLiteral("a"), QStringLiteral("\\|:--")}));
}

TEST(InlineWriter, DelimitersOpenAndCloseAcrossRuns)
{
    const struct {
        std::vector<InlineRun> runs;
        const char16_t* markdown;
    } cases[] = {
        {{run(u"a"_qs), run(u"b"_qs, strong), run(u"c"_qs)}, u"a**b**c"},
        {{run(u"b "_qs, strong), run(u"c"_qs)}, u"**b** c"},
        {{run(u"a"_qs), run(u" b"_qs, strong)}, u"a **b**"},
        {{run(u"x"_qs, strong | em)}, u"***x***"},
        {{run(u"x"_qs, strike | strong)}, u"~~**x**~~"},
        {{run(u"a"_qs, strong), run(u"b"_qs, strong | em), run(u"c"_qs, strong)}, u"**a*b*c**"},
        {{run(u"a"_qs, strong), run(u" "_qs), run(u"b"_qs, strong)}, u"**a b**"},
        // Struck-through white space would show, so strikethrough closes.
        {{run(u"a"_qs, strike), run(u" "_qs), run(u"b"_qs, strike)}, u"~~a~~ ~~b~~"},
        // A closer never touches an opener of its own character.
        {{run(u"a."_qs, strong), run(u"b"_qs, em)}, u"__a.__*b*"},
        {{run(u"(a)"_qs, em), run(u"b"_qs, strong)}, u"_(a)_**b**"},
        // An opener that could also close would close what is still open
        // before it: the outer "**" here.
        {{run(u"r"_qs), run(u"s"_qs, strong | em), run(u"xx"_qs, strong), run(u"y"_qs, strong | em)},
         u"r***s*xx<em>y</em>**"},
        {{run(u"a-"_qs, strong), run(u"$x$"_qs, strong | em | math), run(u" b"_qs, strong)}, u"**a-_$x$_ b**"},
        // Where no character serves, tags do.
        {{run(u"x"_qs), run(u"(y)"_qs, strong), run(u"z"_qs)}, u"x<strong>(y)</strong>z"},
        // The other pairs are chosen as if the tags stood from the start, as
        // they do where the text is written again (no delimiter opens before
        // a form feed).
        {{run(u"~"_qs, strong), run(u"&"_qs, strong | em), run(u"\fe"_qs, em)}, u"**\\~_&_**<em>\fe</em>"},
        // A link that the parser may scan as a bare address keeps its plain
        // destination before a tag, which holds no delimiter.
        {{run(u"x"_qs), linkRun(u"(a)"_qs, u"http://a.example/"_qs, strong), run(u"z"_qs)},
         u"x<strong>[(a)](http://a.example/)</strong>z"},
        // Beside a delimiter, in angle brackets, which it may hold escaped.
        {{linkRun(u"a"_qs, u"http://a.example/>"_qs, strong)}, u"**[a](<http://a.example/\\>>)**"},
        // Nor where the formulas inside could close either character.
        {{run(u"$*$"_qs, em | math), run(u" and "_qs, em), run(u"$_$"_qs, em | math)}, u"<em>$*$ and $_$</em>"},
    };
    for (const auto& c : cases) {
        const QString written = InlineRun::writeMarkdown(c.runs);
        EXPECT_EQ(written, QString::fromUtf16(c.markdown));
        EXPECT_EQ(EditorBlock::canonicalMarkdown(written), written) << written.toStdString();
    }
}

// A formula is written as it stands where it reads back as that formula; a
// "$" of its own inside would end it early, so such a formula is its text.
TEST(InlineWriter, WritesFormulasThatReadBackAsFormulas)
{
    const struct {
        std::vector<InlineRun> runs;
        const char16_t* markdown;
    } cases[] = {
        {{run(u"$a_1*b*$"_qs, math)}, u"$a_1*b*$"},
        {{run(u"$$\\frac{1}{2}$$"_qs, math)}, u"$$\\frac{1}{2}$$"},
        {{run(u"$a\\$b$"_qs, math)}, u"$a\\$b$"},
        {{run(u"$a$$b$"_qs, math)}, u"\\$a\\$\\$b\\$"},
        {{run(u"x "_qs, em), run(u"$a $b$"_qs, em | math)}, u"*x \\$a \\$b\\$*"},
        // An escape would take the closing "$".
        {{run(u"$a\\$"_qs, math)}, u"\\$a\\\\\\$"},
        // A backtick run of a formula would open a code span that the next
        // run of its length closes: a code span's fence, or a backtick of a
        // link's destination or title, escaped or not.
        {{run(u"$a`$"_qs, math), run(u" "_qs), run(u"b"_qs, code)}, u"$a`$ ``b``"},
        // After a backslash a run counts one shorter: its first backtick is escaped.
        {{run(u"$\\``$"_qs, math), run(u"w"_qs, code)}, u"$\\``$```w```"},
        {{linkRun(u"$a`$"_qs, u"x"_qs, math), run(u" "_qs), run(u"b"_qs, code)}, u"[$a`$](x) ``b``"},
        {{run(u"$`$"_qs, math), run(u"*"_qs), linkRun(u"www..o``"_qs, u"http://www..o``"_qs)},
         u"$`$\\*[www\\..o&#96;&#96;](http://www..o&#96;&#96;)"},
        {{run(u"$a`$"_qs, math), run(u" "_qs), titledLinkRun(u"x"_qs, u"y"_qs, u"t`"_qs)}, u"$a`$ [x](y \"t&#96;\")"},
        {{run(u"$a`$"_qs, math), run(u" "_qs), linkRun(u"http://a.example/`"_qs, u"http://a.example/`"_qs)},
         u"$a`$ [http\\://a.example/&#96;](http://a.example/&#96;)"},
        // The parser pairs brackets into links before it reads formulas. A
        // formula's brackets that pair among themselves stay its own, and a
        // "[" left open has the later "]" of the text escaped.
        {{run(u"$[0,1)$"_qs, math), run(u" and "_qs), run(u"$f[a](b)$"_qs, math), run(u" or (2,3]"_qs)},
         u"$[0,1)$ and $f[a](b)$ or (2,3\\]"},
        {{run(u"$[0,1)$"_qs, math), run(u" a](b)"_qs)}, u"$[0,1)$ a\\](b)"},
        {{run(u"$[0,1)$"_qs, math), run(u" and "_qs), run(u"$(2,3]$"_qs, math)}, u"$[0,1)$ and $(2,3]$"},
        {{linkRun(u"$[a]$"_qs, u"x"_qs, math)}, u"[$[a]$](x)"},
        // A formula whose brackets would link across its end is its text: a
        // "](" whose destination runs past it, a "]" closing an earlier
        // formula's "[" before a link's part, brackets in a link's text
        // that pair with the link's own or make a link inside it.
        {{run(u"$[]($"_qs, math), run(u"*"_qs), linkRun(u"www..o"_qs, u"http://www..o"_qs), run(u")"_qs)},
         u"\\$\\[](\\$\\*[www\\..o](http://www..o))"},
        {{run(u"$[0,1)$"_qs, math), run(u" and "_qs), run(u"$(2,3](x)$"_qs, math)},
         u"$[0,1)$ and \\$(2,3\\](x)\\$"},
        {{run(u"$[a][b$"_qs, math), run(u" c]"_qs)}, u"\\$\\[a]\\[b\\$ c]"},
        {{linkRun(u"$a]$"_qs, u"x"_qs, math)}, u"[\\$a\\]\\$](x)"},
        {{linkRun(u"$[a$"_qs, u"x"_qs, math)}, u"[\\$\\[a\\$](x)"},
        {{run(u"x "_qs), linkRun(u"$[a](b)$"_qs, u"x"_qs, math)}, u"x [\\$\\[a\\](b)\\$](x)"},
    };
    for (const auto& c : cases) {
        const QString written = InlineRun::writeMarkdown(c.runs);
        EXPECT_EQ(written, QString::fromUtf16(c.markdown));
        EXPECT_EQ(EditorBlock::canonicalMarkdown(written), written) << written.toStdString();
    }
}

TEST(InlineWriter, CodeSpansFenceTheirBackticks)
{
    const struct {
        const char16_t* code;
        const char16_t* span;
    } cases[] = {
        {u"a`b", u"``a`b``"},
        {u"`a", u"`` `a ``"},
        {u"``", u"` `` `"},
        {u" a ", u"`  a  `"},
        {u"  ", u"`  `"},
        {u"a\u2028b", u"`a b`"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InlineRun::codeSpan(QString::fromUtf16(c.code)), QString::fromUtf16(c.span));
}

TEST(InlineWriter, WritesLinksPicturesAndBreaks)
{
    InlineRun titled = linkRun(u"t]x"_qs, u"a b"_qs);
    titled.linkTitle = u"The \"title\""_qs;
    InlineRun picture = run(u"d"_qs);
    picture.imageURL = u"p.png"_qs;
    InlineRun bracketPicture = run(u"d"_qs);
    bracketPicture.imageURL = u"["_qs;
    InlineRun linkedPicture = picture;
    linkedPicture.link = u"http://l.example/"_qs;
    const struct {
        std::vector<InlineRun> runs;
        const char16_t* markdown;
    } cases[] = {
        {{titled}, u"[t\\]x](<a b> \"The \\\"title\\\"\")"},
        {{linkRun(u"code"_qs, u"x"_qs, code)}, u"[`code`](x)"},
        {{linkRun(u"a "_qs, u"x"_qs), linkRun(u"b"_qs, u"x"_qs, em)}, u"[a *b*](x)"},
        {{linkRun(u"both"_qs, u"x"_qs, strong)}, u"**[both](x)**"},
        // A "!" before the link would make a picture of it.
        {{run(u"a!"_qs), linkRun(u"b"_qs, u"x"_qs)}, u"a\\![b](x)"},
        // Not where a delimiter stands between them.
        {{run(u"a!"_qs), linkRun(u"b"_qs, u"x"_qs, strong)}, u"a!**[b](x)**"},
        {{run(u"!"_qs), linkRun(u"www..o"_qs, u"http://www..o"_qs, strong), run(u"\ufffd"_qs)},
         u"!<strong>[www\\..o](http://www..o)</strong>\ufffd"},
        {{linkRun(u"http://a.example/"_qs, u"http://a.example/"_qs)}, u"<http://a.example/>"},
        {{linkRun(u"me@mail.example"_qs, u"mailto:me@mail.example"_qs)}, u"<me@mail.example>"},
        {{linkRun(u"x"_qs, u"a(b)c"_qs)}, u"[x](a(b)c)"},
        {{linkRun(u"x"_qs, u"a)b"_qs)}, u"[x](<a)b>)"},
        // A bare destination holds no control character, DEL included.
        {{linkRun(u"x"_qs, u"a\u007fb"_qs)}, u"[x](<a\u007fb>)"},
        // Delimiters in a destination could close emphasis opened before the link.
        {{linkRun(u"x"_qs, u"a*b_c_~d"_qs, strong)}, u"**[x](a\\*b_c\\_\\~d)**"},
        // An address in it right after one of them has its first letter
        // written as a reference, before which a "_" is escaped.
        {{linkRun(u"x"_qs, u"a*www.b.o"_qs), run(u"c"_qs), run(u"d"_qs, strong)}, u"[x](a\\*&#119;ww.b.o)c**d**"},
        {{linkRun(u"x"_qs, u"a_www.b.o"_qs, em)}, u"*[x](a\\_&#119;ww.b.o)*"},
        // Brackets could pair with those outside the link.
        {{bracketPicture, run(u"](c)"_qs)}, u"![d](\\[)](c)"},
        {{titledLinkRun(u"x"_qs, u"y"_qs, u"[t]"_qs), run(u"](z)"_qs)}, u"[x](y \"\\[t\\]\")](z)"},
        // Dollar signs in two destinations would pair into a formula across them.
        {{linkRun(u"x"_qs, u"a$b"_qs), run(u" and "_qs), linkRun(u"y"_qs, u"c$d"_qs)}, u"[x](a\\$b) and [y](c\\$d)"},
        {{run(u"a"_qs, strong), picture}, u"**a**![d](p.png)"},
        {{linkedPicture}, u"[![d](p.png)](http://l.example/)"},
        {{run(u"a\u2028b\u2028"_qs)}, u"a\\\nb"},
        {{run(u"a\nb"_qs)}, u"a\nb"},
    };
    for (const auto& c : cases) {
        const QString written = InlineRun::writeMarkdown(c.runs);
        EXPECT_EQ(written, QString::fromUtf16(c.markdown));
        EXPECT_EQ(EditorBlock::canonicalMarkdown(written), written) << written.toStdString();
    }
}

TEST(InlineWriter, UnescapeUndoesEscapesOfPunctuationOnly)
{
    EXPECT_EQ(unescapeMarkdown(u"\\*a\\*"_qs), u"*a*"_qs);
    EXPECT_EQ(unescapeMarkdown(u"\\a \\é \\"_qs), u"\\a \\é \\"_qs);
}
