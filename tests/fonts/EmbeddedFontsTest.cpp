// The registry of a picture's embedded fonts: which face a lookup takes,
// conversion once per face, the work limits, and the fonts it makes usable
// by name in a QPainter drawing while the picture lasts.

#include "fonts/EmbeddedFonts.h"
#include "tests/fonts/FontBuilder.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <thread>

using namespace verrin;
using namespace verrin::test;

namespace {

using Weight = EmbeddedFonts::Weight;
using Slant = EmbeddedFonts::Slant;

// Exercises EmbeddedFonts, which picks a face by family, weight and slant, converts it on first
// use and registers it with Qt under a numbered name. The faces are parsed from descriptor text
// whose source is a base64 data URI, holding either a small working font or bytes that are no
// font. A lookup that lands on a bad face gives null, so many tests tell which face was chosen
// just by whether a font came back. Drawing tests then look at single pixels of a rendered "A".
QString dataURI(const QByteArray& font)
{
    return QStringLiteral("data:font/ttf;base64,") + QString::fromLatin1(font.toBase64());
}

// The small test font: "A" is a square 400 units wide on a 1000-unit em.
const QString squareFont = dataURI(sfnt(smallTrueType()));
// The URI itself is well formed, so the face parses and the failure comes only when a lookup
// converts it.
const QString brokenFont = dataURI("not a font");

// `more` takes further descriptors, separated by semicolons when there are several.
FontFace face(const QString& family, const QString& uri, const QString& more = {})
{
    return *FontFace::parse(QStringLiteral("font-family: %1; src: url(%2); %3").arg(family, uri, more));
}

// Gives -1 for a null font or a name without the prefix, and 0 where the rest is not a number, so
// a valid number is one above 0.
int fontNumber(const std::shared_ptr<const EmbeddedFont>& font)
{
    const QString prefix = QString::fromLatin1(EmbeddedFonts::namePrefix);
    return font && font->family().startsWith(prefix) ? font->family().mid(prefix.size()).toInt() : -1;
}

// "A" drawn at 100 pixels: the square covers x 10...50 above the baseline.
QImage drawA(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(100);
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(0, 100), QStringLiteral("A"));
    return image;
}

bool isDark(const QImage& image, int x, int y)
{
    // The limit is well below middle grey, so a faintly covered edge pixel doesn't count as dark.
    return qGray(image.pixel(x, y)) < 64;
}

TEST(EmbeddedFonts, AFontIsUsableByNameWhileThePictureLastsAndForgottenAfter)
{
    // Declared outside the block so that the name can still be looked up after the fonts are gone.
    QString family;
    {
        auto fonts = std::make_shared<EmbeddedFonts>(std::vector<FontFace>{face(QStringLiteral("square"), squareFont)});
        const std::shared_ptr<const EmbeddedFont> font = fonts->font(QStringLiteral("square"), Weight::regular, Slant::upright);
        ASSERT_TRUE(font);
        family = font->family();
        EXPECT_TRUE(QFontDatabase::families().contains(family));
        EXPECT_EQ(font->font().pixelSize(), 12);
        EXPECT_EQ(QFontInfo(font->font()).family(), family);
        // By name alone, as text drawing finds it.
        const QImage image = drawA(QFont(family));
        // At 100 pixels per em, 10 units are one pixel, so the 400-unit square covers y 60...100
        // above the baseline at 100. The points lie at least two pixels from its edges, clear of
        // anti-aliasing.
        EXPECT_TRUE(isDark(image, 30, 80));
        EXPECT_TRUE(isDark(image, 12, 62));
        EXPECT_FALSE(isDark(image, 5, 80));
        EXPECT_FALSE(isDark(image, 55, 80));
        EXPECT_FALSE(isDark(image, 30, 55)) << "above the square";
    }
    EXPECT_FALSE(QFontDatabase::families().contains(family));
    // Qt substitutes another font for an unknown family, so the name it resolves to must differ.
    EXPECT_NE(QFontInfo(QFont(family)).family(), family);
}

