/*
 * Derives the colours around the page without keeping any state: windowBar reads the theme's page
 * background, and the two palette functions return changed copies of the palette they are given.
 * barPalette builds on schemePalette, then lays the bar's colour over the background roles and
 * sets the text colours anew.
 */
#include "Verrin/app/window/WindowLook.h"

#include "Verrin/rendering/SystemAppearance.h"

namespace verrin {
namespace {

using Role = QPalette::ColorRole;

// The colours of a plain palette: the window, its text, fields and their text.
struct SchemeColors {
    QColor window;
    QColor text;
    QColor base;
    QColor secondaryText;
    QColor disabledText;
};

// Whatever is not dark gets the light colours.
SchemeColors schemeColors(ColorScheme scheme)
{
    if (scheme == ColorScheme::dark)
        return {QColor(0x2b, 0x2b, 0x2d), QColor(0xf2, 0xf2, 0xf2), QColor(0x1e, 0x1e, 0x20), QColor(0xa8, 0xa8, 0xad),
            QColor(0x74, 0x74, 0x78)};
    return {QColor(0xef, 0xef, 0xf1), QColor(0x1c, 0x1c, 0x1e), QColor(0xff, 0xff, 0xff), QColor(0x6e, 0x6e, 0x73),
        QColor(0xa0, 0xa0, 0xa4)};
}

// The order matters: setColor without a group writes the active, inactive and disabled colours
// together, so the disabled ones must be set afterwards or they would be overwritten.
void setTextColors(QPalette& palette, const SchemeColors& colors)
{
    for (const Role role : {Role::WindowText, Role::ButtonText, Role::Text, Role::BrightText})
        palette.setColor(role, colors.text);
    palette.setColor(Role::PlaceholderText, colors.secondaryText);
    for (const Role role : {Role::WindowText, Role::ButtonText, Role::Text})
        palette.setColor(QPalette::Disabled, role, colors.disabledText);
}

}  // namespace

std::optional<Theme::Bar> windowBar(const Theme& pageTheme)
{
    using Element = ThemeSheet::Element;
    const QString key = QStringLiteral("background");
    std::optional<ThemeSheet::Value> value = pageTheme.sheet.themeValue(Element::page, key);
    if (!value)
        value = Theme::defaultSheet().themeValue(Element::page, key);
    // The default sheet steps in only for a missing value. A theme whose background is set to
    // something other than a colour gets no bar.
    const auto* color = value ? std::get_if<ThemeSheet::Color>(&*value) : nullptr;
    if (!color)
        return std::nullopt;
    const ThemeSheet::RGBA& shown = pageTheme.effectiveScheme() == ColorScheme::dark ? color->dark : color->light;
    return Theme::Bar::contrasting(shown.red, shown.green, shown.blue);
}

QPalette schemePalette(const QPalette& system, ColorScheme scheme)
{
    if (SystemAppearance::schemeOf(system) == scheme)
        return system;
    const SchemeColors colors = schemeColors(scheme);
    // Starting from a copy keeps the roles not set below, such as the highlight and link colours,
    // as the system has them.
    QPalette palette = system;
    for (const Role role : {Role::Window, Role::Button})
        palette.setColor(role, colors.window);
    palette.setColor(Role::Base, colors.base);
    palette.setColor(Role::AlternateBase, colors.window);
    palette.setColor(Role::ToolTipBase, colors.base);
    palette.setColor(Role::ToolTipText, colors.text);
    // The bevel shades follow from the window colour. darker(160) divides the brightness by 1.6,
    // so the light window's 241 becomes about 150.
    palette.setColor(Role::Light, colors.window.lighter(130));
    palette.setColor(Role::Midlight, colors.window.lighter(115));
    palette.setColor(Role::Mid, colors.window.darker(130));
    palette.setColor(Role::Dark, colors.window.darker(160));
    setTextColors(palette, colors);
    return palette;
}

QPalette barPalette(const QPalette& window, const PageBarBackground& background)
{
    const std::optional<ColorScheme> scheme = background.colorScheme();
    if (!scheme)
        return window;
    // Gives back the window's palette unchanged when that already has the bar's scheme.
    QPalette palette = schemePalette(window, *scheme);
    const QColor color = background.color(window);
    for (const Role role : {Role::Window, Role::Button})
        palette.setColor(role, color);
    // The bar's own content follows the bar, whatever the window's scheme.
    setTextColors(palette, schemeColors(*scheme));
    return palette;
}

}  // namespace verrin
