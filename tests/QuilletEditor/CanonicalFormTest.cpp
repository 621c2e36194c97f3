// The canonical form of Markdown: blocks written in the editor's style,
// raw blocks passed through untouched.

#include "MeaningDump.h"
#include "QStringPrinting.h"

#include "QuilletEditor/EditorBlock.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

struct Case {
    const char16_t* markdown;
    const char16_t* canonical;
};

void expectCanonical(const Case& c)
{
    const QString markdown = QString::fromUtf16(c.markdown);
    const QString canonical = EditorBlock::canonicalMarkdown(markdown);
    EXPECT_EQ(canonical, QString::fromUtf16(c.canonical)) << markdown.toStdString();
    EXPECT_EQ(EditorBlock::canonicalMarkdown(canonical), canonical) << markdown.toStdString();
}

// The same, and the canonical form means what the case's Markdown means.
void expectCanonicalKeepingMeaning(const Case& c)
{
    expectCanonical(c);
    const QString markdown = QString::fromUtf16(c.markdown);
    EXPECT_EQ(test::meaningOf(EditorBlock::canonicalMarkdown(markdown)), test::meaningOf(markdown))
        << markdown.toStdString();
}

}  // namespace

TEST(CanonicalForm, FencesCodeWithALongerFenceThanItHolds)
{
    const Case cases[] = {
        {u"````\n```\nx\n```\n````", u"````\n```\nx\n```\n````"},
        {u"`````\n````\n`````", u"`````\n````\n`````"},
        {u"~~~\n```js\n~~~", u"````\n```js\n````"},
        // The language keeps its escapes: the parser reads them in a fence's line.
        {u"```a\\\\b\\&amp;\nx\n```", u"```a\\\\b\\&amp;\nx\n```"},
        // And white space of the language as a reference: the parser ends the
        // language at white space and drops it at the line's end.
        {u"```&Tab;\nx\n```", u"```&#9;\nx\n```"},
        {u"```a&#32;b\nx\n```", u"```a&#32;b\nx\n```"},
        {u"    indented\n    code", u"```\nindented\ncode\n```"},
        {u"```\n```", u"```\n```"},
        {u"```json\n{}\n\n```", u"```json\n{}\n\n```"},
        {u"- ````\n  ```\n  x\n  ````", u"- ````\n  ```\n  x\n  ````"},
        {u"````\n  ```\n````", u"````\n  ```\n````"},
    };
    for (const Case& c : cases)
        expectCanonical(c);
}

TEST(CanonicalForm, WritesListsTightAndNumberedFromTheirFirstItem)
{
    const Case cases[] = {
        {u"* a\n\n* b", u"- a\n- b"},
        {u"3. a\n7. b\n1. c", u"3. a\n4. b\n5. c"},
        {u"0) a", u"0. a"},
        {u"- a\n\n\n* b\n\n+ c", u"- a\n\n* b\n\n- c"},
        {u"1. a\n\n1) b", u"1. a\n\n1) b"},
        {u"- a\n\n  b", u"- a\n\n  b"},
        {u"- a\n  - b", u"- a\n  - b"},
        {u"- a\n\n  2. b", u"- a\n\n  2. b"},
        {u"- [ ] open\n- [x] done\n- [ ]", u"- [ ] open\n- [x] done\n- [ ]"},
        // A box alone on its line: the text after it begins with a soft break.
        {u"- [ ]   \n  text", u"- [ ]\n  text"},
        // The box's line is a paragraph's to the parser: a line of "-" or
        // "=" after it is escaped, and a block that cannot break into a
        // paragraph keeps apart from it.
        {u"* [ ]\n--", u"- [ ]\n  \\--"},
        {u"* [x]\n==", u"- [x]\n  \\=="},
        {u"* [ ]\n\n  3.", u"- [ ]\n\n  3."},
        {u"* [ ]\n\n  -", u"- [ ]\n\n  -"},
        {u"* [ ]\n\n  <x-y>\n  a", u"- [ ]\n\n  <x-y>\n  a"},
        {u"* [ ]\n\n  > q", u"- [ ]\n  > q"},
        {u"* [ ]\n\n  1. a", u"- [ ]\n  1. a"},
        {u"- \\[ ] no task", u"- \\[ ] no task"},
        // A delimiter row after a box would make a table of the box's line.
        {u"* [ ]\n|--:", u"- [ ]\n  \\|--:"},
        {u"- [ ] a\n  \\|--:", u"- [ ] a\n  \\|--:"},
        // A table on a box's line stays there, where its header needs no
        // pipe; the box is no text of the header.
        {u"- [ ] a\n  |--:", u"- [ ] a\n  |--:"},
        {u"* [ ] t\n  --:| ", u"- [ ] t\n  --:| "},
        // An item's line of nothing but dashes would be a thematic break
        // after "-": such a list takes "+".
        {u"* --", u"+ --"},
        {u"* - -", u"+ - -"},
        {u"* a\n  * --", u"- a\n  + --"},
        {u"-\n- b", u"-\n- b"},
        {u"- - a\n  * b", u"- - a\n  * b"},
        {u"1. - a", u"1. - a"},
    };
    for (const Case& c : cases)
        expectCanonical(c);
}

