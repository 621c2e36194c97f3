/*
 * Loads a font from a file or from bytes, reads its metrics once and then serves glyph lookups and
 * outlines. HarfBuzz reads the bytes in place without a copy, so the Typeface holds them for as
 * long as its font lives. After construction only the outline cache changes, and that has its own
 * lock.
 */
#include "base/shaping/Typeface.h"

#include "base/shaping/GlyphOutline.h"

#include <QFile>

#include <hb-ot.h>
#include <hb.h>

#include <cmath>

namespace verrin {

namespace {

// Font files larger than this are not read: no desktop font comes near it.
constexpr qint64 maxFontFileBytes = 64LL * 1024 * 1024;

// The font of face `index` in `blob` (taken over), or null when the face has no glyphs.
hb_font_t* fontOf(hb_blob_t* blob, int index)
{
    // The face takes its own reference to the blob, and the font below one to the face, so the
    // local ones are dropped at once. Data that HarfBuzz cannot read shows up as a face with no
    // glyphs.
    hb_face_t* face = hb_face_create(blob, unsigned(index));
    hb_blob_destroy(blob);
    if (hb_face_get_glyph_count(face) == 0) {
        hb_face_destroy(face);
        return nullptr;
    }
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    return font;
}

}  // namespace

std::shared_ptr<const Typeface> Typeface::fromFile(const QString& path, int index, QString family,
                                                   QString postScriptName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFontFileBytes)
        return nullptr;
    QByteArray bytes = file.readAll();
    // The blob points into the byte array. Moving the array into the Typeface later keeps its
    // buffer where it is, so the pointer stays valid.
    hb_blob_t* blob = hb_blob_create(bytes.constData(), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_font_t* font = fontOf(blob, index);
    if (!font)
        return nullptr;
    return std::shared_ptr<const Typeface>(
        new Typeface(font, std::move(bytes), std::move(family), std::move(postScriptName)));
}

std::shared_ptr<const Typeface> Typeface::fromData(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > maxFontFileBytes)
        return nullptr;
    hb_blob_t* blob = hb_blob_create(bytes.constData(), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_font_t* font = fontOf(blob, 0);
    if (!font)
        return nullptr;
    return std::shared_ptr<const Typeface>(new Typeface(font, bytes, {}, {}));
}

Typeface::Typeface(hb_font_t* font, QByteArray bytes, QString family, QString postScriptName)
    : m_font(font), m_bytes(std::move(bytes)), m_family(std::move(family)), m_postScriptName(std::move(postScriptName))
{
    hb_face_t* face = hb_font_get_face(font);
    m_unitsPerEm = int(std::max(1u, hb_face_get_upem(face)));
    // Must come before the metrics, which HarfBuzz returns in this scale, and before the font
    // turns immutable, after which setters do nothing.
    hb_font_set_scale(font, m_unitsPerEm, m_unitsPerEm);
    const double em = m_unitsPerEm;
    const auto metric = [&](hb_ot_metrics_tag_t tag, double& field) {
        hb_position_t position = 0;
        // A metric the font lacks keeps the default from the class. With 1000 units per em a
        // descender of -250 becomes -0.25, and its sign is dropped below.
        if (hb_ot_metrics_get_position(font, tag, &position))
            field = position / em;
    };
    metric(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, m_ascent);
    metric(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, m_descent);
    m_descent = std::abs(m_descent);
    metric(HB_OT_METRICS_TAG_UNDERLINE_OFFSET, m_underlinePosition);
    metric(HB_OT_METRICS_TAG_UNDERLINE_SIZE, m_underlineThickness);
    metric(HB_OT_METRICS_TAG_X_HEIGHT, m_xHeight);
    // Shared between threads from here on.
    hb_font_make_immutable(font);
}

Typeface::~Typeface()
{
    // Runs before the members are destroyed, so the bytes are still there when the font lets go of
    // them.
    hb_font_destroy(m_font);
}

bool Typeface::hasGlyph(char32_t character) const
{
    hb_codepoint_t glyph = 0;
    // Looks only at the font's character map; no shaping takes place.
    return hb_font_get_nominal_glyph(m_font, character, &glyph);
}

QPainterPath Typeface::outline(quint32 glyph) const
{
    {
        const std::lock_guard<std::mutex> locked(m_outlinesLock);
        if (const auto found = m_outlines.constFind(glyph); found != m_outlines.constEnd())
            return *found;
    }
    // Drawn without the lock so that other threads need not wait. Two threads may draw the same
    // glyph at once; the second insert then replaces an equal path.
    const QPainterPath path = glyphOutline(m_font, glyph, 1.0 / m_unitsPerEm, GlyphAxis::up);
    const std::lock_guard<std::mutex> locked(m_outlinesLock);
    // Beyond the limit outlines are still returned, but drawn anew each time.
    if (m_outlines.size() < maxCachedOutlines)
        m_outlines.insert(glyph, path);
    return path;
}

}  // namespace verrin
