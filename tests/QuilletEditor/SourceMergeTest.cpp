// The merge machinery: cutting texts into units, minimal edit scripts, and
// the character merge of a changed run.

#include "QStringPrinting.h"

#include "QuilletEditor/SourceMerge.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::SourceMerge;

TEST(SourceMerge, CutsTextsIntoLinesAndBlocks)
{
    EXPECT_EQ(splitLines(QString()), QStringList{u"\n"_qs});
    EXPECT_EQ(splitLines(u"a\n"_qs), (QStringList{u"a\n"_qs, u"\n"_qs}));
    EXPECT_EQ(splitLineUnits(QString()), QStringList());
    EXPECT_EQ(splitLineUnits(u"a\nb"_qs), QStringList{u"a\n"_qs});
    // A fence is never cut, blank lines and all; a paragraph line before a
    // fence joins its block; a longer fence closes only on a line as long.
    EXPECT_EQ(splitSourceBlocks(splitLineUnits(u"p\n```\nx\n\ny\n```\n\nq\n"_qs)),
              (QStringList{u"p\n```\nx\n\ny\n```\n"_qs, u"\n"_qs, u"q\n"_qs}));
    EXPECT_EQ(splitSourceBlocks(splitLineUnits(u"  ````\n```\n\n````\n\nq\n"_qs)),
              (QStringList{u"  ````\n```\n\n````\n"_qs, u"\n"_qs, u"q\n"_qs}));
    EXPECT_EQ(characters(u"e\u0301\r\nx"_qs), (QStringList{u"e\u0301"_qs, u"\r\n"_qs, u"x"_qs}));
}

// A split that takes blocks from the split of an earlier text cuts as a
// split from the start does, wherever the edit falls: at either end, inside
// a block, across a block boundary, opening or closing a fence.
TEST(SourceMerge, SplitLikeAnEarlierTextCutsAsASplitFromTheStart)
{
    QString earlier;
    for (int i = 0; i < 30; ++i)
        earlier += u"Paragraph %1\nof two lines.\n\n- item\n- item\n\n```\ncode %1\n\nmore\n```\n\n\n"_qs.arg(i);
    const QStringList earlierBlocks = splitSourceBlocksOf(earlier);
    const struct {
        const char* what;
        qsizetype at;
        qsizetype removed;
        QString inserted;
        bool sharesBothEnds;
    } edits[] = {
        {"a letter at the start", 0, 0, u"x"_qs, false},
        {"a letter inside a block", earlier.indexOf(u"Paragraph 15"_qs) + 3, 0, u"x"_qs, true},
        {"a letter at the end", earlier.size() - 1, 0, u"x"_qs, false},
        {"a blank line between blocks removed", earlier.indexOf(u"\n\n- item"_qs, earlier.indexOf(u"Paragraph 15"_qs)), 1, {}, true},
        {"a blank line added in a paragraph", earlier.indexOf(u"of two"_qs, earlier.indexOf(u"Paragraph 15"_qs)), 0, u"\n"_qs, true},
        {"a fence opened", earlier.indexOf(u"Paragraph 15"_qs), 0, u"```\n"_qs, false},
        {"a fence's closing line removed", earlier.indexOf(u"```\n\n\n"_qs, earlier.indexOf(u"code 15"_qs)), 4, {}, false},
        {"blocks across several removed", earlier.indexOf(u"item"_qs, earlier.indexOf(u"Paragraph 10"_qs)),
         earlier.indexOf(u"Paragraph 14"_qs) - earlier.indexOf(u"item"_qs, earlier.indexOf(u"Paragraph 10"_qs)), {}, true},
        {"nothing", 0, 0, {}, false},
    };
    for (const auto& edit : edits) {
        const QString text = QString(earlier).replace(edit.at, edit.removed, edit.inserted);
        const SharedSplit split = splitSourceBlocksLike(text, earlierBlocks, earlier);
        EXPECT_EQ(split.blocks, splitSourceBlocksOf(text)) << edit.what;
        EXPECT_LE(split.fromStart + split.fromEnd, std::min(split.blocks.size(), earlierBlocks.size())) << edit.what;
        EXPECT_EQ(split.blocks.first(split.fromStart), earlierBlocks.first(split.fromStart)) << edit.what;
        EXPECT_EQ(split.blocks.last(split.fromEnd), earlierBlocks.last(split.fromEnd)) << edit.what;
        if (edit.sharesBothEnds) {
            EXPECT_GT(split.fromStart, 0) << edit.what;
            EXPECT_GT(split.fromEnd, 0) << edit.what;
        }
    }
}

