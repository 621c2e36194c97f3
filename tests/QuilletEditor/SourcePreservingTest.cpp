// Source preserving: the author's wording back wherever the editor's output
// means the same.

#include "QStringPrinting.h"

#include "QuilletEditor/EditorBlock.h"
#include "QuilletEditor/SourcePreserving.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

// The author's text, edited as the editor would: `from` replaced by `to` in
// the editor's writing of it; the text handed back.
QString published(const QString& source, const QString& from, const QString& to)
{
    const QString base = EditorBlock::joinBlocks(EditorBlock::splitBlocks(source));
    QString edited = base;
    edited.replace(from, to);
    const QString output = EditorBlock::canonicalMarkdown(edited);
    const QString result = SourcePreserving(source, base).preserveSource(output);
    EXPECT_EQ(EditorBlock::canonicalMarkdown(result), output) << result.toStdString();
    return result;
}

}  // namespace

TEST(SourcePreserving, KeepsTheAuthorsWordingAroundAnEdit)
{
    const struct {
        const char16_t* source;
        const char16_t* from;
        const char16_t* to;
        const char16_t* published;
    } cases[] = {
        // Emphasis characters, list markers and underlined headings of the
        // blocks around the edited one.
        {u"_a_ and __b__\n\nedit me\n\n+ one\n+ two\n\nTitle\n====\n", u"edit me", u"edited",
         u"_a_ and __b__\n\nedited\n\n+ one\n+ two\n\nTitle\n====\n"},
        // The author's emphasis in the edited paragraph itself, with a word added at its end.
        {u"Some __strong__ words\n", u"words", u"words more", u"Some __strong__ words more\n"},
        // A reference link whose definition sits elsewhere.
        {u"See [the docs][d].\n\nOther text.\n\n[d]: http://d.example\n", u"Other text.", u"Other words.",
         u"See [the docs][d].\n\nOther words.\n\n[d]: http://d.example\n"},
        // An item added to a list of asterisks takes an asterisk.
        {u"* one\n* two\n", u"- two", u"- two\n- three", u"* one\n* two\n* three\n"},
        // Blank-line runs of the author's.
        {u"a\n\n\n\nb\n\nc\n", u"c", u"d", u"a\n\n\n\nb\n\nd\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(published(QString::fromUtf16(c.source), QString::fromUtf16(c.from), QString::fromUtf16(c.to)),
                  QString::fromUtf16(c.published));
}

TEST(SourcePreserving, KeepsCRLFLineBreaks)
{
    const QString source = u"*a*\r\n\r\nb\r\n"_qs;
    EXPECT_EQ(published(source, u"b"_qs, u"c"_qs), u"*a*\r\n\r\nc\r\n"_qs);
    const QString mixed = u"a\r\nb\n"_qs;
    const QString base = EditorBlock::joinBlocks(EditorBlock::splitBlocks(mixed));
    const SourcePreserving preserving(mixed, base);
    EXPECT_FALSE(preserving.usesCRLF());
    EXPECT_EQ(preserving.preserveSource(base), mixed);
}

TEST(SourcePreserving, DeletingTheParagraphThatUsedADefinitionKeepsIt)
{
    const QString source = u"Keep.\n\nUses [x][r].\n\n[r]: http://r.example\n"_qs;
    EXPECT_EQ(published(source, u"\n\nUses [x](http://r.example)."_qs, QString()), u"Keep.\n\n[r]: http://r.example\n"_qs);
}

TEST(SourcePreserving, OutputThatNoMergeReproducesComesWithTheDefinitions)
{
    const SourcePreserving withDefinitions(u"[a][r]\n\n[r]: http://r.example\n"_qs, u"[a](http://r.example)"_qs);
    // An output the author's blocks cannot be merged into.
    const QString output = u"# Entirely\n\nnew"_qs;
    const QString result = withDefinitions.preserveSource(output);
    EXPECT_EQ(EditorBlock::canonicalMarkdown(result), output);
    const SourcePreserving empty;
    EXPECT_EQ(empty.preserveSource(u"new text"_qs), u"new text"_qs);
    // Not with a table's row that only looks like a definition: it would
    // link the table's "[r]".
    const QString table = u"**www..o**x\n\nr\n|:--\n[r]::"_qs;
    const QString base = EditorBlock::joinBlocks(EditorBlock::splitBlocks(table));
    const QString edited = EditorBlock::canonicalMarkdown(base + u"\n\nAdded."_qs);
    EXPECT_EQ(EditorBlock::canonicalMarkdown(SourcePreserving(table, base).preserveSource(edited)), edited);
    // Nor with a definition that the output no longer uses and that would
    // stand in it as written: the editor wrote the link out in full.
    const QString unused = u"[r]:.\n[r]\n|\f:--\n```"_qs;
    const QString unusedBase = EditorBlock::joinBlocks(EditorBlock::splitBlocks(unused));
    const QString added = EditorBlock::canonicalMarkdown(unusedBase + u"\n\nAdded."_qs);
    EXPECT_EQ(EditorBlock::canonicalMarkdown(SourcePreserving(unused, unusedBase).preserveSource(added)), added);
}

TEST(SourcePreserving, CountsTheLongestBlankRun)
{
    EXPECT_EQ(SourcePreserving(u"a\nb"_qs, u"a\nb"_qs).longestBlank(), 1);
    EXPECT_EQ(SourcePreserving(u"a\n\n\n\nb\n\n"_qs, u"a\n\nb"_qs).longestBlank(), 3);
}

TEST(SourcePreserving, HarmonisesListMarkers)
{
    const struct {
        const char16_t* text;
        std::vector<const char16_t*> alternatives;
    } cases[] = {
        {u"* a\n* b\n- c", {u"* a\n* b\n* c"}},
        {u"- a\n* b", {u"- a\n- b", u"* a\n* b"}},
        {u"1. a\n2) b", {u"1. a\n2. b", u"1) a\n2) b"}},
        {u"- a\n\n* b", {}},  // a blank line and another marker: two lists
        {u"- a\n  * b\n- c", {}},
        {u"* * *", {}},
    };
    for (const auto& c : cases) {
        QStringList expected;
        for (const char16_t* alternative : c.alternatives)
            expected.append(QString::fromUtf16(alternative));
        EXPECT_EQ(SourcePreserving::listMarkerAlternatives(QString::fromUtf16(c.text)), expected)
            << QString::fromUtf16(c.text).toStdString();
    }
    EXPECT_TRUE(SourcePreserving::listMarker(u"* * *"_qs));
    EXPECT_FALSE(SourcePreserving::listMarker(u"---"_qs));
    EXPECT_FALSE(SourcePreserving::listMarker(u"1234567890. x"_qs));
}
