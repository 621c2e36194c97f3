#pragma once

// A self-signed certificate and its key, made when the test creates it, for
// the HTTPS loopback server. It names "localhost", 127.0.0.1 and the test host
// names given, so that a client reaching the server through LoopbackProxy
// under one of those names finds the name it expects.
//
// A client trusts it by using trustingConfiguration() (on a QNetworkRequest or
// as a QSslConfiguration's CA list); nothing else trusts it.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStringList>

namespace verrin::test {

class TestCertificate {
public:
    static QStringList defaultHostNames() { return {u"a.test"_qs, u"b.test"_qs, u"c.test"_qs}; }

    // Runs the openssl program; throws std::runtime_error when it fails.
    explicit TestCertificate(const QStringList& hostNames = defaultHostNames());

    const QSslCertificate& certificate() const { return m_certificate; }
    const QSslKey& key() const { return m_key; }
    // What a server presents: this certificate and key; no client certificate asked.
    QSslConfiguration serverConfiguration() const;
    // The default client configuration with this certificate as its only CA.
    QSslConfiguration trustingConfiguration() const;

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

}  // namespace verrin::test
