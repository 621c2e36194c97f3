// Real fonts from Debian, sanitized: every written font passes ots-sanitize,
// and FreeType reads the same outlines from it as from the original (the
// same points for TrueType; for CFF, every on-curve point of the cubic
// original kept in order within a unit). Kerning matches fontTools' reading
// of the originals' GPOS and FreeType's reading of the written kern table.

#include "fonts/EmbeddedFonts.h"
#include "fonts/FontFile.h"
#include "fonts/FontWriter.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace verrin;

namespace {

// How long a font tool may run: starting Python with its font libraries on a
// busy machine takes a while, so twice a wait for an event; only a guard
// against a hang.
constexpr int toolTimeoutMs = int(2 * test::taskTimeout.count());

class FixtureFonts : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new test::TempFolder;
        QProcess script;
        script.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(VERRIN_FONT_FIXTURES_SCRIPT), folder->path()});
        ASSERT_TRUE(script.waitForFinished(toolTimeoutMs));
        ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().constData();
        FT_Init_FreeType(&library);
    }
    static void TearDownTestSuite()
    {
        FT_Done_FreeType(library);
        delete folder;
    }

    static QString path(const char* name) { return folder->file(QString::fromLatin1(name)); }
    static QByteArray bytes(const char* name)
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The fixture read as an embedded font is read, and written again.
    static FontFile model(const char* name)
    {
        FontBudget budget{0, EmbeddedFonts::fontBudget};
        return FontFile::read(bytes(name), budget);
    }
    static QByteArray sanitized(const char* name) { return FontWriter::write(model(name), QStringLiteral("Sanitized")); }

    static test::TempFolder* folder;
    static FT_Library library;
};

test::TempFolder* FixtureFonts::folder = nullptr;
FT_Library FixtureFonts::library = nullptr;

struct FreeTypeFace {
    FreeTypeFace(FT_Library library, const QByteArray& bytes) : data(bytes)
    {
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.constData()), FT_Long(data.size()), 0, &face);
    }
    ~FreeTypeFace()
    {
        if (face)
            FT_Done_Face(face);
    }

    struct Point {
        long x, y;
        bool onCurve;
    };
    using Contour = std::vector<Point>;

    // Glyph g's contours in font units, unhinted, composites resolved.
    std::vector<Contour> outline(int g, long* advance = nullptr) const
    {
        std::vector<Contour> contours;
        if (FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            return contours;
        const FT_Outline& o = face->glyph->outline;
        int start = 0;
        for (int c = 0; c < o.n_contours; ++c) {
            Contour contour;
            for (int p = start; p <= o.contours[c]; ++p)
                contour.push_back({o.points[p].x, o.points[p].y, FT_CURVE_TAG(o.tags[p]) == FT_CURVE_TAG_ON});
            start = o.contours[c] + 1;
            contours.push_back(contour);
        }
        if (advance)
            *advance = face->glyph->metrics.horiAdvance;
        return contours;
    }

    // The left side bearing hmtx gives glyph g, read from the raw table.
    long sideBearing(int g) const
    {
        FT_ULong length = 0;
        FT_Load_Sfnt_Table(face, TTAG_hmtx, 0, nullptr, &length);
        std::vector<FT_Byte> hmtx(length);
        FT_Load_Sfnt_Table(face, TTAG_hmtx, 0, hmtx.data(), &length);
        const int metrics = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))->number_Of_HMetrics;
        const std::size_t at = g < metrics ? 4 * std::size_t(g) + 2 : 4 * std::size_t(metrics) + 2 * std::size_t(g - metrics);
        return at + 1 < hmtx.size() ? std::int16_t(hmtx[at] << 8 | hmtx[at + 1]) : 0;
    }

    QByteArray data;
    FT_Face face = nullptr;
};

bool operator==(const FreeTypeFace::Point& a, const FreeTypeFace::Point& b)
{
    return a.x == b.x && a.y == b.y && a.onCurve == b.onCurve;
}

TEST_F(FixtureFonts, EveryWrittenFontPassesTheSanitizer)
{
    for (const char* name : {"dejavu-sans.ttf", "dejavu-sans.woff", "dejavu-sans.woff2", "cantarell.otf", "nimbus-sans.otf",
                             "noto-sans-cjk.otf"}) {
        const QString written = folder->write(QStringLiteral("written-") + QString::fromLatin1(name) + QStringLiteral(".ttf"),
                                              sanitized(name));
        QProcess ots;
        ots.start(QStringLiteral("ots-sanitize"), {written, folder->file(QStringLiteral("ots-output.ttf"))});
        ASSERT_TRUE(ots.waitForFinished(toolTimeoutMs)) << name;
        EXPECT_EQ(ots.exitCode(), 0) << name << ": " << ots.readAllStandardError().constData();
    }
}

// The written bytes of each fixture, as SHA-256 (the three DejaVu containers
// hold one font): a faster reader or writer keeps every byte, so a change
// here is a change of output to explain.
TEST_F(FixtureFonts, WrittenFontsKeepTheirBytes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"dejavu-sans.ttf", "e266e6e5deca7124eea5ac527828f92b15636cbe59a1db140821584f28f756fd"},
        {"dejavu-sans.woff", "e266e6e5deca7124eea5ac527828f92b15636cbe59a1db140821584f28f756fd"},
        {"dejavu-sans.woff2", "e266e6e5deca7124eea5ac527828f92b15636cbe59a1db140821584f28f756fd"},
        {"cantarell.otf", "405e52900c29f9e8656c06f1589ada512e7a57dd16ea547dd9b36b721f301158"},
        {"nimbus-sans.otf", "1dc50fdc587282ce97fbf618ce9b0639ff73e700b9c64f581cdc1f596cf8ce9d"},
        {"noto-sans-cjk.otf", "cf170ccee3964e7fa854a083987502bd6f4eab9eb5452dd1301252d6f918ffb2"},
    };
    for (const auto& [name, digest] : cases)
        EXPECT_EQ(QCryptographicHash::hash(sanitized(name), QCryptographicHash::Sha256).toHex().toStdString(), digest)
            << name;
}

