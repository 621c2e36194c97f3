/*
 * Turns CSS colour text into sRGB components, and those into a QColor. Parsing brings the text to
 * lower case, then goes by its form: hexadecimal digits, a function whose arguments are cut into
 * tokens, or a name. Lab and Oklab values become XYZ or linear sRGB and then join the path of
 * color(): transfer to linear light, matrix to linear sRGB, encoding. Components from that path
 * are bounded to -4 to 4, those of rgb() and hsl() to 0 to 1. An unreadable component refuses the
 * whole colour.
 */
#include "svg/RGBA.h"

#include "svg/Numbers.h"
#include "svg/Transform.h"
#include "svg/Words.h"

#include "base/UnicodeText.h"
#include "markdown/NamedColors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace verrin::svg {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
using Triple = std::array<double, 3>;

// Arguments of a colour function: cut at spaces, commas, slashes, tabs and
// line feeds, so all of them separate alike.
std::vector<QStringView> tokens(QStringView arguments)
{
    std::vector<QStringView> list;
    qsizetype start = 0;
    // The extra pass at the end of the text closes the last token. Separators in a row give no
    // empty token: "1, 2 / 3" gives three.
    for (qsizetype i = 0; i <= arguments.size(); ++i) {
        if (i < arguments.size()) {
            const QChar c = arguments[i];
            if (c != u' ' && c != u',' && c != u'/' && c != u'\t' && c != u'\n')
                continue;
        }
        if (i > start)
            list.push_back(arguments.sliced(start, i - start));
        start = i + 1;
    }
    return list;
}

// Token i as a number: "none" is 0, a percentage is scaled by
// `percentScale`, a plain number by `numberScale`.
std::optional<double> colorToken(const std::vector<QStringView>& list, size_t i, double percentScale, double numberScale)
{
    // A missing token gives none, which lets rgbFunction() do without a count of its own.
    if (i >= list.size())
        return std::nullopt;
    const QStringView token = list[i];
    if (token == u"none")
        return 0.0;
    const bool percent = token.endsWith(u'%');
    // With the scales 1/100 and 1/255, "50%" and "127.5" both give 0.5.
    const std::optional<double> number = readDecimal(percent ? token.chopped(1) : token);
    if (!number)
        return std::nullopt;
    return *number * (percent ? percentScale : numberScale);
}

// A token as a fraction: a percentage is of 100, a number is divided by `divisor`.
std::optional<double> colorFraction(const std::vector<QStringView>& list, size_t i, double divisor)
{
    return colorToken(list, i, 1.0 / 100, 1 / divisor);
}

// A token as a value whose percentage is of `reference`.
std::optional<double> colorComponent(const std::vector<QStringView>& list, size_t i, double reference)
{
    // With a reference of 125, "50%" gives 62.5, and a plain 62.5 stays as it is.
    return colorToken(list, i, reference / 100, 1);
}

// A missing alpha is opaque, one that is not finite is transparent, and "150%" is cut to 1.
double alpha(const std::vector<QStringView>& list, size_t i)
{
    if (i >= list.size())
        return 1;
    const std::optional<double> value = colorFraction(list, i, 1);
    if (!value)
        return 1;  // an unreadable alpha makes the colour opaque, not refused
    if (!std::isfinite(*value))
        return 0;
    return std::clamp(*value, 0.0, 1.0);
}

