/*
 * Turns one glyph of a HarfBuzz font into a painter path by letting HarfBuzz walk the contours and
 * call back for each move, line, curve and close. The callbacks are captureless functions in one
 * table built on first use, so what differs per call, the path and its scale, travels through the
 * data pointer as a sink on the caller's stack.
 */
#include "base/shaping/GlyphOutline.h"

#include <hb.h>

namespace verrin {

namespace {

struct OutlineSink {
    QPainterPath path;
    double scaleX;
    double scaleY;
    // With scale 0.01 a font point (500, 700) lands at (5, 7) for GlyphAxis::up and at (5, -7) for
    // down, where scaleY is negative.
    QPointF at(float x, float y) const { return {x * scaleX, y * scaleY}; }
};

hb_draw_funcs_t* outlineFunctions()
{
    // Built once, as initialising a local static is thread-safe, and kept for the life of the
    // process.
    static hb_draw_funcs_t* const functions = [] {
        hb_draw_funcs_t* made = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            made,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                auto* sink = static_cast<OutlineSink*>(data);
                sink->path.moveTo(sink->at(x, y));
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            made,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                auto* sink = static_cast<OutlineSink*>(data);
                sink->path.lineTo(sink->at(x, y));
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            made,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
                auto* sink = static_cast<OutlineSink*>(data);
                sink->path.quadTo(sink->at(cx, cy), sink->at(x, y));
            },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            made,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
               float y, void*) {
                auto* sink = static_cast<OutlineSink*>(data);
                sink->path.cubicTo(sink->at(c1x, c1y), sink->at(c2x, c2y), sink->at(x, y));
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

}  // namespace

QPainterPath glyphOutline(hb_font_t* font, quint32 glyph, double scale, GlyphAxis axis)
{
    OutlineSink sink{QPainterPath(), scale, axis == GlyphAxis::up ? scale : -scale};
    // A painter path starts with the odd-even rule, which would leave holes where contours of a
    // glyph overlap.
    sink.path.setFillRule(Qt::WindingFill);
    hb_font_get_glyph_shape(font, glyph, outlineFunctions(), &sink);
    return sink.path;
}

}  // namespace verrin
