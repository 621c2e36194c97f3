/*
 * Builds a palette of fixed colours and runs a drawing callback with it and a light copy of the
 * theme. The caller's theme stays unchanged; the copy ends with the call, so `draw` must not keep
 * references.
 */
#include "Verrin/rendering/LightAppearance.h"

namespace verrin {

QPalette lightPalette()
{
    QPalette palette(QColor(0xEF, 0xEF, 0xEF));
    for (const auto role : {QPalette::Window, QPalette::Base})
        palette.setColor(role, Qt::white);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Qt::black);
    // Secondary text: black at half strength.
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    return palette;
}

void drawInLightAppearance(const Theme& theme, const std::function<void(const Theme&, const QPalette&)>& draw)
{
    Theme light = theme;
    light.appearance = ColorScheme::light;
    draw(light, lightPalette());
}

}  // namespace verrin
