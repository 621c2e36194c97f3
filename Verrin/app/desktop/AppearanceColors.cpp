/*
 * Picks one of four colours by appearance and tells the application's appearance from its window
 * colour. The two builder functions fill the struct by position, so they depend on the order of
 * its fields.
 */
#include "Verrin/app/desktop/AppearanceColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace verrin {

QColor DynamicColor::resolved(Appearance appearance) const
{
    switch (appearance) {
    case Appearance::light:
        return light;
    case Appearance::dark:
        return dark;
    case Appearance::highContrastLight:
        return highContrastLight;
    case Appearance::highContrastDark:
        return highContrastDark;
    }
    return light;
}

DynamicColor colorForAppearance(const QColor& dark, const QColor& light)
{
    return {light, dark, light, dark};
}

DynamicColor highContrastColor(const DynamicColor& normal, const DynamicColor& highContrast)
{
    return {normal.light, normal.dark, highContrast.highContrastLight, highContrast.highContrastDark};
}

std::array<float, 4> rgbaComponents(const DynamicColor& color, bool dark)
{
    const QColor resolved = color.resolved(dark ? Appearance::dark : Appearance::light);
    if (!resolved.isValid())
        return {0, 0, 0, 1};
    // A colour may be held in another model such as HSV, so it is converted before its parts are
    // read.
    const QColor rgb = resolved.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

Appearance currentAppearance()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so 127 counts as dark and 128 as light; high contrast is not
    // told apart here.
    return window.lightness() < 128 ? Appearance::dark : Appearance::light;
}

}  // namespace verrin
