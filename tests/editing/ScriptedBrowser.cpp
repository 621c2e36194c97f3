/*
 * Sends one GET for each address it agrees to open and passes the Location header of the answer on
 * to `deliver`, which closes the loop between a sign-in and its callback.
 */
#include "tests/editing/ScriptedBrowser.h"

#include <QNetworkReply>

namespace verrin::test {

ScriptedBrowser::ScriptedBrowser(std::function<void(const URL&)> deliver, std::optional<QSslConfiguration> ssl)
    : deliver(std::move(deliver)), m_ssl(std::move(ssl))
{
}

bool ScriptedBrowser::open(const URL& address)
{
    // Recorded before the refusal check, so a refused address is listed too.
    opened.append(address);
    if (!opens)
        return false;
    QNetworkRequest request(toQUrl(address));
    // With a following policy the manager would act on the redirect itself instead of leaving its
    // Location header to be read here.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (m_ssl)
        request.setSslConfiguration(*m_ssl);
    QNetworkReply* reply = m_manager.get(request);
    // What happens to the answer is decided now, as a browser's tab is.
    QObject::connect(reply, &QNetworkReply::finished, reply,
        [reply, deliver = deliver, rewrite = rewrite, deliveries = deliveries] {
            reply->deleteLater();
            std::optional<URL> callback = URL::parse(QString::fromUtf8(reply->rawHeader("Location")));
            if (!callback || !deliver)
                return;
            if (rewrite)
                callback = rewrite(*callback);
            for (int count = 0; count < deliveries; ++count)
                deliver(*callback);
        });
    return true;
}

}  // namespace verrin::test
