#pragma once

// The computed style of one element: every property the drawing reads,
// parsed into typed fields. Styles are not stored with a picture: they are
// cascaded from the parent's style while the tree is walked.

#include "svg/Budget.h"
#include "svg/Element.h"
#include "svg/Length.h"
#include "svg/Paint.h"
#include "svg/RGBA.h"
#include "svg/StyleSheet.h"

#include <QMap>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace verrin::svg {

struct Style {
    enum class PaintStep { fill, stroke, markers };
    enum class Baseline { automatic, middle, hanging };
    enum class TextAnchor { start, middle, end };
    enum class BlendMode {
        multiply, screen, overlay, darken, lighten, colorDodge, colorBurn, hardLight, softLight,
        difference, exclusion, hue, saturation, color, luminosity, plusLighter,
    };

    // Inherited: each starts from the parent's value.
    Paint fill = Paint::color({0, 0, 0, 1});
    double fillOpacity = 1;
    Qt::FillRule fillRule = Qt::WindingFill;
    Paint stroke = Paint::none();
    Length strokeWidth = Length::user(1);
    double strokeOpacity = 1;
    Qt::PenCapStyle lineCap = Qt::FlatCap;
    Qt::PenJoinStyle lineJoin = Qt::MiterJoin;
    double miterLimit = 4;
    std::vector<Length> dashes;  // empty: no dashing
    Length dashOffset;
    RGBA color{0, 0, 0, 1};
    QString fontFamily = QStringLiteral("serif");
    double fontSize = 16;  // user units
    bool bold = false;
    bool italic = false;
    TextAnchor textAnchor = TextAnchor::start;
    Baseline baseline = Baseline::automatic;
    double letterSpacing = 0;
    double wordSpacing = 0;
    bool visible = true;
    Qt::FillRule clipRule = Qt::WindingFill;
    bool rightToLeft = false;
    bool vertical = false;
    std::optional<bool> upright;
    bool underline = false;
    bool overline = false;
    bool lineThrough = false;
    std::optional<QString> markerStart;
    std::optional<QString> markerMid;
    std::optional<QString> markerEnd;
    std::array<PaintStep, 3> paintOrder{PaintStep::fill, PaintStep::stroke, PaintStep::markers};
    bool filtersInLinearRGB = true;
    QMap<QString, QString> custom;  // custom properties, "--" names to values

    // Reset: each starts from its initial value.
    double opacity = 1;
    bool displayed = true;
    std::optional<QString> clipPath;   // an element id
    std::optional<QString> clipShape;  // a CSS basic shape
    std::optional<QString> mask;
    RGBA stopColor{0, 0, 0, 1};
    double stopOpacity = 1;
    QString unicodeBidi = QStringLiteral("normal");
    std::optional<QString> baselineShift;
    std::optional<QString> filter;           // an element id
    std::optional<QString> filterFunctions;  // a CSS filter function list
    std::optional<QString> cssTransform;
    std::optional<QString> transformOrigin;
    std::optional<QString> transformBox;
    RGBA floodColor{0, 0, 0, 1};
    double floodOpacity = 1;
    RGBA lightingColor{1, 1, 1, 1};
    std::optional<BlendMode> blendMode;  // none: normal
    bool isolated = false;
    bool overflowVisible = false;
    bool nonScalingStroke = false;
    bool maskByAlpha = false;
    QMap<QString, QString> geometry;  // x, y, width, height, cx, cy, r, rx, ry and d set by CSS

    // The presentation attributes, in the order they are applied.
    static const std::vector<QString>& presentationAttributes();

    // The style of `element`: its parent's inherited fields, then its
    // presentation attributes, the sheet's matching rules, its "style"
    // attribute, its animated values and the !important declarations, in
    // that order of precedence, with custom properties substituted. Charged
    // to `budget`; past it the element keeps only what it inherits.
    static Style cascade(const Element& element, const Style& parent, const StyleSheet& sheet,
                         std::span<const Element> ancestors, Budget& budget);

    // Reads one declaration into the style; what it cannot read it ignores.
    void apply(QStringView property, QStringView value, const Style& parent);

    // The style's inherited fields with the reset ones at their initial values.
    Style inheritedOnly() const;

    bool operator==(const Style& other) const = default;
};

// Custom properties held per element; further new names are ignored.
constexpr qsizetype maxCustomProperties = 512;
// Longer custom property values (UTF-8 bytes) are ignored, and a substitution
// may not produce more.
constexpr qsizetype maxCustomValueBytes = 4096;
// var() references resolved for one declaration.
constexpr int maxVariableReferences = 256;
// var() substitutions nest at most this deep (a property referring to
// itself fails here).
constexpr int maxVariableDepth = 16;

// The opacity of a number or a percentage, clamped to 0 to 1.
std::optional<double> parseOpacity(QStringView text);
// A font size keyword, length or percentage of the parent's size.
std::optional<double> parseFontSize(QStringView text, double parentSize);

}  // namespace verrin::svg