TEST(CanonicalForm, WritesHeadingsQuotesAndRules)
{
    const Case cases[] = {
        {u"Title\n=====", u"# Title"},
        {u"Two\nlines\n---", u"Two\nlines\n---"},
        {u"# ends with #\\#", u"# ends with \\##"},
        {u"## C#", u"## C#"},
        {u"> a\n>\n> b", u"> a\n>\n> b"},
        {u"> a\nlazy", u"> a\n> lazy"},
        {u">", u">"},
        {u"---\n\na", u"***\n\na"},
        {u"a\n\n___", u"a\n\n***"},
    };
    for (const Case& c : cases)
        expectCanonical(c);
}

TEST(CanonicalForm, KeepsSoftBreaksInTheirParagraph)
{
    const Case cases[] = {
        {u"one\ntwo\nthree", u"one\ntwo\nthree"},
        {u"a  \nb\\\nc", u"a\\\nb\\\nc"},
        {u"a\n\\===", u"a\n\\==="},
        {u"a\n\\- b", u"a\n\\- b"},
    };
    for (const Case& c : cases)
        expectCanonical(c);
}

// The parser reads the delimiters inside a formula before the formula, so
// emphasis around one is written with a character none of its own can close.
TEST(CanonicalForm, WritesEmphasisAroundAFormulaWithADelimiterItCannotClose)
{
    const Case cases[] = {
        {u"_$*$_", u"_$*$_"},
        {u"*$_$*", u"*$_$*"},
        {u"_a $b*$ c_", u"_a $b*$ c_"},
        {u"__$**$__", u"__$**$__"},
        {u"___$*$___", u"___$*$___"},
        {u"__a _$*$_ b__", u"__a _$*$_ b__"},
        // A "*" that can only open, or "_" within a word, closes nothing.
        {u"*a $*b$ c*", u"*a $*b$ c*"},
        {u"*a $x_1$ b*", u"*a $x_1$ b*"},
        // Tildes close strikethrough of their own length only.
        {u"~a $~~$ b~", u"~a $~~$ b~"},
        {u"~~a $~$ b~~", u"~~a $~$ b~~"},
        {u"~$~~$~a", u"~$~~$~a"},
    };
    for (const Case& c : cases)
        expectCanonicalKeepingMeaning(c);
}

// The parser pairs a formula's brackets into links before it reads the
// formula: one whose brackets would link across its end is written as its
// text, the others keep their meaning.
TEST(CanonicalForm, KeepsAFormulaOnlyWhereItsBracketsStayItsOwn)
{
    const Case kept[] = {
        {u"$[0,1)$ and $(2,3]$", u"$[0,1)$ and $(2,3]$"},
        {u"$[0,1)$ a\\](b)", u"$[0,1)$ a\\](b)"},
        {u"[$[a]$](x)", u"[$[a]$](x)"},
    };
    for (const Case& c : kept)
        expectCanonicalKeepingMeaning(c);
    // The "](" of this formula reaches past it and over the link after it.
    expectCanonical({u"$[]($*www..o)", u"\\$\\[](\\$\\*[www\\..o](http://www..o))"});
}

