#pragma once

// The look of a page: a theme sheet with the colours, flags and colour scheme
// derived from it once, and the lookups that turn its settings into fonts,
// colours, borders and spacing. A setting the page's sheet leaves unset is
// read from the default sheet (the built-in "Standard" page), so a theme only
// states what it changes. Immutable; safe to read from any thread.

#include "base/URL.h"
#include "markdown/ThemeSheet.h"

#include <QColor>
#include <QFont>

#include <array>
#include <functional>
#include <map>
#include <optional>

namespace verrin {

enum class ColorScheme { light, dark };

// A colour for the light and the dark appearance; equal parts make a plain
// colour.
struct ThemeColor {
    QColor light;
    QColor dark;

    ThemeColor() = default;
    ThemeColor(const QColor& plain) : light(plain), dark(plain) {}
    ThemeColor(const QColor& light, const QColor& dark) : light(light), dark(dark) {}

    bool isDynamic() const { return light != dark; }
    QColor resolved(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
    // Both parts with their opacity multiplied by `factor`.
    ThemeColor withAlphaFactor(double factor) const;
    bool operator==(const ThemeColor&) const = default;
};

// Page lengths are logical pixels at zoom 1; fonts take their size in those
// units too, converted to Qt's points at the 96 dpi that page layout uses.
constexpr double fontPointsPerPagePixel = 72.0 / 96.0;

struct Theme {
    using Element = ThemeSheet::Element;
    using Value = ThemeSheet::Value;

    enum class ID { standard, paper, phosphor, amber };
    static const std::array<ID, 4>& allIDs();
    // The ID whose raw value is exactly `rawValue`.
    static std::optional<ID> idNamed(QStringView rawValue);
    static QString rawValue(ID id);
    static QString displayName(ID id);
    // The Qt resource of the built-in page (":/themes/Paper.md").
    static QString resourcePath(ID id);
    static URL fileURL(ID id);

    // The colour of the window bars over a page, made to contrast 7:1 with
    // black or white bar content.
    struct Bar {
        ThemeSheet::RGBA color;  // alpha is 1
        bool dark = false;       // the bar's content is drawn in the dark scheme
        static Bar contrasting(double red, double green, double blue);
        bool operator==(const Bar&) const = default;
    };

    struct BorderStyle {
        ThemeColor color;
        double width = 0;
    };

    QString id;
    ThemeSheet sheet;
    ThemeColor text;
    ThemeColor secondary;
    ThemeColor tertiary;
    ThemeColor link;
    ThemeColor accent;
    std::optional<ThemeColor> background;  // none: the view's own background
    ThemeColor separator;
    ThemeColor fill;  // always the text colour
    bool glow = false;
    bool scanlines = false;
    std::optional<ColorScheme> colorScheme;  // forced; none follows the system
    bool boldText = false;
    double textScale = 1.0;
    // The scheme that dynamic colours take in rendered text when the theme
    // forces none; the page view sets it from the system appearance.
    ColorScheme appearance = ColorScheme::light;

    Theme(QString id, ThemeSheet sheet);

    static const ThemeSheet& defaultSheet();
    static const Theme& standard();
    static const std::map<ID, Theme>& builtIn();
    // "about:themes/NAME", the name percent-encoded for a path.
    static std::optional<URL> pageURL(const QString& name);

    // The own sheet's value, else the default sheet's.
    std::optional<Value> setting(Element element, const QString& key) const;
    // A heading level's own setting, else the common headings setting, in
    // the own sheet and then the default sheet.
    std::optional<Value> headingSetting(long long level, const QString& key) const;
    bool isOn(Element element, const QString& key) const;
    std::optional<ThemeColor> backgroundColor(Element element, const std::optional<ThemeColor>& fallback) const;
    // The page's background: the theme's, else the desktop's text background.
    ThemeColor pageBackground() const;
    BorderStyle quoteBar() const;
    bool underlinesLinks() const;

    // A colour value with its opacity multiplied by `alphaFactor`; none for
    // any other value.
    static std::optional<ThemeColor> color(const Value& value, double alphaFactor = 1);
    static std::optional<ThemeColor> color(const std::optional<Value>& value, double alphaFactor = 1);
    // A border's colour and width, each defaulting; (fallback, 0) for a value
    // that is not a border.
    static BorderStyle border(const std::optional<Value>& value, const ThemeColor& fallback, double fallbackWidth);
    static std::optional<QFont::Weight> weight(const std::optional<Value>& value);
    // Qt::AlignLeft alone is the natural (leading) alignment.
    static Qt::Alignment alignment(const std::optional<Value>& value);

    // The weight one step heavier (two below medium) when bold text is on.
    QFont::Weight bolderWeight(QFont::Weight weight) const;
    // A font from `family` (or the page's "font-family"), through the cache.
    QFont font(const std::optional<QString>& family, bool italic, double size, QFont::Weight weight) const;
    QFont codeFont(Element element, double size, QFont::Weight weight) const;
    // The font of a heading level at `size`: the weight (semibold unless
    // set), family and slant the heading settings give.
    QFont headingFont(long long level, double size) const;
    QFont digitFont(double size, QFont::Weight weight) const;
    // The first family of a CSS-like list that gives a font; uncached.
    static QFont fontForFamilies(const QString& families, double size, QFont::Weight weight);
    // A font from the shared cache under `key`, made by `make` on a miss.
    static QFont cachedFont(const QString& key, const std::function<QFont()>& make);
    // The extra space between lines of body text at 16 px.
    double lineSpacing() const;

    // The scheme dynamic colours resolve to: the forced one, else `appearance`.
    ColorScheme effectiveScheme() const { return colorScheme.value_or(appearance); }
    QColor resolved(const ThemeColor& color) const { return color.resolved(effectiveScheme()); }

    bool operator==(const Theme& other) const;
};

// WCAG 2 relative luminance of sRGB components from 0 to 1.
double relativeLuminance(double red, double green, double blue);

// The resource page of "about:themes/NAME" for a built-in page name
// (the four themes and "Writing Themes"); none for any other address.
std::optional<URL> builtInThemeURL(const URL& address);

}  // namespace verrin
