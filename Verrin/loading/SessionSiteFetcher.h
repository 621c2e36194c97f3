#pragma once

// Site-file requests through a page session: its cache and User-Agent, with
// redirects followed only within the first request's origin. "GET" goes
// through the session; other methods (the mirror's "HEAD") through its own
// network access manager, since the session sends only "GET".

#include "Verrin/loading/PageSession.h"
#include "Verrin/loading/SiteFetcher.h"

#include <QNetworkAccessManager>

namespace verrin {

class SessionSiteFetcher : public SiteFetcher {
public:
    explicit SessionSiteFetcher(PageSession& session) : m_session(session), m_others(m_manager) {}
    QCoro::Task<SiteFetchResult> fetch(SiteFetchRequest request) override;

private:
    PageSession& m_session;
    QNetworkAccessManager m_manager;
    NetworkSiteFetcher m_others;
};

}  // namespace verrin
