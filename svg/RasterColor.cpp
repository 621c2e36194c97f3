// Colour matrices and per-channel transfer functions, each computed on
// unpremultiplied colour and premultiplied again.

#include "svg/FilterCanvas.h"

#include "svg/Numbers.h"

#include "base/Numbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace verrin::svg {

namespace {

// Table values of one transfer function kept; the rest are ignored.
constexpr size_t maxTableValues = 1024;

using ColorMatrix = std::array<float, 20>;

// Four rows of five, for red, green, blue and alpha; the fifth column is a constant added to the
// sum. The nine weights fill the colour part, and the last row passes alpha through unchanged.
ColorMatrix rgbMatrix(const std::array<float, 9>& m)
{
    return {m[0], m[1], m[2], 0, 0, m[3], m[4], m[5], 0, 0, m[6], m[7], m[8], 0, 0, 0, 0, 0, 1, 0};
}

// Each row sums to 1 whatever s is, so greys keep their value. At s = 1 the matrix is the
// identity; at s = 0 all three rows are 0.213, 0.715, 0.072, which turns the pixel grey.
ColorMatrix saturateMatrix(float s)
{
    return rgbMatrix({0.213f + 0.787f * s, 0.715f - 0.715f * s, 0.072f - 0.072f * s,
                      0.213f - 0.213f * s, 0.715f + 0.285f * s, 0.072f - 0.072f * s,
                      0.213f - 0.213f * s, 0.715f - 0.715f * s, 0.072f + 0.928f * s});
}

// The cosine and sine terms each cancel across a row, so greys stay as they are at any angle, and
// 0 degrees gives the identity.
ColorMatrix hueRotateMatrix(float degrees)
{
    const float radians = degrees * 3.1415925f / 180;
    const float c = std::cos(radians), s = std::sin(radians);
    return rgbMatrix({0.213f + c * 0.787f - s * 0.213f, 0.715f - c * 0.715f - s * 0.715f, 0.072f - c * 0.072f + s * 0.928f,
                      0.213f - c * 0.213f + s * 0.143f, 0.715f + c * 0.285f + s * 0.140f, 0.072f - c * 0.072f - s * 0.283f,
                      0.213f - c * 0.213f - s * 0.787f, 0.715f - c * 0.715f + s * 0.715f, 0.072f + c * 0.928f + s * 0.072f});
}

// Unpremultiplies the pixel, hands its colour to `change` and stores the
// result clamped and premultiplied.
template <typename Change>
void changeColours(Raster& raster, Change change)
{
    float* p = raster.data();
    for (qint64 i = 0, n = raster.pixelCount(); i < n; ++i, p += 4) {
        // A transparent pixel has no colour to recover and enters as zeros, which avoids a
        // division by zero. `change` still runs for it, since a constant term may make it visible.
        std::array<float, 4> c{0, 0, 0, 0};
        if (p[3] > 0)
            c = {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
        change(c);
        // Clamping before the multiplication keeps each colour channel no larger than the new
        // alpha, as premultiplied pixels require.
        for (float& v : c)
            v = clampUnit(v);
        p[0] = c[0] * c[3];
        p[1] = c[1] * c[3];
        p[2] = c[2] * c[3];
        p[3] = c[3];
    }
}

// Kinds `table` and `discrete` need at least one entry in `values`, because the lookup indexes it
// unchecked; transferFunction() returns nothing for an empty list.
struct TransferFunction {
    enum class Kind { linear, gamma, table, discrete };
    Kind kind = Kind::linear;
    float slope = 1, intercept = 0;
    float amplitude = 1, exponent = 1, offset = 0;
    std::vector<float> values;

    float operator()(float c) const
    {
        c = clampUnit(c);
        switch (kind) {
        case Kind::linear:
            return slope * c + intercept;
        case Kind::gamma:
            return amplitude * std::pow(c, exponent) + offset;
        case Kind::table: {
            const size_t n = values.size();
            // One value makes a constant curve; without this case n - 2 below would wrap round to
            // a huge unsigned number.
            if (n == 1)
                return values[0];
            // n values bound n - 1 equal segments. With values 0, 1, 0.5 and c = 0.75, scaled is
            // 1.5 and k is 1, giving 1 + 0.5 * (0.5 - 1) = 0.75. At c = 1 the cap at n - 2 picks
            // the last segment with a fraction of 1.
            const float scaled = c * float(n - 1);
            const size_t k = std::min(n - 2, size_t(std::floor(scaled)));
            return values[k] + (scaled - float(k)) * (values[k + 1] - values[k]);
        }
        case Kind::discrete: {
            // Here n values make n equal steps: with three values c = 0.5 gives floor(1.5) = 1,
            // the second one, while c = 1 gives 3 and is capped to index 2.
            const float scaled = std::floor(c * float(values.size()));
            return values[std::min(values.size() - 1, size_t(std::max(0.0f, scaled)))];
        }
        }
        return c;
    }
};

// The last child named `name`; none for identity.
std::optional<TransferFunction> transferFunction(QStringView name, const Element& primitive)
{
    const std::vector<Element>& children = primitive.children();
    // Searching from the back makes the last of several children with the same name win.
    const auto found = std::find_if(children.rbegin(), children.rend(), [&](const Element& child) { return child.name() == name; });
    if (found == children.rend())
        return std::nullopt;
    const Element& child = *found;
    const auto number = [&](QStringView attribute, float fallback) {
        const std::optional<QString> text = child.attribute(attribute);
        const std::optional<double> value = text ? parseNumber(*text) : std::nullopt;
        return value ? float(*value) : fallback;
    };
    TransferFunction function;
    const std::optional<QString> type = child.attribute(u"type");
    if (type == u"table" || type == u"discrete") {
        const std::vector<double> table = numbers(child.attribute(u"tableValues").value_or(QString()));
        if (table.empty())
            return std::nullopt;
        function.kind = type == u"table" ? TransferFunction::Kind::table : TransferFunction::Kind::discrete;
        for (size_t i = 0; i < std::min(table.size(), maxTableValues); ++i)
            function.values.push_back(float(table[i]));
    } else if (type == u"linear") {
        function.slope = number(u"slope", 1);
        function.intercept = number(u"intercept", 0);
    } else if (type == u"gamma") {
        function.kind = TransferFunction::Kind::gamma;
        function.amplitude = number(u"amplitude", 1);
        function.exponent = number(u"exponent", 1);
        function.offset = number(u"offset", 0);
    } else {
        // A missing or unknown type counts as identity, like an empty table above, and the caller
        // then leaves the channel alone.
        return std::nullopt;
    }
    return function;
}

}  // namespace

void colorMatrix(Raster& raster, const Element& primitive)
{
    std::vector<float> values;
    for (double value : numbers(primitive.attribute(u"values").value_or(QString())))
        values.push_back(float(value));
    const std::optional<QString> type = primitive.attribute(u"type");
    if (type == u"luminanceToAlpha") {
        float* p = raster.data();
        for (qint64 i = 0, n = raster.pixelCount(); i < n; ++i, p += 4) {
            const float alpha = p[3];
            // The luminance is taken from unpremultiplied colour: half-transparent white (0.5,
            // 0.5, 0.5, 0.5) divides back to 1, 1, 1 and so becomes fully opaque.
            const float luminance =
                alpha > 0 ? 0.2125f * (p[0] / alpha) + 0.7154f * (p[1] / alpha) + 0.0721f * (p[2] / alpha) : 0;
            p[0] = p[1] = p[2] = 0;
            p[3] = clampUnit(luminance);
        }
        return;
    }
    ColorMatrix m{};
    if (type == u"saturate") {
        m = saturateMatrix(values.empty() ? 1 : values.front());
    } else if (type == u"hueRotate") {
        m = hueRotateMatrix(values.empty() ? 0 : values.front());
    } else {
        // Any other type, or none, is read as a full matrix. Unless exactly 20 numbers are given
        // the raster stays unchanged.
        if (values.size() != m.size())
            return;
        std::copy(values.begin(), values.end(), m.begin());
    }
    changeColours(raster, [&](std::array<float, 4>& c) {
        // Every row reads all four old channels, so the results are gathered apart and assigned
        // together at the end.
        std::array<float, 4> out{};
        for (size_t row = 0; row < 4; ++row) {
            const float* r = &m[row * 5];
            out[row] = r[0] * c[0] + r[1] * c[1] + r[2] * c[2] + r[3] * c[3] + r[4];
        }
        c = out;
    });
}

void componentTransfer(Raster& raster, const Element& primitive)
{
    const std::array<std::optional<TransferFunction>, 4> functions{
        transferFunction(u"feFuncR", primitive), transferFunction(u"feFuncG", primitive),
        transferFunction(u"feFuncB", primitive), transferFunction(u"feFuncA", primitive)};
    // Returning here spares the division and multiplication by alpha when all four channels are
    // identity.
    if (std::none_of(functions.begin(), functions.end(), [](const auto& f) { return f.has_value(); }))
        return;
    // A function on alpha also rescales the stored colour: changeColours() divides by the old
    // alpha and multiplies by the new one.
    changeColours(raster, [&](std::array<float, 4>& c) {
        for (size_t k = 0; k < 4; ++k)
            if (functions[k])
                c[k] = (*functions[k])(c[k]);
    });
}

}  // namespace verrin::svg
