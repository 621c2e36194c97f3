#pragma once

// Colours that depend on the desktop's appearance: light or dark, with or
// without high contrast.

#include <QColor>

#include <array>

namespace verrin {

enum class Appearance { light, dark, highContrastLight, highContrastDark };

// A colour per appearance.
struct DynamicColor {
    QColor light;
    QColor dark;
    QColor highContrastLight;
    QColor highContrastDark;

    QColor resolved(Appearance appearance) const;
    friend bool operator==(const DynamicColor&, const DynamicColor&) = default;
};

// `dark` in the dark appearances and `light` in the others.
DynamicColor colorForAppearance(const QColor& dark, const QColor& light);

// `normal` in the usual appearances and `highContrast` in the high-contrast ones.
DynamicColor highContrastColor(const DynamicColor& normal, const DynamicColor& highContrast);

// Red, green, blue and alpha in sRGB of the colour in the dark or light
// appearance; (0, 0, 0, 1) for a colour that is not valid.
std::array<float, 4> rgbaComponents(const DynamicColor& color, bool dark);

// The appearance of the running GUI application, from its palette.
Appearance currentAppearance();

}  // namespace verrin
