/*
 * Answers from the optional page bar: its colour, made opaque, and its dark flag, or the system's
 * window colour and no scheme without one.
 */
#include "Verrin/rendering/PageBarBackground.h"

namespace verrin {

QColor PageBarBackground::color(const QPalette& system) const
{
    if (!bar)
        return system.color(QPalette::Window);
    return QColor::fromRgbF(float(bar->color.red), float(bar->color.green), float(bar->color.blue), 1);
}

std::optional<ColorScheme> PageBarBackground::colorScheme() const
{
    if (!bar)
        return std::nullopt;
    return bar->dark ? ColorScheme::dark : ColorScheme::light;
}

}  // namespace verrin
