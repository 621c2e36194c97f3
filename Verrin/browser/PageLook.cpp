/*
 * Builds a page's look from the settings as they stand at the call.
 */
#include "Verrin/browser/PageLook.h"

namespace verrin {

PageLook PageLook::current(const Settings& settings, const ThemeService& themes, const std::optional<URL>& page)
{
    PageLook look;
    // A zoom that is zero, negative or not a number leaves the default of 1.
    const QJsonValue zoom = settings.value(u"textZoom"_qs);
    if (zoom.isDouble() && zoom.toDouble() > 0)
        look.zoom = zoom.toDouble();
    const QJsonValue chosen = settings.value(u"theme"_qs);
    look.theme = themes.themeForPage(chosen.isString() ? chosen.toString() : u"standard"_qs, page);
    return look;
}

}  // namespace verrin
