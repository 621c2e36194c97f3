/*
 * Plays both sides of an OAuth sign-in on one loopback server, where the state each step leaves
 * behind decides what the next accepts. Authorizing stores a grant under a new code, exchanging
 * that code checks the grant and issues tokens, and the private page looks the access token up
 * among those issued. Handlers read the public members on each request, so a test's change takes
 * effect without new routes. Each answer passes through the overrides last.
 */
#include "tests/support/OAuthServer.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QUrl>

namespace verrin::test {

// Splits before decoding, so an encoded "&" or "=" stays inside its value, and replaces "+" before
// percent-decoding, so an encoded plus survives: "a+b%2Bc" gives "a b+c". A pair without "=" is
// kept as a name with an empty value.
QHash<QString, QString> decodeForm(const QByteArray& form)
{
    QHash<QString, QString> fields;
    for (QByteArray pair : form.split('&')) {
        pair.replace('+', ' ');
        const qsizetype equals = pair.indexOf('=');
        const QString name = QUrl::fromPercentEncoding(equals < 0 ? pair : pair.first(equals));
        const QString value = equals < 0 ? QString() : QUrl::fromPercentEncoding(pair.sliced(equals + 1));
        if (!fields.contains(name))
            fields.insert(name, value);
    }
    return fields;
}

Answer jsonAnswer(const QJsonObject& object, int status)
{
    Answer answer = textAnswer(QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
    answer.status = status;
    return answer;
}

OAuthServer::OAuthServer()
{
    start(std::make_unique<LoopbackServer>());
}

OAuthServer::OAuthServer(const TestCertificate& certificate)
{
    start(std::make_unique<LoopbackServer>(QList<Route>{}, certificate));
}

void OAuthServer::start(std::unique_ptr<LoopbackServer> server)
{
    m_server = std::move(server);
    // The origin contains the port, so the server must already be listening and stored in
    // m_server.
    const QString site = origin();
    resourceMetadata = {
        {u"resource"_qs, site},
        {u"authorization_servers"_qs, QJsonArray{site}},
    };
    serverMetadata = {
        {u"issuer"_qs, site},
        {u"authorization_endpoint"_qs, site + u"/authorize"_qs},
        {u"token_endpoint"_qs, site + u"/token"_qs},
        {u"registration_endpoint"_qs, site + u"/register"_qs},
    };
    m_server->setRoutes(routes());
}

QString OAuthServer::origin() const
{
    return (m_server->isSecure() ? u"https://127.0.0.1:"_qs : u"http://127.0.0.1:"_qs)
        + QString::number(m_server->port());
}

Answer OAuthServer::overridden(const QByteArray& path, Answer answer) const
{
    return overrides.value(path, std::move(answer));
}

QList<Route> OAuthServer::routes()
{
    QList<Route> table;
    const auto add = [&](QByteArray method, QByteArray path, std::function<Answer(const HttpRequest&)> respond) {
        Route route;
        route.method = std::move(method);
        route.path = path;
        route.respond = [this, path, respond = std::move(respond)](const HttpRequest& request) {
            return overridden(path, respond(request));
        };
        table.append(route);
    };
    add("GET", "/.well-known/oauth-protected-resource", [this](const HttpRequest&) {
        return jsonAnswer(resourceMetadata);
    });
    add("GET", "/.well-known/oauth-authorization-server", [this](const HttpRequest&) {
        return jsonAnswer(serverMetadata);
    });
    add("POST", "/register", [this](const HttpRequest& request) {
        // Refused registrations count too, so after one refusal the first accepted client is
        // "client-2".
        ++registrations;
        const QJsonObject asked = QJsonDocument::fromJson(request.body).object();
        // Only clients without a secret are accepted. A missing member or a body that is not a
        // JSON object reads as an empty string here and is refused as well.
        if (asked.value(u"token_endpoint_auth_method"_qs).toString() != u"none")
            return jsonAnswer({{u"error"_qs, u"invalid_client_metadata"_qs}}, 400);
        return jsonAnswer({{u"client_id"_qs, u"client-"_qs + QString::number(registrations)}}, 201);
    });
    add("GET", "/authorize", [this](const HttpRequest& request) { return authorize(request); });
    add("POST", "/token", [this](const HttpRequest& request) { return token(request); });
    add("GET", "/private.md", [this](const HttpRequest& request) { return page(request); });
    add("PUT", "/private.md", [this](const HttpRequest& request) {
        // The GET handler does the token check, so both methods accept the same tokens, and a
        // refused PUT leaves `published` as it was.
        Answer answer = page(request);
        if (answer.status != 200)
            return answer;
        published = request.body;
        Answer written;
        written.status = 204;
        written.headers = {{"ETag", "\"written\""}};
        return written;
    });
    return table;
}

Answer OAuthServer::authorize(const HttpRequest& request)
{
    const QHash<QString, QString> query = decodeForm(request.query());
    if (query.value(u"response_type"_qs) != u"code" || query.value(u"code_challenge_method"_qs) != u"S256"
        || query.value(u"code_challenge"_qs).isEmpty())
        return textAnswer("bad authorization request", "text/plain");
    // Codes and tokens draw on one serial, so a first sign-in yields "code-1", then "access-2" and
    // "refresh-2".
    const QString code = u"code-"_qs + QString::number(++m_serial);
    // Keeps what the token request must repeat exactly, and the challenge its verifier must hash
    // to.
    m_codes.insert(code, {query.value(u"code_challenge"_qs), query.value(u"client_id"_qs),
                             query.value(u"redirect_uri"_qs), query.value(u"resource"_qs)});
    // The state and issuer are encoded again because decodeForm decoded the query; a raw "&" in
    // the state would otherwise end it early.
    const QString location = query.value(u"redirect_uri"_qs) + u"?code="_qs + code + u"&state="_qs
        + QString::fromLatin1(QUrl::toPercentEncoding(query.value(u"state"_qs)))
        + (answerIssuer ? u"&iss="_qs + QString::fromLatin1(QUrl::toPercentEncoding(*answerIssuer)) : QString());
    return redirectTo(location.toUtf8());
}

Answer OAuthServer::token(const HttpRequest& request)
{
    const QHash<QString, QString> form = decodeForm(request.body);
    lastTokenForm = form;
    Answer answer;
    const QString grant = form.value(u"grant_type"_qs);
    if (grant == u"authorization_code") {
        ++codeExchanges;
        // Taking the code out makes it single-use, even when the exchange then fails. An unknown
        // or spent code gives a default Grant, whose empty challenge is refused below.
        const Grant issued = m_codes.take(form.value(u"code"_qs));
        // S256 compares the unpadded base64url form of the hash: 32 bytes become 43 characters,
        // without the trailing "=".
        const QString verifierHash = QString::fromLatin1(
            QCryptographicHash::hash(form.value(u"code_verifier"_qs).toUtf8(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        // A field absent from both requests compares equal, so a client may leave out `resource`
        // if it does so both times.
        const bool valid = !issued.challenge.isEmpty() && verifierHash == issued.challenge
            && form.value(u"client_id"_qs) == issued.clientID && form.value(u"redirect_uri"_qs) == issued.redirectURI
            && form.value(u"resource"_qs) == issued.resource;
        answer = valid ? issueTokens() : jsonAnswer({{u"error"_qs, u"invalid_grant"_qs}}, 400);
    } else if (grant == u"refresh_token") {
        ++refreshes;
        // Removing the token both tests and spends it: each refresh token works once, and its
        // success issues a new pair. Earlier access tokens stay valid.
        const bool valid = refreshTokens.remove(form.value(u"refresh_token"_qs));
        answer = valid ? issueTokens() : jsonAnswer({{u"error"_qs, u"invalid_grant"_qs}}, 400);
    } else {
        answer = jsonAnswer({{u"error"_qs, u"unsupported_grant_type"_qs}}, 400);
    }
    // The gate holds back only the sending, for errors too. Counters, lastTokenForm and new tokens
    // are already in place while the client waits.
    answer.gate = tokenGate;
    return answer;
}

Answer OAuthServer::issueTokens()
{
    const QString serial = QString::number(++m_serial);
    const QString access = u"access-"_qs + serial;
    const QString refresh = u"refresh-"_qs + serial;
    accessTokens.insert(access);
    refreshTokens.insert(refresh);
    QJsonObject body{
        {u"access_token"_qs, access},
        {u"token_type"_qs, u"Bearer"_qs},
        {u"refresh_token"_qs, refresh},
        {u"username"_qs, username},
    };
    // This only tells the client a lifetime. The server keeps no clock, so an access token works
    // until it leaves accessTokens.
    if (expiresIn)
        body.insert(u"expires_in"_qs, *expiresIn);
    return jsonAnswer(body);
}

Answer OAuthServer::page(const HttpRequest& request) const
{
    const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
    // The scheme must match "Bearer " exactly, 7 bytes with its space; anything else leaves the
    // token empty and gets the 401.
    const QString token = QString::fromUtf8(authorization.startsWith("Bearer ") ? authorization.sliced(7) : QByteArray());
    if (!token.isEmpty() && accessTokens.contains(token)) {
        Answer answer = textAnswer(privateText);
        answer.headers.append(std::pair<QByteArray, QByteArray>("Allow", "GET, PUT"));
        return answer;
    }
    Answer refused = textAnswer("# Sign in\n\nThis page is private.\n");
    refused.status = 401;
    // Points a client without a valid token at the metadata from which it can discover the
    // authorization server.
    refused.headers.append(std::pair<QByteArray, QByteArray>("WWW-Authenticate",
        "Bearer resource_metadata=\"" + address(u"/.well-known/oauth-protected-resource"_qs).toUtf8() + "\""));
    return refused;
}

}  // namespace verrin::test