// The outline moved by dx.
std::vector<FreeTypeFace::Contour> moved(std::vector<FreeTypeFace::Contour> contours, long dx)
{
    for (auto& contour : contours)
        for (auto& point : contour)
            point.x += dx;
    return contours;
}

long xMin(const std::vector<FreeTypeFace::Contour>& contours)
{
    long least = 0;
    bool any = false;
    for (const auto& contour : contours)
        for (const auto& point : contour) {
            least = any ? std::min(least, point.x) : point.x;
            any = true;
        }
    return least;
}

// Each glyph's points are the original's, moved where hmtx's side bearing
// and the outline disagree so that they agree (as written fonts always do).
TEST_F(FixtureFonts, TrueTypeOutlinesAreTheOriginals)
{
    const FreeTypeFace original(library, bytes("dejavu-sans.ttf"));
    ASSERT_TRUE(original.face);
    for (const char* name : {"dejavu-sans.ttf", "dejavu-sans.woff", "dejavu-sans.woff2"}) {
        const FreeTypeFace written(library, sanitized(name));
        ASSERT_TRUE(written.face) << name;
        ASSERT_EQ(written.face->num_glyphs, original.face->num_glyphs) << name;
        int differing = 0;
        for (int g = 0; g < original.face->num_glyphs; ++g) {
            long originalAdvance = 0, writtenAdvance = 0;
            const auto unaligned = original.outline(g, &originalAdvance);
            const auto expected = unaligned.empty() ? unaligned : moved(unaligned, original.sideBearing(g) - xMin(unaligned));
            const auto actual = written.outline(g, &writtenAdvance);
            if (actual != expected || writtenAdvance != originalAdvance)
                ++differing;
        }
        EXPECT_EQ(differing, 0) << name;
    }
}

// Whether every on-curve point of `cubic` lies, in order, within a unit of an
// on-curve point of `quadratic`.
bool keepsOnCurvePoints(const FreeTypeFace::Contour& cubic, const FreeTypeFace::Contour& quadratic)
{
    std::size_t at = 0;
    for (const FreeTypeFace::Point& p : cubic) {
        if (!p.onCurve)
            continue;
        while (at < quadratic.size()
               && !(quadratic[at].onCurve && std::abs(quadratic[at].x - p.x) <= 1 && std::abs(quadratic[at].y - p.y) <= 1))
            ++at;
        if (at == quadratic.size())
            return false;
    }
    return true;
}

TEST_F(FixtureFonts, CffOutlinesKeepTheirOnCurvePoints)
{
    for (const char* name : {"cantarell.otf", "nimbus-sans.otf", "noto-sans-cjk.otf"}) {
        const FreeTypeFace original(library, bytes(name));
        const FreeTypeFace written(library, sanitized(name));
        ASSERT_TRUE(original.face && written.face) << name;
        int differing = 0;
        for (int g = 0; g < original.face->num_glyphs; ++g) {
            const auto expected = original.outline(g);
            const auto actual = written.outline(g);
            bool same = expected.size() == actual.size();
            for (std::size_t c = 0; same && c < expected.size(); ++c)
                same = keepsOnCurvePoints(expected[c], actual[c]);
            differing += same ? 0 : 1;
        }
        EXPECT_EQ(differing, 0) << name;
    }
}

std::map<std::pair<int, int>, int> fontToolsKerning(const QString& font)
{
    QProcess script;
    script.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VERRIN_FONT_FIXTURES_SCRIPT), QStringLiteral("--kerning"), font});
    script.waitForFinished(toolTimeoutMs);
    std::map<std::pair<int, int>, int> pairs;
    for (const QByteArray& line : script.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3)
            pairs[{fields[0].toInt(), fields[1].toInt()}] = fields[2].toInt();
    }
    return pairs;
}

TEST_F(FixtureFonts, KerningIsTheOriginalsAndSurvivesWriting)
{
    for (const char* name : {"dejavu-sans.ttf", "nimbus-sans.otf"}) {
        const FontFile font = model(name);
        std::map<std::pair<int, int>, int> read;
        for (const FontFile::Pair& pair : font.kerning)
            read[{pair.left, pair.right}] = pair.value;
        const auto expected = fontToolsKerning(path(name));
        EXPECT_FALSE(expected.empty()) << name;
        EXPECT_EQ(read, expected) << name;

        const FreeTypeFace written(library, FontWriter::write(font, QStringLiteral("Kerned")));
        ASSERT_TRUE(FT_HAS_KERNING(written.face)) << name;
        int differing = 0;
        for (const FontFile::Pair& pair : font.kerning) {
            FT_Vector kerning{};
            FT_Get_Kerning(written.face, FT_UInt(pair.left), FT_UInt(pair.right), FT_KERNING_UNSCALED, &kerning);
            differing += kerning.x == pair.value ? 0 : 1;
        }
        EXPECT_EQ(differing, 0) << name;
    }
}

}  // namespace
