#pragma once

// The history service as the program gives it to its windows: the site
// icons of loaded pages go to the site icon service, visits to the history
// service it wraps.

#include "Verrin/browser/BrowserServices.h"

namespace verrin {

class Favicons;

class SiteIconHistory final : public HistoryService {
public:
    SiteIconHistory(HistoryService& visits, Favicons& icons);

    void noteVisit(const LoadedPage& page, const QString& title, const MarkdownDocument& document, Visit visit) override;
    // The page's final address with the links the model kept; a web page
    // card shows the icon, so its icons are collected at once.
    void collectIcons(const LoadedPage& page, const IconLinks& links, bool isWebPage) override;

private:
    HistoryService& m_visits;
    Favicons& m_icons;
};

// The services of the program's windows: the standard ones with the
// program's bookmark store (which the address completer searches too) and
// its site icon service.
BrowserServices programServices();

}  // namespace verrin
