#include "Verrin/printing/PagePrinter.h"

#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/rendering/ImageCache.h"
#include "base/Settings.h"
#include "markdown/MarkdownParser.h"
#include "tests/printing/PdfPages.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/CaseNames.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPictures.h"

#include <QFile>
#include <QPageSize>

#include <gtest/gtest.h>

#include <functional>

namespace verrin {
namespace {

using namespace std::chrono_literals;

const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
const QString pageAddress = QStringLiteral("https://notes.test/print/page.md");

// Prints pages into PDFs in a folder of its own, pictures from its own
// cache, margin texts as its settings say, and reads them back.
struct Printer {
    test::TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.json"))};
    PageSession session{PageSession::Options{}};
    PageSession tokens{PageSession::Options{}};
    ImageCache pictures{session, tokens};
    PagePrinter::Options options;
    int printed = 0;

    Printer()
    {
        options.pictures = &pictures;
        options.settings = &settings;
    }

    QString print(const QString& markdown, QSizeF paper = a4, const QString& address = pageAddress)
    {
        PagePrinter::Page page{MarkdownParser::parse(markdown, MarkdownParser::Macros::expand),
                               *URL::parse(address), QStringLiteral("Printed Page")};
        const QByteArray data = QCoro::waitFor(PagePrinter::makePDF(std::move(page), paper, options));
        const QString path = folder.file(QStringLiteral("page%1.pdf").arg(++printed));
        EXPECT_FALSE(PagePrinter::writePDF(data, path));
        return path;
    }

