/*
 * Finds the column's unzoomed width in the theme's sheets; PageImage.cpp scales it by the zoom
 * before PageLayout asks for insets.
 */
#include "Verrin/rendering/PageColumn.h"

#include <algorithm>
#include <cmath>

namespace verrin {

double PageColumn::width(const Theme& theme)
{
    const QString key = QStringLiteral("max-width");
    auto value = theme.sheet.themeValue(ThemeSheet::Element::page, key);
    if (!value)
        value = Theme::defaultSheet().themeValue(ThemeSheet::Element::page, key);
    const auto* number = value ? std::get_if<ThemeSheet::Number>(&*value) : nullptr;
    return number ? number->value : defaultWidth;
}

double PageColumn::sideInset(double viewWidth, double columnWidth)
{
    // A 1000 wide view with a 760 column gives 120; an 800 wide one gives 20, raised to 36.
    return std::max(minimumSideInset, std::round((viewWidth - columnWidth) * 0.5));
}

}  // namespace verrin
