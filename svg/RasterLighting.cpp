// Diffuse and specular lighting of the surface an input's alpha makes, lit
// by a distant, point or spot light.

#include "svg/FilterCanvas.h"

#include "svg/Numbers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace verrin::svg {

namespace {

// The specular exponent of a lighting element lies within these.
constexpr double minSpecularExponent = 1;
constexpr double maxSpecularExponent = 128;
// Lengths of vectors are at least this before they divide.
constexpr double minVectorLength = 1e-9;

struct LightVector {
    double x = 0, y = 0, z = 0;
    double dot(const LightVector& o) const { return x * o.x + y * o.y + z * o.z; }
    double length() const { return std::sqrt(dot(*this)); }
};

// Whole exponents up to this are raised by squaring, not through pow().
constexpr double maxSquaredExponent = 1024;

double lightRadians(double degrees)
{
    return degrees * M_PI / 180;
}

// x to the power e; whole exponents (nearly all of them) by repeated
// squaring, a tenth of the cost of pow() per pixel.
double power(double x, double e)
{
    // NaN, fractions and very large exponents go to pow(); what remains is a whole number small
    // enough to convert to an integer.
    if (e != std::floor(e) || std::abs(e) > maxSquaredExponent)
        return std::pow(x, e);
    double result = 1, factor = x;
    // Each set bit of the exponent multiplies in the matching square: 5 is binary 101, so the
    // result takes x and then x to the fourth. An exponent of 0 leaves 1.
    for (auto n = qint64(std::abs(e)); n > 0; n >>= 1, factor *= factor)
        if (n & 1)
            result *= factor;
    return e < 0 ? 1 / result : result;
}

// The alpha of a raster over `width` × `height` pixels and a border of one
// pixel on every side, each read at the nearest pixel of the raster, so
// the surface normal reads its neighbours without bounds checks.
class AlphaPlane {
public:
    // `m_stride` is set before the body runs, and index() depends on it. The loops cover -1 to
    // `width` and -1 to `height` inclusive, which is exactly the border the size allows for.
    AlphaPlane(const Raster& raster, int width, int height) : m_stride(width + 2)
    {
        m_values.resize(size_t(m_stride) * size_t(height + 2));
        for (int y = -1; y <= height; ++y)
            for (int x = -1; x <= width; ++x)
                m_values[index(x, y)] = raster.pixelAt(x, y, true)[3];
    }
    double operator()(int x, int y) const { return double(m_values[index(x, y)]); }

private:
    // The shift by one puts (-1, -1) at 0; with a width of 4 the stride is 6 and pixel (0, 0) lies
    // at 7. Coordinates more than one pixel outside are not valid.
    size_t index(int x, int y) const { return size_t(y + 1) * size_t(m_stride) + size_t(x + 1); }
    int m_stride;
    std::vector<float> m_values;
};

// The fields of all three kinds are read for any light; `kind` decides which of them lighting()
// uses.
struct LightSource {
    enum class Kind { distant, point, spot };
    Kind kind = Kind::distant;
    LightVector position, pointsAt;
    double azimuth = 0, elevation = 0, spotExponent = 1;
    // The cosine of the half-angle of the spot's cone; empty means the cone has no limit.
    std::optional<double> coneCosine;

    // The first light child wins and later ones are ignored; without one the result is empty.
    static std::optional<LightSource> of(const Element& primitive)
    {
        for (const Element& child : primitive.children()) {
            const QString& name = child.name();
            if (name != u"feDistantLight" && name != u"fePointLight" && name != u"feSpotLight")
                continue;
            LightSource light;
            light.kind = name == u"feDistantLight" ? Kind::distant : name == u"fePointLight" ? Kind::point : Kind::spot;
            const auto n = [&](QStringView attribute) { return numberAttribute(child, attribute); };
            light.position = {n(u"x"), n(u"y"), n(u"z")};
            light.pointsAt = {n(u"pointsAtX"), n(u"pointsAtY"), n(u"pointsAtZ")};
            light.azimuth = n(u"azimuth");
            light.elevation = n(u"elevation");
            light.spotExponent = numberAttribute(child, u"specularExponent", 1);
            // An absent or unreadable angle leaves the cone unlimited. The sign is dropped, so -30
            // and 30 degrees both store about 0.866.
            if (const std::optional<QString> cone = child.attribute(u"limitingConeAngle"))
                if (const std::optional<double> angle = readDecimal(*cone))
                    light.coneCosine = std::cos(lightRadians(std::abs(*angle)));
            return light;
        }
        return std::nullopt;
    }
};

}  // namespace

