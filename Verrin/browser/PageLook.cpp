#include "Verrin/browser/PageLook.h"

namespace verrin {

PageLook PageLook::current(const Settings& settings)
{
    PageLook look;
    const QJsonValue zoom = settings.value(u"textZoom"_qs);
    if (zoom.isDouble() && zoom.toDouble() > 0)
        look.zoom = zoom.toDouble();
    // FIXME: user themes come from the theme library once it exists; until
    // then only the built-in themes are found by name.
    const std::optional<Theme::ID> id = Theme::idNamed(settings.value(u"theme"_qs).toString());
    if (id)
        look.theme = Theme::builtIn().at(*id);
    return look;
}

}  // namespace verrin