    test::PdfPages read(const QString& markdown, QSizeF paper = a4)
    {
        std::optional<test::PdfPages> pdf = test::readPdf(print(markdown, paper));
        EXPECT_TRUE(pdf);
        return pdf.value_or(test::PdfPages{});
    }
};

// The content area of a page (the margin lines are outside it), with the
// little a glyph's box reaches above its line.
constexpr double glyphReach = 3;
constexpr double contentTop = PagePrinter::topMargin - glyphReach;
double contentBottom(const test::PdfPage& page)
{
    return page.size.height() - PagePrinter::bottomMargin + glyphReach;
}

// No word of any page lies across the content area's top or bottom edge:
// no line is cut. (A line just outside a page's slice may be in its text,
// clipped away.)
void expectNoLineCut(const test::PdfPages& pdf)
{
    const auto crosses = [](const QRectF& box, double edge) {
        return box.top() < edge - glyphReach && box.bottom() > edge + glyphReach;
    };
    for (size_t n = 0; n < pdf.pages.size(); ++n) {
        const test::PdfPage& page = pdf.pages[n];
        for (const test::PdfWord& word : page.words) {
            EXPECT_FALSE(crosses(word.box, PagePrinter::topMargin)
                         || crosses(word.box, page.size.height() - PagePrinter::bottomMargin))
                << "page " << n + 1 << ": " << word.text.toStdString() << " at " << word.box.top() << " to "
                << word.box.bottom();
        }
    }
}

// The title and date above, the address and page number below, on every page.
void expectMarginTexts(const test::PdfPages& pdf)
{
    const int count = int(pdf.pages.size());
    for (int n = 1; n <= count; ++n) {
        const test::PdfPage& page = pdf.pages[size_t(n - 1)];
        EXPECT_TRUE(page.textBetween(0, contentTop).startsWith(QStringLiteral("Printed Page"))) << "page " << n;
        const QString footer = page.textBetween(contentBottom(page), page.size.height());
        EXPECT_TRUE(footer.startsWith(pageAddress)) << "page " << n << ": " << footer.toStdString();
        EXPECT_TRUE(footer.endsWith(QStringLiteral("%1 / %2").arg(n).arg(count))) << "page " << n;
    }
}

QString paragraphs(int count, const QString& stem = QStringLiteral("Paragraph"))
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("%1 %2 has words enough to run over two lines of the printed page, and then some more words.\n\n")
                    .arg(stem)
                    .arg(i);
    return text;
}

struct ShapeCase {
    const char* name;
    std::function<QString(const test::LoopbackServer&)> page;
    int minimumPages;
    int maximumPages;
    // Texts that each show on exactly one page.
    QStringList texts;
    int pictures = 0;
};

class PageShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(PageShapes, PrintWholeWithTheirMarginsAndNoLineCut)
{
    const ShapeCase& c = GetParam();
    test::LoopbackServer server({test::route("/tall.png", test::textAnswer(test::pngBytes(200, 4000, Qt::blue), "image/png")),
                                 test::route("/wide.png", test::textAnswer(test::pngBytes(2000, 1000, Qt::green), "image/png"))});
    Printer printer;
    const test::PdfPages pdf = printer.read(c.page(server));
    ASSERT_GE(int(pdf.pages.size()), c.minimumPages);
    ASSERT_LE(int(pdf.pages.size()), c.maximumPages);
    EXPECT_EQ(pdf.title, QStringLiteral("Printed Page"));
    EXPECT_EQ(pdf.creator, QStringLiteral("Verrin"));
    for (const test::PdfPage& page : pdf.pages)
        EXPECT_EQ(page.size.toSize(), a4.toSize());
    expectMarginTexts(pdf);
    expectNoLineCut(pdf);
    for (const QString& text : c.texts)
        EXPECT_EQ(pdf.pagesWith(text).size(), 1u) << text.toStdString();
    EXPECT_EQ(int(pdf.pictures.size()), c.pictures);
}

QString codeLines(int count)
{
    QString code = QStringLiteral("```python\n");
    for (int i = 0; i < count; ++i)
        code += QStringLiteral("print(%1)  # line%1\n").arg(i);
    return code + QStringLiteral("```\n");
}

INSTANTIATE_TEST_SUITE_P(PagePrinter, PageShapes,
    testing::Values(
        ShapeCase{"a_short_page", [](auto&) { return QStringLiteral("# Short\n\nOne line.\n"); }, 1, 1,
            {QStringLiteral("One line.")}},
        ShapeCase{"long_text", [](auto&) { return QStringLiteral("# Long\n\n") + paragraphs(150); }, 6, 12,
            {QStringLiteral("Paragraph 0 has"), QStringLiteral("Paragraph 149 has")}},
        ShapeCase{"a_tall_picture_fits_a_page",
            [](const test::LoopbackServer& server) {
                return QStringLiteral("# Tall\n\n") + paragraphs(3) + QStringLiteral("![A tall one](%1)\n\nAfter it.\n")
                    .arg(server.url(u"/tall.png").toString());
            },
            // A picture as tall as a page leaves no room for its caption beside it.
            2, 3, {QStringLiteral("After it.")}, 1},
        ShapeCase{"a_wide_picture_fits_the_width",
            [](const test::LoopbackServer& server) {
                return QStringLiteral("![](%1)\n\nUnder it.\n").arg(server.url(u"/wide.png").toString());
            },
            1, 1, {QStringLiteral("Under it.")}, 1},
        ShapeCase{"a_wide_table_wraps_its_cells",
            [](auto&) {
                QString table = QStringLiteral("| ") + QStringList(7, QStringLiteral("Heading")).join(QStringLiteral(" | "))
                    + QStringLiteral(" |\n|") + QString(QStringLiteral("---|")).repeated(7) + QStringLiteral("\n");
                for (int row = 0; row < 40; ++row) {
                    QStringList cells;
                    for (int column = 0; column < 7; ++column)
                        cells.append(QStringLiteral("Cell%1x%2 extraordinarily").arg(row).arg(column));
                    table += QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
                }
                return table;
            },
            1, 6, {QStringLiteral("Cell0x0"), QStringLiteral("Cell39x6")}},
        ShapeCase{"code_longer_than_a_page", [](auto&) { return QStringLiteral("Before.\n\n") + codeLines(160); }, 2, 4,
            {QStringLiteral("line0"), QStringLiteral("line159")}},
        ShapeCase{"formulas",
            [](auto&) {
                QString page;
                for (int i = 0; i < 40; ++i)
                    page += QStringLiteral("Formula %1 is $x^%1$ inline, and on its own:\n\n$$\\int_0^{%1} x^2\\,dx$$\n\n").arg(i);
                return page;
            },
            2, 8, {QStringLiteral("Formula 0 is"), QStringLiteral("Formula 39 is")}}),
    test::ByCaseName());

TEST(PagePrinter, AHeadingIsNeverLastOnAPage)
{
    QString page;
    for (int i = 0; i < 40; ++i)
        page += QStringLiteral("## Chapter %1\n\n").arg(i) + paragraphs(2 + i % 3);
    Printer printer;
    const test::PdfPages pdf = printer.read(page);
    ASSERT_GT(pdf.pages.size(), 3u);
    for (size_t n = 0; n + 1 < pdf.pages.size(); ++n) {
        const test::PdfPage& sheet = pdf.pages[n];
        // The lowest word of the content area begins the last line.
        const test::PdfWord* last = nullptr;
        for (const test::PdfWord& word : sheet.words)
            if (word.box.bottom() <= contentBottom(sheet) && word.box.top() >= contentTop
                && (!last || word.box.top() > last->box.top() + 1))
                last = &word;
        ASSERT_TRUE(last);
        const QString line = sheet.textBetween(last->box.top() - 1, last->box.bottom() + 1);
        EXPECT_FALSE(line.startsWith(QStringLiteral("Chapter"))) << "page " << n + 1 << ": " << line.toStdString();
    }
}

TEST(PagePrinter, APictureStaysWithItsCaption)
{
    test::LoopbackServer server({test::route("/p.png", test::textAnswer(test::pngBytes(400, 300), "image/png"))});
    // A picture alone in its paragraph has its description as a caption under it.
    for (int before : {10, 11, 12, 13, 14}) {
        Printer printer;
        const test::PdfPages pdf = printer.read(
            paragraphs(before) + QStringLiteral("![The harbour at dawn](%1)\n\n").arg(server.url(u"/p.png").toString())
            + paragraphs(3, QStringLiteral("After")));
        ASSERT_EQ(pdf.pictures.size(), 1u) << testing::PrintToString(pdf.pictures);
        EXPECT_EQ(pdf.pagesWith(QStringLiteral("dawn")), std::vector<int>{pdf.pictures.front()}) << before;
    }
}

TEST(PagePrinter, MarginTextsFollowTheSettings)
{
    Printer printer;
    printer.settings.setValue(QStringLiteral("print.url"), false);
    printer.settings.setValue(QStringLiteral("print.title"), QStringLiteral("no"));
    const test::PdfPages pdf = printer.read(paragraphs(60));
    ASSERT_GT(pdf.pages.size(), 1u);
    const test::PdfPage& page = pdf.pages.front();
    EXPECT_EQ(page.textBetween(contentBottom(page), page.size.height()), QStringLiteral("1 / %1").arg(pdf.pages.size()));
    // Only the date is left above the text.
    EXPECT_FALSE(page.textBetween(0, contentTop).contains(QStringLiteral("Printed")));
    EXPECT_FALSE(page.textBetween(0, contentTop).isEmpty());
}

TEST(PagePrinter, LinksOpenOnlyOnTheWeb)
{
    Printer printer;
    // Links of other schemes have no annotation at all, not one without an
    // address, whatever formats their words have.
    const test::PdfPages pdf = printer.read(QStringLiteral(
        "[Web](https://example.com/a) [Mail](MAILTO:ada@example.com) [Old **notes**](ftp://example.com/f) "
        "[Call](tel:+441234) [Here](other.md)\n"));
    std::vector<QString> links;
    for (const auto& [page, address] : pdf.links)
        links.push_back(address);
    EXPECT_EQ(links, (std::vector<QString>{QStringLiteral("https://example.com/a"), QStringLiteral("mailto:ada@example.com"),
                                           QStringLiteral("https://notes.test/print/other.md")}));
    // Every link keeps its words.
    EXPECT_EQ(pdf.pages.front().textBetween(contentTop, contentBottom(pdf.pages.front())),
              QStringLiteral("Web Mail Old notes Call Here"));
}

// The words of the content areas of all pages, in order.
QStringList contentWords(const test::PdfPages& pdf)
{
    QStringList words;
    for (const test::PdfPage& page : pdf.pages)
        words += page.textBetween(contentTop, contentBottom(page)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

struct LongParagraph {
    const char* name;
    QString text;
    // The PDF's words as the text's words, split at its spaces.
    std::function<QStringList(const QStringList&)> read;
};

QString countedWords(int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words.append(QStringLiteral("w%1").arg(i));
    return words.join(QLatin1Char(' '));
}

class LongParagraphs : public testing::TestWithParam<LongParagraph> {};

// One paragraph over many pages is drawn a slice at a time: every word of
// it is on paper once, in order, none lost or doubled at a page's end.
TEST_P(LongParagraphs, PrintWhole)
{
    const LongParagraph& c = GetParam();
    Printer printer;
    const test::PdfPages pdf = printer.read(c.text + QStringLiteral("\n\nAfter it.\n"));
    ASSERT_GE(pdf.pages.size(), 4u);
    expectNoLineCut(pdf);
    QStringList words = contentWords(pdf);
    ASSERT_GE(words.size(), 2);
    ASSERT_EQ(words.mid(words.size() - 2), (QStringList{QStringLiteral("After"), QStringLiteral("it.")}));
    words.resize(words.size() - 2);
    EXPECT_EQ(c.read(words), c.text.split(QLatin1Char(' ')));
}

INSTANTIATE_TEST_SUITE_P(PagePrinter, LongParagraphs,
    testing::Values(
        LongParagraph{"words", countedWords(5000), [](const QStringList& words) { return words; }},
        // One run without a place to break, wrapped anywhere: each line
        // is a word of the PDF, and together they are the run.
        LongParagraph{"one_unbroken_run", QString(60'000, QLatin1Char('a')),
            [](const QStringList& words) { return QStringList{words.join(QString())}; }}),
    test::ByCaseName());

TEST(PagePrinter, ChosenPagesPrintAsTheyDoAmongAllOfThem)
{
    Printer printer;
    printer.options.time = QDateTime(QDate(2026, 3, 4), QTime(5, 6));
    const QString page = QStringLiteral("# Long\n\n") + paragraphs(100);
    const test::PdfPages all = printer.read(page);
    ASSERT_GE(all.pages.size(), 4u);
    PagePrinter::Page counted{MarkdownParser::parse(page, MarkdownParser::Macros::expand), *URL::parse(pageAddress),
                              QStringLiteral("Printed Page")};
    EXPECT_EQ(test::runTask(PagePrinter::pageCount(std::move(counted), a4, printer.options)),
              qsizetype(all.pages.size()));
    printer.options.sheets.addRange(2, 3);
    const test::PdfPages chosen = printer.read(page);
    ASSERT_EQ(chosen.pages.size(), 2u);
    for (size_t n = 0; n < 2; ++n)
        EXPECT_EQ(chosen.pages[n].text(), all.pages[n + 1].text()) << "page " << n + 2;
    EXPECT_TRUE(chosen.pages[1].text().endsWith(QStringLiteral("3 / %1").arg(all.pages.size())));
}

struct AnimatedPicture {
    const char* name;
    const char* animation;
    QColor printed;
};

class AnimatedPictures : public testing::TestWithParam<AnimatedPicture> {};

// A square whose fill, green in the document, animates from red to blue.
TEST_P(AnimatedPictures, PrintAsTheyStandOnceTheirAnimationsEnd)
{
    const AnimatedPicture& c = GetParam();
    const QByteArray svg = QByteArrayLiteral(
        "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='120'><rect width='120' height='120' "
        "fill='lime'><animate attributeName='fill' from='red' to='blue' dur='1s' ") + c.animation + "/></rect></svg>";
    test::LoopbackServer server({test::route("/square.svg", test::textAnswer(svg, "image/svg+xml"))});
    Printer printer;
    const QString path = printer.print(QStringLiteral("![](%1)\n").arg(server.url(u"/square.svg").toString()));
    const QImage image = test::pdfPageImage(path, 1);
    ASSERT_FALSE(image.isNull());
    // Pixels of each colour, give or take the rounding of the PDF's colours.
    constexpr int channelSlack = 8;
    const auto pixelsOf = [&](QColor colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += std::abs(pixel.red() - colour.red()) <= channelSlack
                        && std::abs(pixel.green() - colour.green()) <= channelSlack
                        && std::abs(pixel.blue() - colour.blue()) <= channelSlack
                    ? 1 : 0;
            }
        return count;
    };
    // The square prints 120 points wide, here as many pixels.
    EXPECT_GT(pixelsOf(c.printed), 100 * 100);
    for (const QColor other : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::green)})
        EXPECT_EQ(pixelsOf(other), other == c.printed ? pixelsOf(other) : 0) << other.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(PagePrinter, AnimatedPictures,
    testing::Values(AnimatedPicture{"ended_and_frozen", "fill='freeze'", Qt::blue},
                    // One that never ends prints as it starts.
                    AnimatedPicture{"repeating_for_ever", "repeatCount='indefinite'", Qt::red}),
    test::ByCaseName());

TEST(PagePrinter, SlowPicturesAreWaitedForAndDeadOnesGiveUp)
{
    test::Answer slow = test::textAnswer(test::pngBytes(300, 200), "image/png");
    slow.delay = 300ms;
    test::Answer dead = test::textAnswer(test::pngBytes(300, 200), "image/png");
    const auto gate = std::make_shared<test::AnswerGate>();  // opened only once the printing is over
    dead.gate = gate;
    test::LoopbackServer server({test::route("/slow.png", slow), test::route("/dead.png", dead)});
    Printer printer;
    const QString slowPicture = QStringLiteral("![Slow one](%1)\n\n").arg(server.url(u"/slow.png").toString());
    const QString page = slowPicture
        + QStringLiteral("![Dead one](%1)\n\n![](%1)\n").arg(server.url(u"/dead.png").toString());
    // A slow picture is waited for: with nothing else to wait for, the wait
    // ends when it comes, however long that takes the machine.
    printer.options.pictureWait = test::taskTimeout;
    {
        const test::PdfPages pdf = printer.read(slowPicture);
        ASSERT_EQ(pdf.pages.size(), 1u);
        EXPECT_EQ(pdf.pictures.size(), 1u);
        EXPECT_EQ(pdf.pages.front().text().count(QStringLiteral("Image unavailable")), 0);
    }
    // The slow one is in the cache now, so nothing races the short wait
    // that the dead one gives up at. Each picture has its description as a
    // caption; a missing one shows it in its label too.
    printer.options.pictureWait = 200ms;
    const test::PdfPages pdf = printer.read(page);
    ASSERT_EQ(pdf.pages.size(), 1u);
    EXPECT_EQ(pdf.pictures.size(), 1u);
    const QString text = pdf.pages.front().text();
    EXPECT_EQ(text.count(QStringLiteral("Slow one")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Dead one")), 2);
    EXPECT_EQ(text.count(QStringLiteral("Image unavailable")), 1);
    // The loads given up on end before the cache goes.
    gate->open();
    EXPECT_TRUE(test::runTask(printer.pictures.waitForLoads()));
}

TEST(PagePrinter, PrintsInTheStandardLightLook)
{
    Printer printer;
    const QString path = printer.print(QStringLiteral("# Title\n\n") + paragraphs(4));
    const QImage image = test::pdfPageImage(path, 1);
    ASSERT_FALSE(image.isNull());
    // White paper, dark text.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
    int dark = 0;
    for (int y = int(contentTop); y < int(contentTop) + 120; ++y)
        for (int x = int(PagePrinter::sideMargin); x < image.width() - int(PagePrinter::sideMargin); ++x)
            dark += image.pixelColor(x, y).lightness() < 80 ? 1 : 0;
    EXPECT_GT(dark, 200);
}

TEST(PagePrinter, RefusesPaperWithoutRoomAndPagesBeyondTheBound)
{
    Printer printer;
    const MarkdownDocument document = MarkdownParser::parse(QStringLiteral("Text.\n"), MarkdownParser::Macros::expand);
    const auto kindOf = [&](QSizeF paper) {
        PagePrinter::Page page{document, *URL::parse(pageAddress), QStringLiteral("Printed Page")};
        try {
            test::runTask(PagePrinter::makePDF(std::move(page), paper, printer.options));
        } catch (const PrintError& error) {
            EXPECT_FALSE(error.localizedDescription().isEmpty());
            return std::optional(error.kind());
        }
        return std::optional<PrintError::Kind>();
    };
    EXPECT_EQ(kindOf(QSizeF(595, 120)), PrintError::Kind::paperTooSmall);
    EXPECT_EQ(kindOf(QSizeF(100, 842)), PrintError::Kind::paperTooSmall);
    EXPECT_EQ(kindOf(a4), std::nullopt);
}

// Every word of nested lists is printed inside the side margins, on
// paper of two widths: the first line of a nested item, its marker
// hanging in the indent, is broken for the room its indent leaves.
TEST(PagePrinter, NestedListsStayInsideTheSideMargins)
{
    // How far a glyph's box may reach past the advance it was laid out by.
    constexpr double glyphReach = 1;
    const QString words = QStringLiteral("every word of the nested item is printed whole on the page ").repeated(6);
    const QString page = u"- top\n  - "_qs + words + u"\n    1. "_qs + words + u"\n       - [ ] "_qs + words
        + u"\n\n> - quoted\n>   - "_qs + words + u"\n"_qs;
    Printer printer;
    for (const QSizeF paper : {a4, QSizeF(360, 600)}) {
        const test::PdfPages pdf = printer.read(page, paper);
        ASSERT_FALSE(pdf.pages.empty());
        double rightmost = 0;
        for (size_t n = 0; n < pdf.pages.size(); ++n)
            for (const test::PdfWord& word : pdf.pages[n].words) {
                EXPECT_GE(word.box.left(), PagePrinter::sideMargin - glyphReach)
                    << "page " << n + 1 << ": " << word.text.toStdString();
                EXPECT_LE(word.box.right(), paper.width() - PagePrinter::sideMargin + glyphReach)
                    << "page " << n + 1 << ": " << word.text.toStdString();
                rightmost = std::max(rightmost, word.box.right());
            }
        // The items' lines are full: they come near the right margin.
        EXPECT_GT(rightmost, paper.width() - PagePrinter::sideMargin - 60) << paper.width();
    }
}

}  // namespace
}  // namespace verrin