TEST(EmbeddedFonts, AFontOutlivesItsPictureWhileHeld)
{
    std::shared_ptr<const EmbeddedFont> kept;
    {
        EmbeddedFonts fonts({face(QStringLiteral("square"), squareFont)});
        // The registry is a temporary of this block; the shared pointer alone keeps the font
        // registered and drawable afterwards.
        kept = fonts.font(QStringLiteral("square"), Weight::regular, Slant::upright);
    }
    ASSERT_TRUE(kept);
    EXPECT_TRUE(isDark(drawA(kept->font()), 30, 80));
}

TEST(EmbeddedFonts, TheLookupTakesTheNearestWeightOfTheRightSlant)
{
    struct Case {
        const char* what;
        std::vector<FontFace> faces;
        Weight weight;
        Slant slant;
        // Whether the chosen face converts. Each case pairs the working font with a broken one
        // where the choice matters, so a wrong choice turns the result round.
        bool found;
    };
    // The distance is measured to the nearer end of a range and is 0 inside it. Regular, 400, is
    // 100 from 300 and 200 from 600; bold, 700, lies within 600...900.
    const QString light = QStringLiteral("font-weight: 100 300");
    const QString heavy = QStringLiteral("font-weight: 600 900");
    const QString italic = QStringLiteral("font-style: italic");
    const QString f = QStringLiteral("f");
    const std::vector<Case> cases = {
        {"bold takes 600...900", {face(f, brokenFont, light), face(f, squareFont, heavy)}, Weight::bold, Slant::upright, true},
        {"regular takes 100...300 (100 against 200)", {face(f, squareFont, light), face(f, brokenFont, heavy)}, Weight::regular,
         Slant::upright, true},
        {"the first of equal faces, even failed", {face(f, brokenFont), face(f, squareFont)}, Weight::regular, Slant::upright, false},
        {"italic whatever its weight", {face(f, brokenFont), face(f, squareFont, italic + u';' + heavy)}, Weight::regular,
         Slant::italic, true},
        {"upright when no face is italic", {face(f, squareFont)}, Weight::regular, Slant::italic, true},
        {"an upright face is preferred", {face(f, squareFont), face(f, brokenFont, italic)}, Weight::bold, Slant::upright, true},
    };
    for (const Case& c : cases) {
        // A new registry for each case, as a face keeps the result of its first conversion.
        EmbeddedFonts fonts(c.faces);
        EXPECT_EQ(bool(fonts.font(f, c.weight, c.slant)), c.found) << c.what;
    }
    EmbeddedFonts fonts({face(QStringLiteral("square"), squareFont)});
    EXPECT_FALSE(fonts.font(QStringLiteral("Square"), Weight::regular, Slant::upright)) << "families match exactly";
    // The 32 faces ahead belong to another family, so only the limit on the number of faces can
    // hide the good one.
    std::vector<FontFace> many(32, face(QStringLiteral("other"), brokenFont));
    many.push_back(face(QStringLiteral("square"), squareFont));
    EXPECT_FALSE(EmbeddedFonts(many).font(QStringLiteral("square"), Weight::regular, Slant::upright)) << "the 33rd face is dropped";
    // A family without faces gives null rather than a face of some other family.
    EXPECT_FALSE(fonts.font(QStringLiteral("other"), Weight::regular, Slant::upright));
}

TEST(EmbeddedFonts, EachFaceIsConvertedOnceAndNamesAreNumberedAcrossPictures)
{
    EmbeddedFonts first({face(QStringLiteral("a"), brokenFont), face(QStringLiteral("b"), squareFont)});
    EmbeddedFonts second({face(QStringLiteral("c"), squareFont)});
    EXPECT_FALSE(first.font(QStringLiteral("a"), Weight::regular, Slant::upright)) << "a failed read uses up no number";
    const auto b = first.font(QStringLiteral("b"), Weight::regular, Slant::upright);
    const auto c = second.font(QStringLiteral("c"), Weight::regular, Slant::upright);
    EXPECT_GT(fontNumber(b), 0);
    // The counter is shared by all registries, so the second picture continues where the first
    // stopped. This holds only while nothing else converts a font between the two lookups.
    EXPECT_EQ(fontNumber(c), fontNumber(b) + 1);
    // The family has one face, so a request for bold italic ends at it too and must return the
    // very same object.
    EXPECT_EQ(first.font(QStringLiteral("b"), Weight::bold, Slant::italic), b) << "converted once";
    const std::int64_t spent = first.spent();
    first.font(QStringLiteral("a"), Weight::regular, Slant::upright);
    EXPECT_EQ(first.spent(), spent) << "a failure is remembered, not retried";
}

