#pragma once

// Site-file requests through a page session: its cache and User-Agent, with
// redirects followed only within the first request's origin (SameSiteRedirects).

#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/loading/sitesettings/SiteFetcher.h"

namespace verrin {

class SessionSiteFetcher : public SiteFetcher {
public:
    explicit SessionSiteFetcher(PageSession& session) : m_session(session) {}
    QCoro::Task<SiteFetchResult> fetch(SiteFetchRequest request) override;
    bool hasCachedSuccess(const URL& url) const override;

private:
    PageSession& m_session;
};

}  // namespace verrin
