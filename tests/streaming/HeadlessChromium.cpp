#include "tests/streaming/HeadlessChromium.h"

#include "tests/support/AsyncTest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace verrin::test {

namespace {

// Starting a browser under a busy machine takes a while; every wait still
// ends as soon as what it waits for has happened.
constexpr std::chrono::milliseconds startTimeout = taskTimeout;
// How long the browser may take to close, asked and then ended, before it
// is killed: only its helper processes depend on it, never a verdict.
constexpr int closeTimeoutMs = 10'000;
// The pause before asking again for the page's target.
constexpr std::chrono::milliseconds targetRetryPause{100};

}  // namespace

QString HeadlessChromium::program()
{
    return QStandardPaths::findExecutable(u"chromium"_qs);
}

HeadlessChromium::HeadlessChromium(const QUrl& page)
{
    m_process.setProgram(program());
    // No sandbox, as CI runs the tests as root, where Chromium refuses its
    // own; shared memory in the temporary folder, as containers give
    // /dev/shm too little for a renderer.
    m_process.setArguments({u"--headless"_qs, u"--no-sandbox"_qs, u"--disable-dev-shm-usage"_qs, u"--disable-gpu"_qs, u"--disable-quic"_qs,
        u"--no-first-run"_qs, u"--disable-background-networking"_qs, u"--disable-component-update"_qs,
        u"--disable-sync"_qs, u"--user-data-dir="_qs + m_profile.path(), u"--remote-debugging-port=0"_qs,
        u"--remote-debugging-address=127.0.0.1"_qs, u"--window-size=800,600"_qs, page.toString(QUrl::FullyEncoded)});
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    // The window's size leaves the headless browser's own frame out of the
    // viewport in some versions; the page is given exactly 800 by 600.
    m_ready = connectToPage()
        && command(u"Emulation.setDeviceMetricsOverride"_qs,
            {{u"width"_qs, 800}, {u"height"_qs, 600}, {u"deviceScaleFactor"_qs, 1}, {u"mobile"_qs, false}});
}

HeadlessChromium::~HeadlessChromium()
{
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        // Closing the browser from inside ends its helper processes too.
        const QJsonObject close{{u"id"_qs, 0}, {u"method"_qs, u"Browser.close"_qs}};
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(close).toJson(QJsonDocument::Compact)));
        m_socket->flush();
    }
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(closeTimeoutMs)) {
        m_process.terminate();
        if (!m_process.waitForFinished(closeTimeoutMs))
            m_process.kill();
        m_process.waitForFinished();
    }
}

bool HeadlessChromium::connectToPage()
{
    const QString portFile = m_profile.filePath(u"DevToolsActivePort"_qs);
    if (!waitUntil([&] { return QFile(portFile).size() > 0 || m_process.state() == QProcess::NotRunning; }, startTimeout))
        return false;
    QFile file(portFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray port = file.readLine().trimmed();

    // The page's own DevTools socket, from the list of targets.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    // The page's target appears a little after the port file; ask again until it does.
    QString socketAddress;
    QElapsedTimer clock;
    clock.start();
    while (socketAddress.isEmpty() && clock.elapsed() < startTimeout.count()) {
        std::unique_ptr<QNetworkReply> reply(
            manager.get(QNetworkRequest(QUrl(u"http://127.0.0.1:"_qs + QString::fromLatin1(port) + u"/json/list"_qs))));
        if (!waitUntil([&] { return reply->isFinished(); }))
            return false;
        for (const QJsonValue target : QJsonDocument::fromJson(reply->readAll()).array())
            if (target[u"type"_qs] == u"page"_qs)
                socketAddress = target[u"webSocketDebuggerUrl"_qs].toString();
        if (socketAddress.isEmpty())
            letTimePass(targetRetryPause);
    }
    if (socketAddress.isEmpty())
        return false;

    m_socket = std::make_unique<QWebSocket>();
    m_socket->setProxy(QNetworkProxy::NoProxy);
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, [this](const QString& text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.contains(u"id"_qs))
            m_replies.append(message);
    });
    m_socket->open(QUrl(socketAddress));
    return waitUntil([&] { return m_socket->state() == QAbstractSocket::ConnectedState; }, startTimeout);
}

std::optional<QJsonObject> HeadlessChromium::command(const QString& method, const QJsonObject& params)
{
    if (!m_socket)
        return std::nullopt;
    const int id = m_nextID++;
    const QJsonObject message{{u"id"_qs, id}, {u"method"_qs, method}, {u"params"_qs, params}};
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    std::optional<QJsonObject> reply;
    waitUntil([&] {
        for (qsizetype i = 0; i < m_replies.size(); ++i) {
            if (m_replies[i][u"id"_qs].toInt() == id) {
                reply = m_replies.takeAt(i);
                return true;
            }
        }
        return false;
    });
    if (reply && reply->contains(u"error"_qs))
        ADD_FAILURE() << method.toStdString() << ": " << QJsonDocument(reply->value(u"error"_qs).toObject()).toJson().toStdString();
    return reply;
}

QJsonValue HeadlessChromium::evaluate(const QString& expression)
{
    const std::optional<QJsonObject> reply = command(u"Runtime.evaluate"_qs,
        {{u"expression"_qs, expression}, {u"returnByValue"_qs, true}, {u"awaitPromise"_qs, true}});
    if (!reply)
        return {};
    return reply->value(u"result"_qs)[u"result"_qs][u"value"_qs];
}

}  // namespace verrin::test
