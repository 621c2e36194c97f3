/*
 * Chooses the logo's delay from the model's state, testing the first page before the reload case
 * because a window with document ID 0 gets the short delay regardless of address.
 */
#include "Verrin/browser/LoadingLogoDelay.h"

#include "Verrin/browser/BrowserModel.h"

namespace verrin {

std::optional<std::chrono::milliseconds> loadingLogoDelay(const BrowserModel& model)
{
    if (model.phase().kind != BrowserModel::Phase::Kind::loading)
        return std::nullopt;
    if (model.documentID() == 0)
        return firstPageLogoDelay;
    const std::optional<LoadedPage>& page = model.page();
    // Both addresses are compared, since the one asked for and the one the page ended up with can
    // differ.
    if (page && (model.url() == page->url || model.url() == page->requestedURL))
        return std::nullopt;
    return nextPageLogoDelay;
}

}  // namespace verrin