TEST(CanonicalForm, PassesRawBlocksThroughUntouched)
{
    const Case cases[] = {
        // Tables, at the top and inside lists and quotes.
        {u"| a |  b |\n|:--|--:|\n| *1* | 2 |", u"| a |  b |\n|:--|--:|\n| *1* | 2 |"},
        {u"- item\n\n  | a | b |\n  |---|---|\n  | 1 | 2 |\n- next", u"- item\n\n  | a | b |\n  |---|---|\n  | 1 | 2 |\n- next"},
        {u"> | a |\n> |---|\n> | __x__ |", u"> | a |\n> |---|\n> | __x__ |"},
        // A carriage return alone ends a table's line too, as does one
        // before a line feed; the lines end in line feeds, after which the
        // marks of a list or quote around are written again.
        {u"| a |\r|---|\r- b", u"| a |\n|---|\n\n- b"},
        {u"| a |\r\n|---|\r\n", u"| a |\n|---|"},
        {u"> a\r> |--:|\r> b", u"> a\n> |--:|\n> b"},
        {u"* [ ] t\r  |--:| ", u"- [ ] t\n  |--:| "},
        // HTML blocks, also inside a list.
        {u"<div>\n*not* emphasis\n</div>", u"<div>\n*not* emphasis\n</div>"},
        {u"- a\n\n  <details>\n  __x__\n  </details>", u"- a\n\n  <details>\n  __x__\n  </details>"},
        {u"<!-- a\n\n   comment -->\n\n__b__", u"<!-- a\n\n   comment -->\n\n**b**"},
        // What looks like a definition inside such a block is its text:
        // an unclosed one runs to the end of the page, a closed one to its end.
        {u"<?\n\n[r]:*", u"<?\n\n[r]:*"},
        {u"- <!--\n\n  [r]: x\n\n  -->\n\n[a][r]", u"- <!--\n\n  [r]: x\n\n  -->\n\n\\[a]\\[r]"},
        {u"<pre>\n[r]: x\n</pre>\n\n[a][r]", u"<pre>\n[r]: x\n</pre>\n\n\\[a]\\[r]"},
        // Front matter.
        {u"---\ntitle: __x__\n---\n_a_", u"---\ntitle: __x__\n---\n\n*a*"},
        // Inline HTML and TeX spans as written.
        {u"a <b>__x__</b> $a_1*b*$ $$\\frac{1}{2}$$", u"a <b>**x**</b> $a_1*b*$ $$\\frac{1}{2}$$"},
        // A display formula of nothing but a line break keeps it.
        {u"$$\n$$", u"$$\n$$"},
        // The spans of a table's cells do not reach into the blocks after it.
        {u"**www..o**a\n|:--\n\n_-_$:$", u"**www..o**a\n|:--\n\n*-*$:$"},
        // A table's references keep their definitions.
        {u"| [a][r] |\n|---|\n\n[r]: http://r.example", u"| [a][r] |\n|---|\n\n[r]: http://r.example"},
        // Not with a line that only looks like a definition (no bare
        // destination holds a control character): it would be text again.
        {u"[r]\n|:--\n\n[r]:\u0001", u"[r]\n|:--\n\n\\[r]:\u0001"},
        // Nor with a table's header that looks like one: the definition
        // after the table is the one that counts.
        {u"[r]:x\n|:--", u"[r]:x\n|:--"},
        // A header line that only a definition before it keeps from
        // starting a block (an empty list item) has its mark escaped.
        {u"[r]:|\n-\n|:--", u"\\-\n|:--"},
        // The parser takes a form feed or a vertical tab in a delimiter row
        // for a space.
        {u"[r]:x\n|\f:--", u"[r]:x\n|\f:--"},
        {u"[r]:x\n|:--\v|", u"[r]:x\n|:--\v|"},
        {u"[r]:x\n|:--\ra", u"[r]:x\n|:--\na"},
        {u"[r]:x\n|:--\n\n[r]: y", u"[r]:x\n|:--\n\n[r]: y"},
        {u"[r]\n|:--\n\n[r]:b\n\n[r]:c", u"[r]\n|:--\n\n[r]:b"},
        {u"[r]: y\n[s]:x\n|:--\n\n| [r] [s] |\n|:--|", u"|:--\n\n| [r] [s] |\n|:--|\n\n[r]: y\n[s]:x"},
        // A table's row of backticks opens no fence: the definition after
        // the table still counts.
        {u"[r]:.\n\n[r]\n|:--\n```", u"[r]\n|:--\n```\n\n[r]:."},
    };
    for (const Case& c : cases)
        expectCanonical(c);
    // A NUL is read as U+FFFD, which, unlike the NUL, may be a definition's
    // destination: over such a row the header stays a table's when written again.
    const QString nul = QStringLiteral("[r]:") + QChar(u'\0') + QStringLiteral("\n|\f:--");
    EXPECT_EQ(EditorBlock::canonicalMarkdown(nul), QStringLiteral("[r]:\uFFFD\n|\f:--"));
    EXPECT_EQ(EditorBlock::canonicalMarkdown(EditorBlock::canonicalMarkdown(nul)), EditorBlock::canonicalMarkdown(nul));
}