// The map is a longest common subsequence: as long as one found by dynamic
// programming, and every match is a real match in order.
TEST(SourceMerge, EditScriptsAreMinimal)
{
    QRandomGenerator random(32);
    for (int round = 0; round < 300; ++round) {
        QStringList a;
        QStringList b;
        const int n = random.bounded(0, 40);
        const int m = random.bounded(0, 40);
        for (int i = 0; i < n; ++i)
            a.append(QString(QChar(u'a' + random.bounded(0, 4))));
        for (int i = 0; i < m; ++i)
            b.append(QString(QChar(u'a' + random.bounded(0, 4))));
        std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
        for (int i = n - 1; i >= 0; --i)
            for (int j = m - 1; j >= 0; --j)
                lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        const IndexMap map = diffMap(a, b);
        int matches = 0;
        qsizetype last = -1;
        for (int i = 0; i < n; ++i) {
            if (!map[i])
                continue;
            ASSERT_GT(*map[i], last);
            ASSERT_EQ(a[i], b[*map[i]]);
            last = *map[i];
            ++matches;
        }
        ASSERT_EQ(matches, lcs[0][0]) << a.join(QString()).toStdString() << " / " << b.join(QString()).toStdString();
    }
}

TEST(SourceMerge, CharacterGapKeepsTheAuthorsRunWithAdditionsAtAnEnd)
{
    const auto chars = [](const char16_t* text) { return characters(QString::fromUtf16(text)); };
    const struct {
        const char16_t* source;
        const char16_t* base;
        const char16_t* output;
        const char16_t* merged;
    } cases[] = {
        {u"__x__", u"ab", u"abc", u"__x__c"},
        {u"__x__", u"ab", u"cab", u"c__x__"},
        {u"__x__", u"ab", u"acb", u"acb"},
        {u"s", u"", u"ab", u"abs"},
        {u"__x__", u"ab", u"a", u"a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergeCharacterGap(chars(c.source), chars(c.base), chars(c.output)).join(QString()),
                  QString::fromUtf16(c.merged));
}

TEST(SourceMerge, EqualGapsCopyTheAuthorsUnits)
{
    const QStringList source{u"*a*\n"_qs, u"+ b\n"_qs};
    const QStringList base{u"*a*\n"_qs, u"- b\n"_qs};
    const IndexMap none(2);
    const QStringList merged = assembleAnchored(source, base, base, none, none,
                                                [](qsizetype, qsizetype, const QStringList&, const QStringList&) {
                                                    return QStringList{u"never\n"_qs};
                                                });
    EXPECT_EQ(merged, source);
}

TEST(SourceMerge, DefinitionsAtTheEdgesOfAChangedRegion)
{
    const QString source = u"[r]: http://r.example\ntext\n"_qs;
    // With characters merged the definition line survives; with lines
    // taken from the output it goes.
    EXPECT_EQ(mergeLines(source, u"text\n"_qs, u"text more\n"_qs, true), u"[r]: http://r.example\ntext more\n"_qs);
    EXPECT_EQ(mergeLines(source, u"text\n"_qs, u"text more\n"_qs, false), u"text more\n"_qs);
    // A gap of blank lines and definition blocks puts new text before them.
    const QStringList blocks{u"\n"_qs, u"[r]: http://r.example\n"_qs};
    EXPECT_EQ(mergeBlockGap(blocks, {false, true}, 0, 2, {}, {u"new\n"_qs}, true),
              (QStringList{u"new\n"_qs, u"\n"_qs, u"[r]: http://r.example\n"_qs}));
}
