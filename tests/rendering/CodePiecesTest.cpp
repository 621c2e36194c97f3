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

CodePieces::Colouring colouring(const QString& code, size_t coloured)
{
    const Syntax::Language language = *Syntax::languageNamed(QStringLiteral("cpp"));
    QString text = code;
    text.replace(u'\n', QChar::LineSeparator);
    CodePieces::Colouring made{text, Syntax::highlight(text, language), colored(Qt::black), {}};
    made.tokens.resize(std::min(coloured, made.tokens.size()));
    const std::array<Qt::GlobalColor, 9> colors{Qt::red,  Qt::green,   Qt::blue,     Qt::cyan,    Qt::magenta,
                                                Qt::gray, Qt::darkRed, Qt::darkGreen, Qt::darkBlue};
    for (size_t kind = 0; kind < made.kindFormats.size(); ++kind)
        made.kindFormats[kind] = colored(colors[kind]);
    return made;
}

// The coloured text whole, cut by AttributedText::splitLines.
std::vector<AttributedText> splitWhole(const CodePieces::Colouring& colouring, qsizetype lines, qsizetype characters)
{
    AttributedText whole;
    qsizetype at = 0;
    for (const Syntax::Token& token : colouring.tokens) {
        whole.append(colouring.text.sliced(at, token.start - at), colouring.base);
        whole.append(colouring.text.sliced(token.start, token.length), *colouring.kindFormats[size_t(token.kind)]);
        at = token.start + token.length;
    }
    whole.append(colouring.text.sliced(at), colouring.base);
    return std::move(whole).splitLines(lines, characters);
}

void expectSameRuns(const AttributedText& made, const AttributedText& expected, size_t piece)
{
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
        qsizetype lines;
        qsizetype characters;
        size_t coloured;  // tokens within the budget
    };
    const QString loop = QStringLiteral("for (int i = 0; i < n; ++i) total += values[i] * 2; // sum\n").repeated(7);
    const std::vector<Case> cases{
        {"cut by lines", loop, 3, 16384, 1000},
        {"cut by characters", loop, 256, 100, 1000},
        {"a comment across cuts", QStringLiteral("int a;\n/* one\ntwo\nthree\nfour */ int b;\nreturn 1;"), 2, 16384, 1000},
        {"a string ending at a cut", QStringLiteral("x = \"open\nint y;\n\"also\nz;"), 1, 16384, 1000},
        {"empty lines at the end", QStringLiteral("int a;\n\n\n\n"), 2, 16384, 1000},
        {"colouring stopped by the budget", loop, 2, 16384, 9},
        {"nothing coloured", loop, 2, 16384, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const CodePieces::Colouring made = colouring(test.code, test.coloured);
        const std::vector<AttributedText> expected = splitWhole(made, test.lines, test.characters);
        std::vector<CodePieces::Range> ranges = CodePieces::ranges(made.text, test.lines, test.characters);
        ASSERT_EQ(ranges.size(), expected.size());
        ASSERT_GT(ranges.size(), 1u);
        CodePieces pieces(made, std::move(ranges));
        for (size_t i = 0; i < expected.size(); ++i)
            expectSameRuns(pieces.take(i), expected[i], i);
    }
}

TEST(CodePieces, PiecesNotTakenAreDroppedWithTheirMaker)
{
    const CodePieces::Colouring made = colouring(QStringLiteral("int a;\n").repeated(10'000), 100'000);
    CodePieces pieces(made, CodePieces::ranges(made.text, 2, 16384));
    EXPECT_EQ(pieces.take(0).runs().front().text, QStringLiteral("int"));
}