TEST(CanonicalForm, WritesReferencesInlineAndKeepsTitles)
{
    const Case cases[] = {
        {u"[a][r] ![p][q]\n\n[r]: http://r.example \"T\"\n[q]: /p.png", u"[a](http://r.example \"T\") ![p](/p.png)"},
        {u"[a](<b c> 'title')", u"[a](<b c> \"title\")"},
        {u"<http://auto.example/x>", u"<http://auto.example/x>"},
        {u"www.example.com", u"[www\\.example.com](http://www.example.com)"},
        {u"[![alt](p.png \"t\")](http://l.example) text", u"[![alt](p.png \"t\")](http://l.example) text"},
        // A line of nothing but a linked picture stays as written, in a quote too.
        {u">a\n[![](g)](*)", u"> a\n> [![](g)](*)"},
        // Nor where it is no line of its own: here it ends a link's text
        // that md4c reads across the lines.
        {u"[**www..o**r]()\n[![](g)](f)", u"**[www\\..o\\*\\*r](http://www..o\\*\\*r)[\n](<>)**[![](g)](f)"},
        // Nor where its link ends before the line does: a ")" of its own ends
        // the destination, and what follows is text, here emphasis.
        {u"[![](<>)](\\*)*)\nx*", u"[![](<>)](\\*)*)\nx*"},
        // Nor where it holds a "$", which could pair with one of the
        // paragraph: the paragraph's own are written knowing of it.
        {u"*$*\n[![]()]($)", u"*\\$*\n[![](<>)](\\$)"},
        {u"[![]()]($)\n$z$", u"[![](<>)](\\$)\nz\\$"},
        // A destination's balanced parentheses are its own.
        {u"[![a](p_(1).png)](https://x.example/A_(b).webm)", u"[![a](p_(1).png)](https://x.example/A_(b).webm)"},
        // Not where a code span around it takes its backtick.
        {u"``\n[![](o)](`)\n``", u"``[![](o)](`)``"},
        // A "$" written into the destination would pair with one of the text.
        {u"[a][r] and a$b\n\n[r]: http://r.example/$", u"[a](http://r.example/\\$) and a\\$b"},
        {u"**[a][r]**\n\n[r]: http://r.example/a**", u"**[a](<http://r.example/a\\*\\*>)**"},
        {u"[r]x*y a*b.\n\n[r]: /d \"T*w_v~\"", u"[r](/d \"T\\*w\\_v\\~\")x*y a*b."},
        // The parser scans a destination for addresses too: one right after
        // "*", "_", "~" or "(" reaches past the link and spoils the emphasis
        // after it, so its first letter is a reference.
        {u"[a][r]c**d**\n\n[r]: *www.b.o", u"[a](\\*&#119;ww.b.o)c**d**"},
        {u"[a][r]c*d*\n\n[r]: x(http://b.o)", u"[a](<x(&#104;ttp://b.o)>)c*d*"},
    };
    for (const Case& c : cases)
        expectCanonical(c);
}
