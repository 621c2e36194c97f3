#pragma once

// The program's site service: the settings files of a site's folders and
// its tables of contents, read through the page session and kept for all
// windows.

#include "Verrin/browser/BrowserServices.h"
#include "Verrin/loading/sitesettings/SiteSettings.h"
#include "Verrin/site/SiteTOCs.h"

namespace verrin {

class SiteFiles final : public SiteService {
public:
    SiteFiles(SiteTOCs& tocs, SiteSettings& settings) : m_tocs(tocs), m_settings(settings) {}

    void prefetchSettings(const QList<URL>& folders) override;
    std::optional<TOCPlace> cachedTOCPlace(const QList<URL>& addresses) override;
    QCoro::Task<std::optional<TOCPlace>> readTOCs(QList<URL> addresses) override;
    QList<URL> tocLookup(const URL& address) override;
    QCoro::Task<std::optional<URL>> markdownMirror(URL link, QList<URL> scopes) override;
    QCoro::Task<std::optional<URL>> updateSocketURL(QList<URL> roots) override;
    SiteSettings* siteSettings() override { return &m_settings; }

private:
    SiteTOCs& m_tocs;
    SiteSettings& m_settings;
};

}  // namespace verrin
