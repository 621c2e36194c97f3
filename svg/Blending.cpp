/*
 * Composites a layer over a backdrop pixel by pixel and writes the result back into the layer.
 * blendOnto walks the overlap of the two images, divides the colors by their alpha, hands them to
 * blend and weights the mixed color by both alphas. blend sends the four non-separable modes
 * through setSat, setLum and clipColor, which need a whole color, and the rest channel by channel
 * through separable. Only blendOnto deals with alpha; the helpers work on plain colors whose
 * channels nominally run from 0 to 1.
 */
#include "svg/Blending.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace verrin::svg {

namespace {

using Color = std::array<double, 3>;

double separable(Style::BlendMode mode, double b, double s)
{
    using Mode = Style::BlendMode;
    const auto multiply = [](double x, double y) { return x * y; };
    const auto screen = [](double x, double y) { return x + y - x * y; };
    // With a backdrop of 0.8, a source of 0.25 multiplies by 0.5 and gives 0.4, while a source of
    // 0.75 screens with 0.5 and gives 0.9.
    const auto hardLight = [&](double backdrop, double source) {
        return source <= 0.5 ? multiply(backdrop, 2 * source) : screen(backdrop, 2 * source - 1);
    };
    switch (mode) {
    case Mode::multiply: return multiply(b, s);
    case Mode::screen: return screen(b, s);
    // Overlay is hard light with the arguments swapped, so the backdrop chooses between multiply
    // and screen.
    case Mode::overlay: return hardLight(s, b);
    case Mode::darken: return std::min(b, s);
    case Mode::lighten: return std::max(b, s);
    case Mode::colorDodge:
        // The backdrop is tested first so that black stays black even under a full source; the
        // test of s below then keeps the divisor above 0.
        if (b == 0)
            return 0;
        return s >= 1 ? 1 : std::min(1.0, b / (1 - s));
    case Mode::colorBurn:
        if (b >= 1)
            return 1;
        return s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s);
    case Mode::hardLight: return hardLight(b, s);
    case Mode::softLight: {
        if (s <= 0.5)
            return b - (1 - 2 * s) * b * (1 - b);
        // The two pieces meet at b = 0.25, where both give 0.5.
        const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
        return b + (2 * s - 1) * (d - b);
    }
    case Mode::difference: return std::abs(b - s);
    case Mode::exclusion: return b + s - 2 * b * s;
    default: return s;
    }
}

double lum(const Color& c)
{
    return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
}

Color clipColor(Color c)
{
    const double l = lum(c);
    const double n = std::min({c[0], c[1], c[2]});
    const double x = std::max({c[0], c[1], c[2]});
    for (double& v : c) {
        // Scaling the distances from l leaves the luminosity as it was, while the lowest channel
        // lands on 0 here and the highest on 1 below.
        if (n < 0 && l - n != 0)
            v = l + (v - l) * l / (l - n);
        if (x > 1 && x - l != 0)
            v = l + (v - l) * (1 - l) / (x - l);
    }
    return c;
}

Color setLum(Color c, double l)
{
    // The weights in lum add up to 1, so shifting each channel by d shifts the luminosity by
    // exactly d.
    const double d = l - lum(c);
    for (double& v : c)
        v += d;
    return clipColor(c);
}

double sat(const Color& c)
{
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

Color setSat(Color c, double s)
{
    const auto maxIt = std::max_element(c.begin(), c.end());
    const auto minIt = std::min_element(c.begin(), c.end());
    // Both searches return the first match, so they meet only when the three channels are equal: a
    // gray, which has no saturation to scale.
    if (maxIt == minIt)
        return {0, 0, 0};
    double* mid = nullptr;
    for (double& v : c)
        if (&v != &*maxIt && &v != &*minIt)
            mid = &v;
    // With s = 0.4, {0.2, 0.6, 1} becomes {0, 0.2, 0.4}. The minimum is cleared last because the
    // formula for the middle channel still reads it.
    const double range = *maxIt - *minIt;
    if (range > 0) {
        if (mid)
            *mid = (*mid - *minIt) * s / range;
        *maxIt = s;
    } else {
        if (mid)
            *mid = 0;
        *maxIt = 0;
    }
    *minIt = 0;
    return c;
}

Color blend(Style::BlendMode mode, const Color& b, const Color& s)
{
    using Mode = Style::BlendMode;
    switch (mode) {
    // Saturation is set before luminosity, because setSat moves the lowest channel to 0 and so
    // disturbs the luminosity.
    case Mode::hue: return setLum(setSat(s, sat(b)), lum(b));
    case Mode::saturation: return setLum(setSat(b, sat(s)), lum(b));
    case Mode::color: return setLum(s, lum(b));
    case Mode::luminosity: return setLum(b, lum(s));
    default: return {separable(mode, b[0], s[0]), separable(mode, b[1], s[1]), separable(mode, b[2], s[2])};
    }
}

}  // namespace

void blendOnto(QImage& layer, const QImage& backdrop, QPoint offset, double alpha, Style::BlendMode mode)
{
    const double opacity = std::clamp(alpha, 0.0, 1.0);
    for (int y = 0; y < layer.height(); ++y) {
        const int by = y + offset.y();
        if (by < 0 || by >= backdrop.height())
            continue;
        // The casts require both images to store 32-bit QRgb pixels.
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
        const auto* under = reinterpret_cast<const QRgb*>(backdrop.constScanLine(by));
        for (int x = 0; x < layer.width(); ++x) {
            const int bx = x + offset.x();
            if (bx < 0 || bx >= backdrop.width())
                continue;
            const QRgb sp = row[x];
            const QRgb bp = under[bx];
            const double as = qAlpha(sp) / 255.0 * opacity;
            // A transparent source leaves the backdrop pixel as it is, and leaving here keeps the
            // divisions by as below from dividing by 0.
            if (as <= 0) {
                row[x] = bp;
                continue;
            }
            const double ab = qAlpha(bp) / 255.0;
            // These stay premultiplied: opacity scales color and alpha alike, so dividing by as
            // later recovers the plain color.
            const Color cs{qRed(sp) / 255.0 * opacity, qGreen(sp) / 255.0 * opacity, qBlue(sp) / 255.0 * opacity};
            const Color cb{qRed(bp) / 255.0, qGreen(bp) / 255.0, qBlue(bp) / 255.0};
            Color out;
            double ao = as + ab - as * ab;
            if (mode == Style::BlendMode::plusLighter) {
                for (int i = 0; i < 3; ++i)
                    out[i] = std::min(1.0, cs[i] + cb[i]);
                // Alphas add up in this mode: 0.5 and 0.5 give 1, where the formula above gives
                // 0.75.
                ao = std::min(1.0, as + ab);
            } else {
                const Color us{cs[0] / as, cs[1] / as, cs[2] / as};
                const Color ub = ab > 0 ? Color{cb[0] / ab, cb[1] / ab, cb[2] / ab} : Color{0, 0, 0};
                const Color mixed = blend(mode, ub, us);
                for (int i = 0; i < 3; ++i)
                    out[i] = cs[i] * (1 - ab) + cb[i] * (1 - as) + as * ab * std::clamp(mixed[i], 0.0, 1.0);
            }
            const auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            const int a = byte(ao);
            // A premultiplied channel may not exceed its alpha, so each one is capped after
            // rounding.
            row[x] = qRgba(std::min(byte(out[0]), a), std::min(byte(out[1]), a), std::min(byte(out[2]), a), a);
        }
    }
}

}  // namespace verrin::svg
