// Porter–Duff compositing, the arithmetic combination and the separable
// blend modes of filter primitives, on premultiplied pixels.

#include "svg/FilterCanvas.h"

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

enum class CompositeOperator { over, in, out, atop, xorOperator, arithmetic };

// Matching is exact and case-sensitive; a missing or unknown operator falls through to `over`.
CompositeOperator compositeOperatorOf(const std::optional<QString>& text)
{
    if (text == u"in")
        return CompositeOperator::in;
    if (text == u"out")
        return CompositeOperator::out;
    if (text == u"atop")
        return CompositeOperator::atop;
    if (text == u"xor")
        return CompositeOperator::xorOperator;
    if (text == u"arithmetic")
        return CompositeOperator::arithmetic;
    return CompositeOperator::over;
}

// The weights of A and B in a Porter–Duff operator for the alphas of a pixel.
std::pair<float, float> porterDuffWeights(CompositeOperator op, float alphaA, float alphaB)
{
    // composite() applies the pair to all four channels as A * first + B * second. For `xor` with
    // both alphas 0.5 the weights are 0.5 and 0.5, so the resulting alpha is 0.5.
    switch (op) {
    case CompositeOperator::in:
        return {alphaB, 0};
    case CompositeOperator::out:
        return {1 - alphaB, 0};
    case CompositeOperator::atop:
        return {alphaB, 1 - alphaA};
    case CompositeOperator::xorOperator:
        return {1 - alphaB, 1 - alphaA};
    // This covers `over`. `arithmetic` would land here too, but composite() handles it before
    // asking for weights.
    default:
        return {1, 1 - alphaA};
    }
}

}  // namespace

// `top` over `under` into `out`, clamped; `out` may be either of them.
void overPixels(const float* top, const float* under, float* out, qint64 count)
{
    for (qint64 i = 0; i < count; ++i, top += 4, under += 4, out += 4) {
        // The alpha is read before anything is written, and each channel is read before its own
        // slot is stored, so `out` may share memory with either input.
        const float keep = 1 - top[3];
        for (int c = 0; c < 4; ++c)
            out[c] = top[c] + under[c] * keep;
        clampPixel(out);
    }
}

// The result replaces `top`. Pixels are paired by their position in memory, so both rasters must
// have the same width for them to line up; the shorter count keeps the loop inside both.
void placeOver(Raster& top, const Raster& under)
{
    overPixels(top.data(), under.data(), top.data(), std::min(top.pixelCount(), under.pixelCount()));
}

// The same sum as placeOver(), but the result replaces `under`.
void placeUnder(Raster& under, const Raster& top)
{
    overPixels(top.data(), under.data(), under.data(), std::min(top.pixelCount(), under.pixelCount()));
}

// `a` is both the first operand and the destination; `b` is only read.
void composite(Raster& a, const Raster& b, const Element& primitive)
{
    const CompositeOperator op = compositeOperatorOf(primitive.attribute(u"operator"));
    float* p = a.data();
    const float* q = b.data();
    const qint64 n = std::min(a.pixelCount(), b.pixelCount());
    // The arithmetic form has a product term and a constant, which a pair of weights cannot
    // express, so it gets its own loop. It works on premultiplied values, alpha included: k2 = k3
    // = 0.5 with the others 0 averages the two pixels.
    if (op == CompositeOperator::arithmetic) {
        const auto k = [&](QStringView name) { return float(numberAttribute(primitive, name)); };
        const float k1 = k(u"k1"), k2 = k(u"k2"), k3 = k(u"k3"), k4 = k(u"k4");
        for (qint64 i = 0; i < n; ++i, p += 4, q += 4) {
            for (int c = 0; c < 4; ++c)
                p[c] = k1 * p[c] * q[c] + k2 * p[c] + k3 * q[c] + k4;
            clampPixel(p);
        }
        return;
    }
    for (qint64 i = 0; i < n; ++i, p += 4, q += 4) {
        // The weights are fixed for the whole pixel before the loop overwrites p[3], from which
        // they are derived.
        const auto [wa, wb] = porterDuffWeights(op, p[3], q[3]);
        for (int c = 0; c < 4; ++c)
            p[c] = p[c] * wa + q[c] * wb;
        clampPixel(p);
    }
}

