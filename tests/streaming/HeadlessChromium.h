#pragma once

// Debian's Chromium, headless, driven over its DevTools protocol: the test
// starts it on one page and then evaluates script in that page and sends it
// mouse, wheel, touch and key events as a user's would arrive.

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

class QWebSocket;

namespace verrin::test {

class HeadlessChromium {
public:
    // The browser's program, or empty when it is not installed.
    static QString program();

    // Starts the browser showing `page` in a window of 800 by 600 CSS
    // pixels, with a new empty profile; fails the test when it does not come up.
    explicit HeadlessChromium(const QUrl& page);
    ~HeadlessChromium();

    bool isReady() const { return m_ready; }

    // Sends one DevTools command to the page and waits for its result;
    // none (after failing the test) when it does not come.
    std::optional<QJsonObject> command(const QString& method, const QJsonObject& params = {});
    // The value of a script expression in the page (promises awaited).
    QJsonValue evaluate(const QString& expression);

private:
    bool connectToPage();

    QTemporaryDir m_profile;
    QProcess m_process;
    std::unique_ptr<QWebSocket> m_socket;
    QList<QJsonObject> m_replies;
    int m_nextID = 1;
    bool m_ready = false;
};

}  // namespace verrin::test