// Infinity becomes 0 like NaN, not 1.
double unit(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

// One channel at hue x, in turns: it rises from m1 to m2 over the first sixth, holds m2 up to one
// half and falls back to m1 by two thirds. Callers shift a hue of 0 to 1 by at most a third, so
// wrapping once is enough.
double hueToRGB(double m1, double m2, double x)
{
    if (x < 0)
        x += 1;
    else if (x > 1)
        x -= 1;
    if (x < 1.0 / 6)
        return m1 + (m2 - m1) * 6 * x;
    if (x < 1.0 / 2)
        return m2;
    if (x < 2.0 / 3)
        return m1 + (m2 - m1) * (2.0 / 3 - x) * 6;
    return m1;
}

RGBA hslToRGB(double hue, double s, double l, double a)
{
    // fmod() keeps the sign of the hue, so 360 is added before the second one: -90 becomes 270,
    // which is 0.75 of a turn.
    const double t = std::fmod(std::fmod(hue, 360) + 360, 360) / 360;
    // m2 is the highest channel and m1 the lowest, with l halfway between. For s = 1 and l = 0.25
    // they are 0.5 and 0, so a hue of 120 gives green 0.5 and red and blue 0.
    const double m2 = l < 0.5 ? l * (s + 1) : s + l - s * l;
    const double m1 = 2 * l - m2;
    return {hueToRGB(m1, m2, t + 1.0 / 3), hueToRGB(m1, m2, t), hueToRGB(m1, m2, t - 1.0 / 3), a};
}

// Transfer functions to linear light, applied symmetrically around 0.
double symmetric(double c, double (*f)(double))
{
    // pow() of a negative base with a fractional exponent is NaN, so the sign is taken off first
    // and put back after.
    return c < 0 ? -f(-c) : f(c);
}

double srgbToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double a98ToLinear(double c)
{
    return std::pow(c, 563.0 / 256);
}

double rec2020ToLinear(double c)
{
    constexpr double alpha = 1.09929682680944;
    return c < 0.08124285829863151 ? c / 4.5 : std::pow((c + alpha - 1) / alpha, 2.2222222222222223);
}

double prophotoToLinear(double c)
{
    return c <= 0.03125 ? c * 0.0625 : std::pow(c, 1.8);
}

// The transfer for spaces whose channels are linear already.
double identity(double c)
{
    return c;
}

// The inverse of srgbToLinear(), with a linear segment near 0; negative values reach it through
// symmetric().
double encodeSRGB(double v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
}

// One sRGB channel from row `row` of `m` applied to linear values.
double encodeSRGBRow(size_t row, const Matrix& m, const Triple& linear)
{
    const double v = m[row][0] * linear[0] + m[row][1] * linear[1] + m[row][2] * linear[2];
    const double encoded = symmetric(v, encodeSRGB);
    // Bounded after encoding, so a colour far outside the gamut stays finite but may still leave 0
    // to 1.
    return std::isfinite(encoded) ? std::clamp(encoded, -4.0, 4.0) : 0.0;
}

constexpr Matrix identityMatrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Linear values of the space to linear sRGB. Each row sums to 1, as in a98 and rec2020, so equal
// channels stay equal and white stays white.
constexpr Matrix p3{{{1.2249401762805598, -0.2249401762805598, 0},
                     {-0.04205695470968816, 1.042056954709688, 0},
                     {-0.019637554590334432, -0.07863604555063188, 1.0982736001409663}}};
constexpr Matrix a98{{{1.398283250021027, -0.3982832500210269, 0},
                      {0, 1, 0},
                      {0, -0.04292898929837444, 1.0429289892983744}}};
constexpr Matrix rec2020{{{1.6604910021084345, -0.5876411387885495, -0.07284986331988474},
                          {-0.12455047452159074, 1.1328998971259603, -0.00834942260436966},
                          {-0.018150763354905303, -0.10057889800800739, 1.118729661362913}}};
constexpr Matrix d65{{{3.2409699419045226, -1.537383177570094, -0.4986107602930034},
                      {-0.9692436362808796, 1.8759675015077202, 0.04155505740717559},
                      {0.05563007969699366, -0.20397695888897652, 1.0569715142428786}}};
constexpr Matrix d50{{{3.1341359569958707, -1.6173863321612538, -0.4906619460083532},
                      {-0.978795502912089, 1.916254567259524, 0.03344273116131949},
                      {0.07195537988411677, -0.2289768264158322, 1.405386058324125}}};
// Unlike the RGB matrices above, this one leads to XYZ relative to D50 and has to be followed by
// d50.
constexpr Matrix prophoto{{{0.7977604896723027, 0.13518583717574031, 0.0313493495815248},
                           {0.2880711282292934, 0.7118432178101014, 0.00008565396060525902},
                           {0, 0, 0.8251046025104601}}};

// The product applies b first and a second, so the order of the arguments matters.
Matrix multiplied(const Matrix& a, const Matrix& b)
{
    Matrix product{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            product[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return product;
}

std::optional<Triple> predefinedColorToSRGB(QStringView space, Triple channels)
{
    // Bounding the channels first keeps the powers and sums below finite.
    for (double& c : channels)
        c = std::isfinite(c) ? std::clamp(c, -1000.0, 1000.0) : 0.0;
    // These values are encoded already, so they skip the round trip through linear light and are
    // only bounded as encodeSRGBRow() would do.
    if (space == u"srgb")
        return Triple{std::clamp(channels[0], -4.0, 4.0), std::clamp(channels[1], -4.0, 4.0),
                      std::clamp(channels[2], -4.0, 4.0)};
    double (*transfer)(double) = identity;
    Matrix matrix = identityMatrix;
    // The identity transfer and matrix set above already fit; the empty branch keeps this name
    // from being refused as unknown below.
    if (space == u"srgb-linear") {
    } else if (space == u"display-p3") {
        transfer = srgbToLinear;
        matrix = p3;
    } else if (space == u"a98-rgb") {
        transfer = a98ToLinear;
        matrix = a98;
    } else if (space == u"rec2020") {
        transfer = rec2020ToLinear;
        matrix = rec2020;
    } else if (space == u"prophoto-rgb") {
        transfer = prophotoToLinear;
        matrix = multiplied(d50, prophoto);
    } else if (space == u"xyz" || space == u"xyz-d65") {
        matrix = d65;
    } else if (space == u"xyz-d50") {
        matrix = d50;
    } else
        return std::nullopt;
    Triple linear;
    for (size_t i = 0; i < 3; ++i)
        linear[i] = symmetric(channels[i], transfer);
    return Triple{encodeSRGBRow(0, matrix, linear), encodeSRGBRow(1, matrix, linear), encodeSRGBRow(2, matrix, linear)};
}

Triple labToSRGB(double l, double a, double b)
{
    // epsilon is (6/29) cubed and kappa (29/3) cubed. Their product is 8, which is why y can be
    // tested by l > 8 where x and z compare cubes.
    constexpr double epsilon = 0.008856451679035631;
    constexpr double kappa = 903.2962962962963;
    const double fy = (l + 16) / 116;
    const double fx = a / 500 + fy;
    const double fz = fy - b / 200;
    const double x = fx * fx * fx > epsilon ? fx * fx * fx : (116 * fx - 16) / kappa;
    const double y = l > 8 ? fy * fy * fy : l / kappa;
    const double z = fz * fz * fz > epsilon ? fz * fz * fz : (116 * fz - 16) / kappa;
    // x and z are scaled by the D50 white point. For l = 100 and a = b = 0 all three cubes are 1,
    // which gives white. The space name is a known one, so the result can be dereferenced.
    return *predefinedColorToSRGB(u"xyz-d50", {x * 0.3457 / 0.3585, y, z * 0.2958 / 0.3585});
}

Triple oklabToSRGB(double lightness, double a, double b)
{
    // An exponent of exactly 3 is valid for a negative base and keeps its sign, so symmetric() is
    // not needed. With a = b = 0 and lightness 0.5, all three are 0.125; the rows below sum to 1,
    // so each linear channel is 0.125, about 0.389 once encoded.
    const double l = std::pow(lightness + 0.3963377774 * a + 0.2158037573 * b, 3);
    const double m = std::pow(lightness - 0.1055613458 * a - 0.0638541728 * b, 3);
    const double s = std::pow(lightness - 0.0894841775 * a - 1.291485548 * b, 3);
    return *predefinedColorToSRGB(u"srgb-linear", {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
                                                   -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
                                                   -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s});
}

std::optional<RGBA> rgbFunction(const std::vector<QStringView>& list)
{
    // Each component is read by itself, so percentages and numbers may mix: "50% 51 0" gives 0.5,
    // 0.2 and 0.
    const std::optional<double> r = colorFraction(list, 0, 255);
    const std::optional<double> g = colorFraction(list, 1, 255);
    const std::optional<double> b = colorFraction(list, 2, 255);
    if (!r || !g || !b)
        return std::nullopt;
    return RGBA{unit(*r), unit(*g), unit(*b), alpha(list, 3)};
}

std::optional<RGBA> hslFunction(const std::vector<QStringView>& list)
{
    // list[0] is read directly below, so the count is tested first.
    if (list.size() < 3)
        return std::nullopt;
    const std::optional<double> hue = parseAngle(list[0]);
    const std::optional<double> s = colorFraction(list, 1, 1);
    const std::optional<double> l = colorFraction(list, 2, 1);
    if (!hue || !s || !l)
        return std::nullopt;
    return hslToRGB(*hue, unit(*s), unit(*l), alpha(list, 3));
}

std::optional<RGBA> colorFunction(const std::vector<QStringView>& list)
{
    // Token 0 names the colour space, so the channels start at 1 and the alpha is token 4.
    if (list.size() < 4)
        return std::nullopt;
    const std::optional<double> c1 = colorFraction(list, 1, 1);
    const std::optional<double> c2 = colorFraction(list, 2, 1);
    const std::optional<double> c3 = colorFraction(list, 3, 1);
    if (!c1 || !c2 || !c3)
        return std::nullopt;
    const std::optional<Triple> rgb = predefinedColorToSRGB(list[0], {*c1, *c2, *c3});
    if (!rgb)
        return std::nullopt;
    return RGBA{(*rgb)[0], (*rgb)[1], (*rgb)[2], alpha(list, 4)};
}

std::optional<RGBA> labFunction(QStringView name, const std::vector<QStringView>& list)
{
    if (list.size() < 3)
        return std::nullopt;
    const bool ok = name.startsWith(u"ok");
    const bool polar = name.endsWith(u"ch");
    // What 100% stands for: 0.4 for oklab and oklch, 150 for lch and 125 for lab, so "50%" as the
    // chroma of lch is 75.
    const double secondReference = ok ? 0.4 : (name == u"lch" ? 150 : 125);
    std::optional<double> l = colorComponent(list, 0, ok ? 1 : 100);
    const std::optional<double> second = colorComponent(list, 1, secondReference);
    std::optional<double> third;
    // The hue goes to parseAngle() and not through colorToken(), so "none" is handled here.
    if (polar)
        third = list[2] == u"none" ? std::optional(0.0) : parseAngle(list[2]);
    else
        third = colorComponent(list, 2, secondReference);
    // Values that are not finite are refused here, before the cosine and sine could turn an
    // infinite hue into NaN.
    if (!l || !second || !third || !std::isfinite(*l) || !std::isfinite(*second) || !std::isfinite(*third))
        return std::nullopt;
    const double lightness = std::clamp(*l, 0.0, ok ? 1.0 : 100.0);
    double a = *second;
    double b = *third;
    if (polar) {
        // A negative chroma would point to the opposite hue, so it is raised to 0. Chroma 50 at
        // hue 90 gives a near 0 and b = 50.
        const double chroma = std::max(*second, 0.0);
        a = chroma * std::cos(*third * std::numbers::pi / 180);
        b = chroma * std::sin(*third * std::numbers::pi / 180);
    }
    const Triple rgb = ok ? oklabToSRGB(lightness, a, b) : labToSRGB(lightness, a, b);
    return RGBA{rgb[0], rgb[1], rgb[2], alpha(list, 3)};
}

// Hexadecimal digits after "#".
std::optional<RGBA> hexColor(QStringView digits)
{
    const qsizetype count = digits.size();
    // With the digits checked here, toUInt() cannot fail: eight of them just fill 32 bits.
    if ((count != 3 && count != 4 && count != 6 && count != 8)
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return isASCIIHexDigit(c.unicode()); }))
        return std::nullopt;
    const quint32 value = digits.toUInt(nullptr, 16);
    // Short forms have one digit per channel, long forms two.
    const int bits = count <= 4 ? 4 : 8;
    const double maximum = count <= 4 ? 15 : 255;
    const int channels = count <= 4 ? int(count) : int(count) / 2;
    // Channel 0 sits in the highest bits. For "f80", channel 1 is (0xf80 >> 4) & 15 = 8, and 8/15
    // equals the 0x88/255 of the long form.
    const auto channel = [&](int i) { return ((value >> ((channels - 1 - i) * bits)) & ((1u << bits) - 1)) / maximum; };
    return RGBA{channel(0), channel(1), channel(2), channels == 4 ? channel(3) : 1};
}

}  // namespace

