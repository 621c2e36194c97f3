/*
 * Answers the yes-or-no questions that the commands ask about a window's state and the shared
 * settings.
 */
#include "Verrin/app/commands/BrowserState.h"

namespace verrin {

bool isAboutHomeAddress(const URL& url)
{
    // Only the scheme ignores letter case: "ABOUT:home" matches, "about:Home" and "about:home?x"
    // do not.
    return url.scheme && url.scheme->compare(QLatin1String("about"), Qt::CaseInsensitive) == 0 && !url.host
        && url.path == QLatin1String("home") && !url.query && !url.fragment;
}

bool BrowserState::isAboutHome() const
{
    return isAboutHomeAddress(url);
}

bool BrowserState::showsOwnPage() const
{
    return page && !page->webPageTitle;
}

bool isGranted(const BrowserState::Access& access)
{
    return access.kind == BrowserState::Access::Kind::granted;
}

bool AppState::favoritesBarShown() const
{
    if (favoritesBar == QLatin1String("shown"))
        return true;
    if (favoritesBar == QLatin1String("hidden"))
        return false;
    return hasFavorites;
}

}  // namespace verrin
