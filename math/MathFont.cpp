/*
 * Loads an OpenType font through HarfBuzz and answers questions about its glyphs, metrics and
 * outlines. fromData checks the bytes, fixes the scale and reads the MATH table once; after that
 * the lookups read either those tables or the HarfBuzz font. Two caches, for script alternates and
 * for bounds, are filled on demand from const methods, each under its own mutex.
 */
#include "math/MathFont.h"

#include "base/shaping/GlyphOutline.h"

#include <QFile>

#include <hb-ot.h>
#include <hb.h>

namespace verrin::math {

namespace {

const char* const mathFontResource = ":/fonts/STIXTwoMath-Regular.otf";

QByteArray tableBytes(hb_face_t* face, hb_tag_t tag)
{
    // The call hands over a reference that must be released here; the bytes are copied first, so
    // they outlive the blob. For a table the face lacks HarfBuzz returns an empty blob, which
    // fromData sees as an empty array.
    hb_blob_t* blob = hb_face_reference_table(face, tag);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    QByteArray bytes(data, qsizetype(length));
    hb_blob_destroy(blob);
    return bytes;
}

}  // namespace

const MathFont* MathFont::shared()
{
    // C++ initialises a local static once, and threads that arrive meanwhile wait for it. A failed
    // load stores null, which later calls get too.
    static const std::unique_ptr<MathFont> font = [] {
        QFile file(QString::fromLatin1(mathFontResource));
        return file.open(QIODevice::ReadOnly) ? fromData(file.readAll()) : nullptr;
    }();
    return font.get();
}

std::unique_ptr<MathFont> MathFont::fromData(const QByteArray& fontData)
{
    // HarfBuzz keeps the blob's bytes; the blob owns a copy of them.
    auto* copy = new QByteArray(fontData);
    hb_blob_t* blob = hb_blob_create(copy->constData(), unsigned(copy->size()), HB_MEMORY_MODE_READONLY, copy,
                                     [](void* data) { delete static_cast<QByteArray*>(data); });
    hb_face_t* face = hb_face_create(blob, 0);
    const unsigned unitsPerEm = hb_face_get_upem(face);
    const QByteArray math = tableBytes(face, HB_TAG('M', 'A', 'T', 'H'));
    hb_font_t* font = hb_font_create(face);
    // The result takes over the three handles before the checks, so an early return releases them
    // through the destructor.
    std::unique_ptr<MathFont> result(new MathFont(blob, face, font));
    // HarfBuzz answers a default of 1000 units per em for a face it cannot
    // read, so the glyph count tells a real font from bytes that are none.
    if (math.isEmpty() || unitsPerEm == 0 || hb_face_get_glyph_count(face) == 0)
        return nullptr;
    // With the scale equal to the units per em, HarfBuzz answers in font units, which outline
    // relies on when it divides by m_unitsPerEm. The scale has to be set before the font is made
    // immutable, since later changes are ignored.
    hb_font_set_scale(font, int(unitsPerEm), int(unitsPerEm));
    hb_font_make_immutable(font);
    result->m_unitsPerEm = unitsPerEm;
    result->m_tables = readMathTables(math);
    return result;
}

MathFont::MathFont(hb_blob_t* blob, hb_face_t* face, hb_font_t* font) : m_blob(blob), m_face(face), m_font(font) {}

MathFont::~MathFont()
{
    hb_font_destroy(m_font);
    hb_face_destroy(m_face);
    hb_blob_destroy(m_blob);
}

std::optional<GlyphID> MathFont::glyph(QStringView character) const
{
    char32_t codePoint = 0;
    if (character.size() == 1 && !character[0].isSurrogate())
        codePoint = character[0].unicode();
    else if (character.size() == 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
        codePoint = QChar::surrogateToUcs4(character[0], character[1]);
    else
        return std::nullopt;
    hb_codepoint_t glyph = 0;
    // Glyph 0 is the font's "missing character" glyph, so it counts as not found.
    if (!hb_font_get_nominal_glyph(m_font, codePoint, &glyph) || glyph == 0)
        return std::nullopt;
    return GlyphID(glyph);
}

std::optional<GlyphID> MathFont::glyphNamed(const QByteArray& name) const
{
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_glyph_from_name(m_font, name.constData(), int(name.size()), &glyph) || glyph == 0)
        return std::nullopt;
    return GlyphID(glyph);
}

GlyphID MathFont::scriptGlyph(GlyphID glyph, int level) const
{
    // The key packs glyph and level into one number: glyph 10 gives 41 for level 1 and 42 for
    // level 2. Levels below 1 count as 1, levels above 2 as 2.
    const int key = glyph * 4 + (level <= 1 ? 1 : 2);
    {
        const std::lock_guard lock(m_scriptGlyphsLock);
        if (const auto found = m_scriptGlyphs.find(key); found != m_scriptGlyphs.end())
            return found->second;
    }
    GlyphID answer = glyph;
    char name[128];
    if (hb_font_get_glyph_name(m_font, glyph, name, sizeof name) && name[0] != 0) {
        // Level 2 falls back to the level 1 alternate when the font names no second one.
        const std::vector<const char*> suffixes =
            level <= 1 ? std::vector<const char*>{".ssty"} : std::vector<const char*>{".ssty2", ".ssty"};
        for (const char* suffix : suffixes) {
            if (const auto alternate = glyphNamed(QByteArray(name) + suffix)) {
                answer = *alternate;
                break;
            }
        }
    }
    // The lock is not held during the search, so two threads may look up the same glyph; both
    // store the same answer. A glyph without an alternate is stored as itself, which spares later
    // searches.
    const std::lock_guard lock(m_scriptGlyphsLock);
    m_scriptGlyphs[key] = answer;
    return answer;
}

const MathTables::Construction* MathFont::construction(GlyphID glyph, Direction direction) const
{
    // The pointer refers into m_tables and is valid as long as this font lives.
    const auto& table = direction == Direction::vertical ? m_tables.vertical : m_tables.horizontal;
    const auto found = table.find(glyph);
    return found == table.end() ? nullptr : &found->second;
}

double MathFont::italicCorrection(GlyphID glyph) const
{
    const auto found = m_tables.italics.find(glyph);
    return found == m_tables.italics.end() ? 0 : found->second;
}

std::optional<double> MathFont::topAccentAttachment(GlyphID glyph) const
{
    const auto found = m_tables.accents.find(glyph);
    return found == m_tables.accents.end() ? std::nullopt : std::optional<double>(found->second);
}

double MathFont::advance(GlyphID glyph) const
{
    return hb_font_get_glyph_h_advance(m_font, glyph);
}

QRectF MathFont::bounds(GlyphID glyph) const
{
    {
        const std::lock_guard lock(m_boundsLock);
        if (const auto found = m_bounds.find(glyph); found != m_bounds.end())
            return found->second;
    }
    // A top of 700 with a HarfBuzz height of -710 becomes y = -10 and height 710. When HarfBuzz
    // gives no extents, the empty rectangle is cached as the answer.
    hb_glyph_extents_t extents{};
    QRectF answer;
    // HarfBuzz gives the top-left corner and a downward height, y up.
    if (hb_font_get_glyph_extents(m_font, glyph, &extents))
        answer = QRectF(extents.x_bearing, extents.y_bearing + extents.height, extents.width, -extents.height);
    const std::lock_guard lock(m_boundsLock);
    m_bounds.emplace(glyph, answer);
    return answer;
}

QPainterPath MathFont::outline(GlyphID glyph, double size) const
{
    // The factor turns font units into points: at 1000 units per em and size 12 it is 0.012.
    return glyphOutline(m_font, glyph, size / m_unitsPerEm, GlyphAxis::down);
}

}  // namespace verrin::math