std::optional<Raster> lighting(const Raster& input, const Element& primitive, const Style& style,
                               const FilterCanvas& canvas)
{
    if (!canvas.budget->charge(canvas.pixelCount() / 16 + 1))
        return canvas.transparent();
    const std::optional<LightSource> light = LightSource::of(primitive);
    std::optional<Raster> result = canvas.transparent();
    // Without a light the transparent raster is returned; if that could not be made, the empty
    // result is passed on.
    if (!light || !result)
        return result;
    const bool specular = primitive.name() == u"feSpecularLighting";
    const double surfaceScale = numberAttribute(primitive, u"surfaceScale", 1);
    const double constant = numberAttribute(primitive, specular ? u"specularConstant" : u"diffuseConstant", 1);
    const double exponent =
        std::clamp(numberAttribute(primitive, u"specularExponent", 1), minSpecularExponent, maxSpecularExponent);
    const FilterPixel color = canvas.floodPixel(style.lightingColor, 1);
    const bool boxUnits = canvas.primitiveUnitsBoundingBox && canvas.boundingBox;
    const double boxWidth = boxUnits ? canvas.boundingBox->width() : 1;
    const double boxHeight = boxUnits ? canvas.boundingBox->height() : 1;
    // A unit vector towards the light: azimuth turns it in the plane of the image, elevation lifts
    // it, and an elevation of 90 degrees gives (0, 0, 1). It is the same for all pixels and so is
    // computed once.
    const LightVector distant{std::cos(lightRadians(light->azimuth)) * std::cos(lightRadians(light->elevation)),
                              std::sin(lightRadians(light->azimuth)) * std::cos(lightRadians(light->elevation)),
                              std::sin(lightRadians(light->elevation))};
    // Points from the light to its target, the reverse of the pixel-to-light vector used below.
    const LightVector spotAxis{light->pointsAt.x - light->position.x, light->pointsAt.y - light->position.y,
                               light->pointsAt.z - light->position.z};
    const double axisLength = std::max(spotAxis.length(), minVectorLength);
    // Gathered once up front, because each normal reads the eight neighbours of its pixel and
    // adjacent pixels share most of them.
    const AlphaPlane alpha(input, result->width(), result->height());
    for (int y = 0; y < result->height(); ++y)
        for (int x = 0; x < result->width(); ++x) {
            // The slope of the alpha surface across x, weighted 1, 2, 1 over three rows. Alpha
            // rising by 0.1 per pixel to the right gives sums that differ by 0.8, so nx is -0.2
            // times the surface scale: the normal leans away from the rise.
            const double nx = -surfaceScale / 4
                * ((alpha(x + 1, y - 1) + 2 * alpha(x + 1, y) + alpha(x + 1, y + 1))
                   - (alpha(x - 1, y - 1) + 2 * alpha(x - 1, y) + alpha(x - 1, y + 1)));
            const double ny = -surfaceScale / 4
                * ((alpha(x - 1, y + 1) + 2 * alpha(x, y + 1) + alpha(x + 1, y + 1))
                   - (alpha(x - 1, y - 1) + 2 * alpha(x, y - 1) + alpha(x + 1, y - 1)));
            // The z component is 1 before scaling, so this length is at least 1 and needs no lower
            // bound.
            const double normalLength = std::sqrt(nx * nx + ny * ny + 1);
            const LightVector normal{nx / normalLength, ny / normalLength, 1 / normalLength};
            LightVector l = distant;
            if (light->kind != LightSource::Kind::distant) {
                // The pixel's centre, taken back from raster pixels to the coordinates in which
                // the light's position is given.
                const double px = (x + 0.5) / canvas.scaleX + canvas.region.x();
                const double py = (y + 0.5) / canvas.scaleY + canvas.region.y();
                l = {light->position.x - px / boxWidth, light->position.y - py / boxHeight,
                     light->position.z - surfaceScale * alpha(x, y)};
                // The lower bound matters when the light lies on the surface point itself, where
                // the vector has no length.
                const double length = std::max(l.length(), minVectorLength);
                l = {l.x / length, l.y / length, l.z / length};
            }
            double strength = 1;
            if (light->kind == LightSource::Kind::spot) {
                // The cosine of the angle between the spot's axis and the ray from the light to
                // this pixel, 1 on the axis itself. The sign flips because `l` points towards the
                // light.
                const double c = -l.dot(spotAxis) / axisLength;
                // A cosine below the cone's means a wider angle, hence darkness: for a 30 degree
                // cone 0.8 is outside, while 0.9 with an exponent of 2 gives 0.81. Raising c to at
                // least 0 keeps a fractional exponent from producing NaN behind the light.
                strength = light->coneCosine && c < *light->coneCosine ? 0 : power(std::max(c, 0.0), light->spotExponent);
            }
            double k;
            if (specular) {
                // The halfway vector between the light and a viewer looking straight down, (0, 0,
                // 1). It vanishes when the light is directly below, which the bound on its length
                // covers.
                const LightVector h{l.x, l.y, l.z + 1};
                const double hLength = std::max(h.length(), minVectorLength);
                k = constant * power(std::max(normal.dot(h) / hLength, 0.0), exponent);
            } else {
                // Surfaces turned away from the light have a negative product and are black rather
                // than negative.
                k = constant * std::max(normal.dot(l), 0.0);
            }
            float* out = result->pixel(x, y);
            for (int c = 0; c < 3; ++c)
                out[c] = clampUnit(float(color[size_t(c)] * strength * k));
            // A highlight takes its strongest channel as alpha, which keeps the pixel validly
            // premultiplied and transparent where no light is reflected. Diffuse light is opaque
            // everywhere, black included.
            out[3] = specular ? std::max({out[0], out[1], out[2]}) : 1.0f;
        }
    return result;
}

}  // namespace verrin::svg
