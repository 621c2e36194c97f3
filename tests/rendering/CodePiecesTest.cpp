/*
 * Checks that CodePieces, which cuts coloured code into pieces by ranges, shows the same runs as
 * colouring the whole text and cutting it afterwards. The expected side comes from splitWhole,
 * which uses the highlighter's tokens and AttributedText::splitLines. The side under test gives a
 * plain text with colours per piece, which shown lays together into an AttributedText so that
 * expectSameRuns can compare run by run. Both sides are charged to budgets that start equal, so
 * the tests also see whether the colouring stops at the same token.
 */
#include "Verrin/rendering/CodePieces.h"

#include <QColor>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

QTextCharFormat colored(Qt::GlobalColor color)
{
    QTextCharFormat format;
    format.setForeground(QColor(color));
    return format;
}

// Builds the input both sides share. The language name has to be one that Syntax knows, since the
// result is dereferenced unchecked.
CodePieces::Colouring colouring(const QString& code, const QString& language = QStringLiteral("cpp"))
{
    QString text = code;
    // Lines are parted by U+2028 instead of a newline, as in the rendered text. It is one
    // character for one, so token positions keep their meaning.
    text.replace(u'\n', QChar::LineSeparator);
    CodePieces::Colouring made{text, *Syntax::languageNamed(language), colored(Qt::black), {}};
    // Nine different colours, none of them the base black, so that a token shown as the wrong kind
    // gives a differing run. The array must have at least as many entries as there are kind
    // formats.
    const std::array<Qt::GlobalColor, 9> colors{Qt::red,  Qt::green,   Qt::blue,     Qt::cyan,    Qt::magenta,
                                                Qt::gray, Qt::darkRed, Qt::darkGreen, Qt::darkBlue};
    for (size_t kind = 0; kind < made.kindFormats.size(); ++kind)
        made.kindFormats[kind] = colored(colors[kind]);
    return made;
}

// The coloured text whole, with as many tokens as `budget` takes, cut by
// AttributedText::splitLines.
std::vector<AttributedText> splitWhole(const CodePieces::Colouring& colouring, PageBudget& budget, qsizetype lines,
                                       qsizetype characters)
{
    AttributedText whole;
    qsizetype at = 0;
    for (const Syntax::Token& token : Syntax::highlight(colouring.text, colouring.language)) {
        // Two runs are charged per token: the plain text before it and the token itself. Once the
        // budget refuses, the loop ends and everything from `at` on is appended in the base
        // format.
        if (!budget.charge(PageBudget::Piece::run, 2))
            break;
        whole.append(colouring.text.sliced(at, token.start - at), colouring.base);
        whole.append(colouring.text.sliced(token.start, token.length), colouring.kindFormats[size_t(token.kind)]);
        at = token.start + token.length;
    }
    whole.append(colouring.text.sliced(at), colouring.base);
    return std::move(whole).splitLines(lines, characters);
}

// A piece as it is shown: its text in the base format with its colours
// over it. Each colour is a format the text would not have joined to what
// is before it: one that would costs the layout a format for nothing.
AttributedText shown(const CodePieces::Piece& piece, const QTextCharFormat& base)
{
    AttributedText text;
    int at = 0;
    for (const QTextLayout::FormatRange& colour : piece.colours) {
        EXPECT_GE(colour.start, at) << "colours overlap or go back";
        EXPECT_GT(colour.length, 0);
        text.append(piece.text.sliced(at, colour.start - at), base);
        EXPECT_FALSE(text.joins(colour.format)) << "a colour at " << colour.start << " joins the run before it";
        text.append(piece.text.sliced(colour.start, colour.length), colour.format);
        at = colour.start + colour.length;
    }
    text.append(piece.text.sliced(at), base);
    return text;
}

void expectSameRuns(const AttributedText& made, const AttributedText& expected, size_t piece)
{
    // An ASSERT leaves this helper at once, so the loop below never indexes past the shorter list.
    ASSERT_EQ(made.runs().size(), expected.runs().size()) << "piece " << piece;
    for (size_t i = 0; i < made.runs().size(); ++i) {
        EXPECT_EQ(made.runs()[i].text, expected.runs()[i].text) << "piece " << piece << " run " << i;
        EXPECT_EQ(made.runs()[i].format, expected.runs()[i].format) << "piece " << piece << " run " << i;
    }
}

}  // namespace

