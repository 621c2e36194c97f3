#include "base/shaping/Typeface.h"

#include <QFile>

#include <hb-ot.h>
#include <hb.h>

#include <cmath>

namespace verrin {

namespace {

// Font files larger than this are not read: no desktop font comes near it.
constexpr qint64 maxFontFileBytes = 64LL * 1024 * 1024;

struct OutlineSink {
    QPainterPath path;
    double scale;
};

hb_draw_funcs_t* outlineFunctions()
{
    static hb_draw_funcs_t* functions = [] {
        hb_draw_funcs_t* made = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            made,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                auto* sink = static_cast<OutlineSink*>(data);
                sink->path.moveTo(x * sink->scale, y * sink->scale);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            made,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                auto* sink = static_cast<OutlineSink*>(data);
                sink->path.lineTo(x * sink->scale, y * sink->scale);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            made,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
                auto* sink = static_cast<OutlineSink*>(data);
                sink->path.quadTo(cx * sink->scale, cy * sink->scale, x * sink->scale, y * sink->scale);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            made,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
               float y, void*) {
                auto* sink = static_cast<OutlineSink*>(data);
                const double s = sink->scale;
                sink->path.cubicTo(c1x * s, c1y * s, c2x * s, c2y * s, x * s, y * s);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(
            made,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
                static_cast<OutlineSink*>(data)->path.closeSubpath();
            },
            nullptr, nullptr);
        hb_draw_funcs_make_immutable(made);
        return made;
    }();
    return functions;
}

// The font of face `index` in `blob` (taken over), or null when the face has no glyphs.
hb_font_t* fontOf(hb_blob_t* blob, int index)
{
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
    hb_font_set_scale(font, m_unitsPerEm, m_unitsPerEm);
    const double em = m_unitsPerEm;
    const auto metric = [&](hb_ot_metrics_tag_t tag, double& field) {
        hb_position_t position = 0;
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
    hb_font_destroy(m_font);
}

bool Typeface::hasGlyph(char32_t character) const
{
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(m_font, character, &glyph);
}

QPainterPath Typeface::outline(quint32 glyph) const
{
    {
        const std::lock_guard<std::mutex> locked(m_outlinesLock);
        if (const auto found = m_outlines.constFind(glyph); found != m_outlines.constEnd())
            return *found;
    }
    OutlineSink sink{QPainterPath(), 1.0 / m_unitsPerEm};
    sink.path.setFillRule(Qt::WindingFill);
    hb_font_get_glyph_shape(m_font, glyph, outlineFunctions(), &sink);
    const std::lock_guard<std::mutex> locked(m_outlinesLock);
    if (m_outlines.size() < maxCachedOutlines)
        m_outlines.insert(glyph, sink.path);
    return sink.path;
}

}  // namespace verrin
