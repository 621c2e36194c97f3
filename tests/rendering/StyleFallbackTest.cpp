// Emphasis in a script whose only font has no face of that style: the page
// draws it in the font's upright face, never as boxes. The tests' fonts have
// such a case: DejaVu Sans has Arabic letters, its oblique face has none.

#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/PageImage.h"
#include "Verrin/rendering/PageLayout.h"
#include "base/shaping/StyleFallback.h"
#include "markdown/MarkdownParser.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

std::shared_ptr<QTextDocument> render(const QString& page)
{
    const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    return DocumentRenderer::render(document.blocks, document.frontMatter, URL::parse(u"https://example.com/page"),
                                    Theme::standard(), 1)
        .text;
}

// The glyphs drawn for the characters of `words` in `document`, laid out:
// how many, and how many of them are the font's box for a missing letter.
struct Glyphs {
    int drawn = 0;
    int boxes = 0;
};

Glyphs glyphsOf(QTextDocument& document, const QString& words)
{
    layOutPage(document, Theme::standard(), 1, 800);
    Glyphs glyphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int at = int(block.text().indexOf(words));
        if (at < 0)
            continue;
        for (const QGlyphRun& run : block.layout()->glyphRuns(at, int(words.size()))) {
            for (const quint32 glyph : run.glyphIndexes()) {
                ++glyphs.drawn;
                glyphs.boxes += glyph == 0 ? 1 : 0;
            }
        }
    }
    return glyphs;
}

QFont dejaVu(bool italic, QFont::Weight weight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    font.setItalic(italic);
    font.setWeight(weight);
    return font;
}

TEST(StyleFallback, ArabicInEmphasisIsDrawnInTheUprightFace)
{
    const QString arabic = QStringLiteral("مرحبا بالعالم");
    for (const QString& page : {u"*"_qs + arabic + u"*"_qs, u"***"_qs + arabic + u"***"_qs, u"> *"_qs + arabic + u"*"_qs}) {
        const std::shared_ptr<QTextDocument> document = render(u"Before, "_qs + page + u" and after.\n"_qs);
        const Glyphs glyphs = glyphsOf(*document, arabic);
        EXPECT_GT(glyphs.drawn, 0) << page.toStdString();
        EXPECT_EQ(glyphs.boxes, 0) << page.toStdString();
    }
    // Latin emphasis keeps its own oblique face.
    const std::shared_ptr<QTextDocument> latin = render(u"Some *slanted words* here.\n"_qs);
    for (QTextBlock block = latin->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains(u"slanted"_qs)) {
                EXPECT_TRUE(it.fragment().charFormat().fontItalic());
            }
        }
    }
}

TEST(StyleFallback, OnlyWhatTheStyledFaceCannotDrawLeavesIt)
{
    const QString text = QStringLiteral("ab مرحبا cd");
    const std::vector<StyleFallback> italic = styleFallbacks(text, dejaVu(true, QFont::Normal));
    ASSERT_EQ(italic.size(), 1u);
    EXPECT_EQ(text.mid(italic[0].start, italic[0].length), QStringLiteral("مرحبا"));
    EXPECT_FALSE(italic[0].font.italic());

    // The bold face has the letters: bold Arabic stays bold, and bold
    // italic Arabic goes upright but stays bold.
    EXPECT_TRUE(styleFallbacks(text, dejaVu(false, QFont::Bold)).empty());
    const std::vector<StyleFallback> both = styleFallbacks(text, dejaVu(true, QFont::Bold));
    ASSERT_EQ(both.size(), 1u);
    EXPECT_FALSE(both[0].font.italic());
    EXPECT_EQ(both[0].font.weight(), QFont::Bold);

    EXPECT_TRUE(styleFallbacks(text, dejaVu(false, QFont::Normal)).empty()) << "an upright face falls back on its own";
    EXPECT_TRUE(styleFallbacks(u"Latin only"_qs, dejaVu(true, QFont::Normal)).empty());
}

}  // namespace