namespace {

enum class FilterBlend {
    normal, multiply, screen, darken, lighten, overlay, hardLight, colorDodge, colorBurn, softLight, difference,
    exclusion,
};

// An unknown mode name is treated as `normal`.
FilterBlend filterBlendOf(QStringView mode)
{
    static const std::pair<QStringView, FilterBlend> names[] = {
        {u"multiply", FilterBlend::multiply},      {u"screen", FilterBlend::screen},
        {u"darken", FilterBlend::darken},          {u"lighten", FilterBlend::lighten},
        {u"overlay", FilterBlend::overlay},        {u"hard-light", FilterBlend::hardLight},
        {u"color-dodge", FilterBlend::colorDodge}, {u"color-burn", FilterBlend::colorBurn},
        {u"soft-light", FilterBlend::softLight},   {u"difference", FilterBlend::difference},
        {u"exclusion", FilterBlend::exclusion},
    };
    for (const auto& [name, value] : names)
        if (mode == name)
            return value;
    return FilterBlend::normal;
}

// Both arguments are unpremultiplied channels, `cs` of the source and `cb` of the backdrop. The
// result is the colour of the part where both cover the pixel; blend() weighs it by the alphas.
float blendChannel(FilterBlend mode, float cs, float cb)
{
    switch (mode) {
    case FilterBlend::multiply:
        return cs * cb;
    case FilterBlend::screen:
        return cs + cb - cs * cb;
    case FilterBlend::darken:
        return std::min(cs, cb);
    case FilterBlend::lighten:
        return std::max(cs, cb);
    // Overlay is hard light with the two colours exchanged: the backdrop, not the source, decides
    // between multiplying and screening.
    case FilterBlend::overlay:
        return cb <= 0.5f ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb);
    case FilterBlend::hardLight:
        return cs <= 0.5f ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb);
    case FilterBlend::colorDodge:
        // The order of the tests matters: a black backdrop stays black even under a full source,
        // and only then does cs >= 1 catch the zero divisor. For cs = 0.5 and cb = 0.25 the result
        // is 0.25 / 0.5 = 0.5.
        return cb == 0 ? 0 : cs >= 1 ? 1 : std::min(1.0f, cb / (1 - cs));
    case FilterBlend::colorBurn:
        // The mirror of dodge: a white backdrop stays white, then cs <= 0 is caught before it
        // divides. For cs = 0.5 and cb = 0.75 the result is 1 - 0.25 / 0.5 = 0.5.
        return cb >= 1 ? 1 : cs <= 0 ? 0 : 1 - std::min(1.0f, (1 - cb) / cs);
    case FilterBlend::softLight: {
        if (cs <= 0.5f)
            return cb - (1 - 2 * cs) * cb * (1 - cb);
        // The polynomial and the square root both give 0.5 at cb = 0.25, so the curve has no jump
        // there. At cs = 0.5 both branches of soft light return cb unchanged.
        const float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
        return cb + (2 * cs - 1) * (d - cb);
    }
    case FilterBlend::difference:
        return std::abs(cs - cb);
    case FilterBlend::exclusion:
        return cs + cb - 2 * cs * cb;
    case FilterBlend::normal:
        break;
    }
    return cs;
}

}  // namespace

void blend(Raster& source, const Raster& backdrop, QStringView modeName)
{
    const FilterBlend mode = filterBlendOf(modeName);
    float* s = source.data();
    const float* b = backdrop.data();
    for (qint64 i = 0, n = std::min(source.pixelCount(), backdrop.pixelCount()); i < n; ++i, s += 4, b += 4) {
        const float as = s[3], ab = b[3];
        for (int c = 0; c < 3; ++c) {
            const float cs = as > 0 ? s[c] / as : 0;
            const float cb = ab > 0 ? b[c] / ab : 0;
            // Three parts add up: source where the backdrop is absent, backdrop where the source
            // is absent, and the blended colour where they overlap. The first two use the stored
            // premultiplied values. In `normal` mode the sum reduces to s + (1 - as) * b, plain
            // source-over.
            s[c] = (1 - ab) * s[c] + (1 - as) * b[c] + as * ab * blendChannel(mode, cs, cb);
        }
        // The alpha is that of the union and does not depend on the mode: 0.5 and 0.5 give 0.75.
        s[3] = as + ab - as * ab;
        clampPixel(s);
    }
}

void tint(Raster& raster, const FilterPixel& color)
{
    float* p = raster.data();
    for (qint64 i = 0, n = raster.pixelCount(); i < n; ++i, p += 4) {
        const float alpha = p[3];
        for (int c = 0; c < 4; ++c)
            p[c] = color[size_t(c)] * alpha;
        clampPixel(p);
    }
}

}  // namespace verrin::svg