TEST(CodePieces, PiecesAreTheColouredTextCutAsSplitLinesCutsIt)
{
    struct Case {
        const char* name;
        QString code;
        QString language;
        qsizetype lines;
        qsizetype characters;
        qint64 budget;
    };
    const qint64 plenty = PageBudget::maxBytes;
    const QString loop = QStringLiteral("for (int i = 0; i < n; ++i) total += values[i] * 2; // sum\n").repeated(7);
    // Mostly one limit at a time does the cutting: `loop` has 7 lines of 59 characters, 413 in
    // all, so 16384 characters or 256 lines never cut it, while 3 lines or 100 characters do. The
    // other texts place a comment, a string or a tag across a cut, where a piece coloured by
    // itself would lose its state.
    const std::vector<Case> cases{
        {"cut by lines", loop, QStringLiteral("cpp"), 3, 16384, plenty},
        {"cut by characters", loop, QStringLiteral("cpp"), 256, 100, plenty},
        {"a comment across cuts", QStringLiteral("int a;\n/* one\ntwo\nthree\nfour */ int b;\nreturn 1;"), QStringLiteral("cpp"), 2, 16384, plenty},
        {"a string ending at a cut", QStringLiteral("x = \"open\nint y;\n\"also\nz;"), QStringLiteral("cpp"), 1, 16384, plenty},
        {"empty lines at the end", QStringLiteral("int a;\n\n\n\n"), QStringLiteral("cpp"), 2, 16384, plenty},
        {"a tag across cuts", QStringLiteral("<a\nhref=\"x\"\ntitle='y'>text</a>\n<!-- a\ncomment -->"), QStringLiteral("html"), 1, 16384, plenty},
        {"a diff", QStringLiteral("diff a b\n--- a\n+++ b\n@@ -1 +1 @@\n-old\n+new\n"), QStringLiteral("diff"), 2, 16384, plenty},
        {"colouring stopped by the budget", loop, QStringLiteral("cpp"), 2, 16384, 9 * 240 + 100},
        {"nothing coloured", loop, QStringLiteral("cpp"), 2, 16384, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const CodePieces::Colouring made = colouring(test.code, test.language);
        PageBudget expectedBudget(test.budget);
        const std::vector<AttributedText> expected = splitWhole(made, expectedBudget, test.lines, test.characters);
        std::vector<CodePieces::Range> ranges = CodePieces::ranges(made.text, test.lines, test.characters);
        ASSERT_EQ(ranges.size(), expected.size());
        // A case that gives a single piece would not test any cut.
        ASSERT_GT(ranges.size(), 1u);
        CodePieces pieces(made, std::move(ranges), PageBudget(test.budget));
        for (size_t i = 0; i < expected.size(); ++i)
            expectSameRuns(shown(pieces.take(i), made.base), expected[i], i);
        // The budget is charged as it would be for the text whole.
        PageBudget charged = pieces.budget();
        EXPECT_EQ(charged.isSpent(), expectedBudget.isSpent());
        // Charging one more run tells whether both budgets have room for it, which isSpent() alone
        // need not show. The charge changes the budget, hence the copy above.
        EXPECT_EQ(charged.charge(PageBudget::Piece::run, 1), expectedBudget.charge(PageBudget::Piece::run, 1));

        // A block of one piece comes whole, charged the same.
        PageBudget wholeBudget(test.budget);
        PageBudget unsplitBudget(test.budget);
        // Both limits are one more than the text's length, out of reach, so splitLines returns one
        // piece and front() is the whole text.
        const qsizetype never = made.text.size() + 1;
        expectSameRuns(shown(CodePieces::whole(made, wholeBudget), made.base),
                       splitWhole(made, unsplitBudget, never, never).front(), 0);
        EXPECT_EQ(wholeBudget.isSpent(), unsplitBudget.isSpent());
    }
}

TEST(CodePieces, PiecesNotTakenAreDroppedWithTheirMaker)
{
    // 10,000 lines at two a piece make thousands of pieces, of which one is taken. The rest are
    // still waiting when `pieces` is destroyed at the end of the test.
    const CodePieces::Colouring made = colouring(QStringLiteral("int a;\n").repeated(10'000));
    CodePieces pieces(made, CodePieces::ranges(made.text, 2, 16384), PageBudget());
    const CodePieces::Piece first = pieces.take(0);
    EXPECT_EQ(first.text, QStringLiteral("int a;\u2028int a;"));
    ASSERT_FALSE(first.colours.isEmpty());
    // The first token is the keyword "int", characters 0 to 2 of the piece.
    EXPECT_EQ(first.colours.front().start, 0);
    EXPECT_EQ(first.colours.front().length, 3);
}

TEST(CodePieces, KindsShownAlikeAreShownAsTheTextsRunsWouldBe)
{
    // Kinds in the base format lay nothing over the text; neighbouring
    // tokens of kinds in one format share one colour.
    const QString code = QStringLiteral("x = \"a\" \"b\"; int y = 0; // c\n\"d\"/* e */1;\n").repeated(3);
    const std::vector<std::pair<const char*, std::array<Qt::GlobalColor, 2>>> looks{
        {"every kind in the base colour", {Qt::black, Qt::black}},
        {"every kind in one colour", {Qt::red, Qt::red}},
        {"kinds in the base colour and in one colour", {Qt::black, Qt::red}},
    };
    for (const auto& [name, colors] : looks) {
        SCOPED_TRACE(name);
        CodePieces::Colouring made = colouring(code);
        // Even kinds take the first colour and odd kinds the second, so neighbouring tokens of
        // different kinds often end up in one format.
        for (size_t kind = 0; kind < made.kindFormats.size(); ++kind)
            made.kindFormats[kind] = colored(colors[kind % 2]);
        PageBudget budget;
        PageBudget expectedBudget;
        const std::vector<AttributedText> expected = splitWhole(made, expectedBudget, 2, 16384);
        CodePieces pieces(made, CodePieces::ranges(made.text, 2, 16384), budget);
        ASSERT_EQ(pieces.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expectSameRuns(shown(pieces.take(i), made.base), expected[i], i);
        PageBudget wholeBudget;
        const CodePieces::Piece whole = CodePieces::whole(made, wholeBudget);
        // Colours are absent exactly when both looks are the base black. A single red kind is
        // enough to need some, since the code has tokens of several kinds.
        EXPECT_EQ(whole.colours.isEmpty(), colors[0] == Qt::black && colors[1] == Qt::black);
    }
}
