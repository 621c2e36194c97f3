/*
 * Makes a fresh EC key and self-signed certificate by running the openssl program, then loads both
 * into Qt's SSL types. The constructor either leaves both members loaded or throws, so the two
 * configuration methods use them without checking again. Both start from Qt's default
 * configuration: the server's presents the pair, the client's gets the certificate as its CA.
 */
#include "tests/support/TestCertificate.h"

#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace verrin::test {

namespace {

// Making an EC key and a certificate takes milliseconds; this is for a
// machine under heavy load, as long as a wait for an event.
constexpr int opensslTimeoutMilliseconds = int(taskTimeout.count());

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read " + path.toStdString());
    return file.readAll();
}

QString subjectAltNames(const QStringList& hostNames)
{
    QStringList names = {u"DNS:localhost"_qs, u"IP:127.0.0.1"_qs};
    for (const QString& name : hostNames)
        names.append(u"DNS:"_qs + name);
    return names.join(u',');
}

}  // namespace

TestCertificate::TestCertificate(const QStringList& hostNames)
{
    // The PEM files are needed only until the members are read from them; the folder goes when the
    // constructor ends, also by an exception.
    const TempFolder folder;
    const QString keyPath = folder.file(u"key.pem"_qs);
    const QString certificatePath = folder.file(u"certificate.pem"_qs);
    QProcess openssl;
    openssl.start(u"openssl"_qs,
        {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs, u"ec_paramgen_curve:prime256v1"_qs,
            u"-noenc"_qs, u"-days"_qs, u"2"_qs, u"-subj"_qs, u"/CN=Verrin test server"_qs, u"-addext"_qs,
            u"subjectAltName="_qs + subjectAltNames(hostNames), u"-keyout"_qs, keyPath, u"-out"_qs,
            certificatePath});
    // waitForFinished is false when the program could not start as well as when time ran out; the
    // other two conditions catch a crash and an error exit.
    if (!openssl.waitForFinished(opensslTimeoutMilliseconds) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        throw std::runtime_error("openssl could not make the test certificate: "
            + openssl.errorString().toStdString() + ' ' + openssl.readAllStandardError().toStdString());
    }
    m_certificate = QSslCertificate(readFile(certificatePath), QSsl::Pem);
    m_key = QSslKey(readFile(keyPath), QSsl::Ec, QSsl::Pem);
    // Qt reports PEM it cannot parse by a null object, not by an exception.
    if (m_certificate.isNull() || m_key.isNull())
        throw std::runtime_error("The test certificate or its key does not load");
}

QSslConfiguration TestCertificate::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificate);
    configuration.setPrivateKey(m_key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QSslConfiguration TestCertificate::trustingConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({m_certificate});
    return configuration;
}

}  // namespace verrin::test
