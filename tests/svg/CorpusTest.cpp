/*
 * Reads SVG files from a corpus directory, prints each picture as a text tree and checks that
 * text. One test makes loose checks on the whole directory, one compares a single file's tree
 * character by character, and one looks for fragments in the tree of an inline picture. A change
 * to the printed format can therefore break these tests even when the styles are right.
 */
#include "svg/SVGImage.h"
#include "svg/SVGTreeText.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

QByteArray corpusFile(const QString& name)
{
    // VERRIN_SVG_CORPUS has to be a string literal set by the build, since QStringLiteral works at
    // compile time.
    QFile file(QStringLiteral(VERRIN_SVG_CORPUS) + u'/' + name);
    // ASSERT can't be used in a function that returns a value. After a failed open the test is
    // already marked as failed, and the result is empty.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

}  // namespace

TEST(Corpus, EveryFileGivesItsComputedTree)
{
    const QStringList names = QDir(QStringLiteral(VERRIN_SVG_CORPUS)).entryList({QStringLiteral("*.svg")}, QDir::Files);
    // A wrong path gives an empty list, and the loop would then pass without checking anything.
    ASSERT_GE(names.size(), 30);
    for (const QString& name : names) {
        const SVGImage image = SVGImage::read(corpusFile(name), SVGImage::EmbeddedFonts::allowed);
        const QString tree = svg::treeText(image);
        EXPECT_TRUE(tree.startsWith(u"size: ")) << name.toStdString();
        EXPECT_TRUE(tree.contains(u"<svg #1")) << name.toStdString();
        // Fails a file whose printed spending is one more than the whole drawing budget.
        EXPECT_FALSE(tree.contains(QStringLiteral("budget: %1 of").arg(SVGImage::drawingBudget + 1))) << name.toStdString();
    }
}

TEST(Corpus, PrintsTheCascadedStyleOfEachElement)
{
    const SVGImage image = SVGImage::read(corpusFile(QStringLiteral("style-cascade.svg")), SVGImage::EmbeddedFonts::ignored);
    // Rect 4 shows a rule beating an attribute, and rect 5 its style beating the rule while the
    // important red stroke stays. In rect 6 the important lime also beats .beat. The sheet of type
    // text/CSS adds nothing to the 2 rules, so no rect is cyan. Rect 8 inherits a stroke width of
    // 4, yet its line doesn't repeat it.
    const QString expected = QStringLiteral(
        "size: 100 x 100\n"
        "own size: true\n"
        "wide gamut: false\n"
        "sheet: 2 rules, 0 keyframes sets, 0 font faces, light scheme\n"
        "<svg #1 viewBox=\"0 0 100 100\">\n"
        "  <style #2 type=\"text/css\">\n"
        "    \"\\n    rect { fill: red; stroke: red !important }\\n    .beat { fill: purple }\\n  \"\n"
        "  <style #3 type=\"text/CSS\">\n"
        "    \"rect { fill: cyan }\"\n"
        "  <rect #4 fill=\"blue\" height=\"20\" width=\"20\">\n"
        "    = fill: rgb(255 0 0); stroke: rgb(255 0 0)\n"
        "  <rect #5 fill=\"blue\" height=\"20\" style=\"fill: green\" width=\"20\" x=\"30\">\n"
        "    = fill: rgb(0 128 0); stroke: rgb(255 0 0)\n"
        "  <rect #6 class=\"beat\" height=\"20\" style=\"stroke: green; fill: lime !important\" width=\"20\" x=\"60\">\n"
        "    = fill: rgb(0 255 0); stroke: rgb(255 0 0)\n"
        "  <g #7 fill=\"navy\" stroke-width=\"4\">\n"
        "    = fill: rgb(0 0 128); strokeWidth: 4\n"
        "    <rect #8 fill=\"inherit\" height=\"20\" width=\"20\" y=\"50\">\n"
        "      = fill: rgb(255 0 0); stroke: rgb(255 0 0)\n"
        "budget: 23 of 2000000\n");
    EXPECT_EQ(svg::treeText(image), expected);
}

TEST(Corpus, ShowsEveryKindOfValue)
{
    const QString tree = svg::treeText(
        SVGImage::read("<svg><g style='fill: url(#g) none; stroke-dasharray: 1 2em; --a: \"x\"; clip-path: circle(1px);"
                       " paint-order: stroke; mix-blend-mode: hue; stroke-width: calc(1px + 2%); color: rgb(0 0 0 / 0.5)'/></svg>",
                       SVGImage::EmbeddedFonts::ignored));
    // Values print in a normal form: paint-order gains the parts left out, calc() lists its em
    // term even at 0, and 2em stays unresolved.
    for (const char* part : {"fill: url(#g) none", "dashes: 1 2em", "custom: {--a: \"\\\"x\\\"\"}",
                             "clipShape: \"circle(1px)\"", "paintOrder: stroke fill markers", "blendMode: hue",
                             "strokeWidth: calc(1 + 2% + 0em)", "color: rgb(0 0 0 / 0.5)"})
        EXPECT_TRUE(tree.contains(QString::fromUtf8(part))) << part << "\n" << tree.toStdString();
}