std::optional<RGBA> RGBA::parse(QStringView text)
{
    // Most colours are written in lower case already; only others are copied.
    const QStringView trimmed = text.trimmed();
    // Owns the text that `lower` may view, so it has to live until the end of the function.
    QString lowered;
    QStringView lower = trimmed;
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.unicode() > 0x7F || (c >= u'A' && c <= u'Z'); })) {
        lowered = trimmed.toString().toLower();
        lower = lowered;
    }
    if (lower.startsWith(u'#'))
        return hexColor(lower.sliced(1));
    const qsizetype open = lower.indexOf(u'(');
    if (open >= 0 && lower.endsWith(u')')) {
        const QStringView name = trimmedBlanks(lower.first(open));
        // The text between the first "(" and the final ")": for "rgb(1 2 3)", of size 10 with
        // `open` at 3, these are 5 characters.
        const std::vector<QStringView> list = tokens(lower.sliced(open + 1, lower.size() - open - 2));
        if (name == u"rgb" || name == u"rgba")
            return rgbFunction(list);
        if (name == u"hsl" || name == u"hsla")
            return hslFunction(list);
        if (name == u"color")
            return colorFunction(list);
        if (name == u"lab" || name == u"lch" || name == u"oklab" || name == u"oklch")
            return labFunction(name, list);
        return std::nullopt;
    }
    if (lower == u"transparent")
        return RGBA{0, 0, 0, 0};
    const auto found = namedColors().constFind(lower.toString());
    if (found == namedColors().constEnd())
        return std::nullopt;
    // The table packs a colour with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
    return RGBA{((*found >> 16) & 0xFF) / 255.0, ((*found >> 8) & 0xFF) / 255.0, (*found & 0xFF) / 255.0, 1};
}

QColor RGBA::color(double opacity) const
{
    const float alpha = float(std::clamp(std::isfinite(a * opacity) ? a * opacity : 0.0, 0.0, 1.0));
    // One component outside 0 to 1 is enough for the extended form. NaN fails all these
    // comparisons, so with the others in range it reaches unit() and becomes 0.
    const bool extended = r < 0 || r > 1 || g < 0 || g > 1 || b < 0 || b > 1;
    if (extended)
        return QColor::fromRgbF(float(r), float(g), float(b), alpha);
    return QColor::fromRgbF(float(unit(r)), float(unit(g)), float(unit(b)), alpha);
}

}  // namespace verrin::svg
