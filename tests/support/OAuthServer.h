#pragma once

// A loopback OAuth site for tests of sign-in: one server that is its own
// protected resource and authorization server.
//
//   GET  /.well-known/oauth-protected-resource    the resource's metadata
//   GET  /.well-known/oauth-authorization-server  the server's metadata
//   POST /register                                 dynamic client registration
//   GET  /authorize                                answers at once with a
//        redirect to the redirect_uri, carrying a code, the state and
//        `answerIssuer` when set
//   POST /token                                    the authorization_code grant,
//        with PKCE (S256) checked, and the refresh_token grant
//   GET  /private.md                               a Markdown page: 200 with a
//        valid access token, else 401 naming the resource metadata
//   PUT  /private.md                               with a valid access token,
//        keeps the body as `published` and answers 204; else 401
//
// Tests change the documents and answers through the public members before
// the requests they affect. Given a TestCertificate it speaks HTTPS.

#include "tests/support/LoopbackServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace verrin::test {

class OAuthServer {
public:
    // The Markdown that /private.md answers to a signed-in request.
    static constexpr char privateText[] = "# Members only\n\nSigned in.\n";

    OAuthServer();
    explicit OAuthServer(const TestCertificate& certificate);

    LoopbackServer& server() { return *m_server; }
    // "http://127.0.0.1:PORT" (or https): the origin key of the site.
    QString origin() const;
    QString address(const QString& path) const { return origin() + path; }

    // The documents served; they start as a consistent site and tests bend them.
    QJsonObject resourceMetadata;
    QJsonObject serverMetadata;
    // When set, answers the path in place of the route's own answer.
    QHash<QByteArray, Answer> overrides;
    // When set, the token endpoint answers only once it is open, so that a
    // test can act while a token is on its way, however slow the machine.
    std::shared_ptr<AnswerGate> tokenGate;
    // Access tokens live this long; none gives answers without "expires_in".
    std::optional<int> expiresIn = 3600;
    // The name given with tokens.
    QString username = u"ada"_qs;
    // The "iss" that authorization answers carry (RFC 9207); none sends none.
    std::optional<QString> answerIssuer;

    // Tokens and codes it issued and still honours.
    QSet<QString> accessTokens;
    QSet<QString> refreshTokens;
    // How many times each grant was asked for.
    int codeExchanges = 0;
    int refreshes = 0;
    int registrations = 0;
    // The last body written to /private.md.
    std::optional<QByteArray> published;
    // What the last token request's form held, decoded.
    QHash<QString, QString> lastTokenForm;

    // Forgets every access token, as a server does when it revokes them.
    void revokeAccessTokens() { accessTokens.clear(); }

private:
    struct Grant {
        QString challenge;
        QString clientID;
        QString redirectURI;
        QString resource;
    };

    void start(std::unique_ptr<LoopbackServer> server);
    QList<Route> routes();
    Answer authorize(const HttpRequest& request);
    Answer token(const HttpRequest& request);
    Answer issueTokens();
    Answer page(const HttpRequest& request) const;
    Answer overridden(const QByteArray& path, Answer answer) const;

    std::unique_ptr<LoopbackServer> m_server;
    QHash<QString, Grant> m_codes;
    int m_serial = 0;
};

// The fields of a form body or query, percent-decoded ("+" as a space);
// the first of each name.
QHash<QString, QString> decodeForm(const QByteArray& form);

// A JSON object as an answer.
Answer jsonAnswer(const QJsonObject& object, int status = 200);

}  // namespace verrin::test