TEST(EmbeddedFonts, LookupsFromManyThreadsConvertOnce)
{
    EmbeddedFonts fonts({face(QStringLiteral("square"), squareFont)});
    std::vector<std::shared_ptr<const EmbeddedFont>> found(8);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start and each thread writes only its own
    // element, so the results need no lock. The index is captured by value because the loop goes
    // on changing it.
    for (std::size_t i = 0; i < found.size(); ++i)
        threads.emplace_back([&, i] { found[i] = fonts.font(QStringLiteral("square"), Weight::regular, Slant::upright); });
    // The results may be read only after every thread has been joined.
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(found[0]);
    for (const auto& font : found)
        EXPECT_EQ(font, found[0]);
}

// A font whose character map charges over 4,000,000: four groups spanning
// the whole code space, on glyphs that do not exist.
QString costlyFont()
{
    TableSet tables = smallTrueType();
    Bytes format12;
    format12.u16(12).u16(0).u32(16 + 4 * 12).u32(0).u32(4);
    // Each group covers 0x110000 = 1,114,112 code points, so four come to 4,456,448. The small
    // font has no glyph 100, so the cost arises without a single mapping.
    for (int i = 0; i < 4; ++i)
        format12.u32(0).u32(0x10FFFF).u32(100);
    // The subtable starts at 12, after the 4-byte header and one 8-byte record.
    tables["cmap"] = Bytes().u16(0).u16(1).u16(3).u16(10).u32(12).raw(format12);
    return dataURI(sfnt(tables));
}

TEST(EmbeddedFonts, APictureSpendsAtMostItsBudget)
{
    const QString costly = costlyFont();
    EmbeddedFonts fonts({face(QStringLiteral("a"), costly), face(QStringLiteral("b"), costly), face(QStringLiteral("c"), squareFont)});
    EXPECT_FALSE(fonts.font(QStringLiteral("a"), Weight::regular, Slant::upright));
    // The charge that crosses the limit stays counted, so the sum ends above the font's budget
    // rather than on it.
    EXPECT_GT(fonts.spent(), EmbeddedFonts::fontBudget) << "a font stops at its own limit";
    EXPECT_FALSE(fonts.font(QStringLiteral("b"), Weight::regular, Slant::upright));
    EXPECT_GE(fonts.spent(), EmbeddedFonts::pictureBudget);
    EXPECT_FALSE(fonts.font(QStringLiteral("c"), Weight::regular, Slant::upright)) << "nothing is left for a good font";
    // The same face converts in a registry of its own, which shows that the refusal above came
    // from the spent budget and not from the font.
    EmbeddedFonts fresh({face(QStringLiteral("c"), squareFont)});
    EXPECT_TRUE(fresh.font(QStringLiteral("c"), Weight::regular, Slant::upright));
}

TEST(EmbeddedFonts, TheResolvedFontCacheKeepsAtMost256)
{
    EmbeddedFonts fonts({face(QStringLiteral("square"), squareFont)});
    const auto font = fonts.font(QStringLiteral("square"), Weight::regular, Slant::upright)->typeface();
    // Keys 0 to 255 fill the cache. Later ones are not taken in, and nothing older is pushed out
    // for them.
    for (int i = 0; i < 300; ++i)
        fonts.keepResolved(QString::number(i), font);
    EXPECT_EQ(fonts.resolved(QStringLiteral("255")), font);
    EXPECT_FALSE(fonts.resolved(QStringLiteral("256")));
}

}  // namespace
