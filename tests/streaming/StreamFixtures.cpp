/*
 * Stands in for both ends of the streaming server in tests. A harness wires the server's request
 * handler to the viewer routes over a fake host, and records each client, text message and close
 * in plain members that a test reads back. On the other end a raw socket gathers all bytes into
 * one buffer, from which waiting calls look for a closed connection, a response head or a
 * WebSocket frame. These waits are what let the socket signals fill the buffer, so a test sends
 * first, then waits, then compares. Free functions build the masked frames and take HTTP answers
 * apart.
 */
#include "tests/streaming/StreamFixtures.h"

#include "tests/support/AsyncTest.h"

#include <QPixmap>
#include <QtEndian>

#include <limits>

#include <gtest/gtest.h>

namespace verrin::test {

QIcon FakeViewerHost::appIcon() const
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

std::optional<QByteArray> FakeViewerHost::snapshotPNG()
{
    if (!window)
        return std::nullopt;
    return QByteArray("\x89PNG snapshot");
}

bool FakeViewerHost::inject(const InputMessage& message)
{
    if (!window)
        return false;
    injected.append(message);
    return true;
}

StreamHarness::StreamHarness()
{
    server.setHTTPHandler([this](const HTTPRequest& request, StreamServer::Respond respond) {
        respond(routes.answer(request));
    });
    server.setConnectHandler([this](const std::shared_ptr<StreamClient>& client, const HTTPRequest&) {
        clients.append(client);
        // Captures only the harness: a handler that held its own client's shared pointer would
        // keep that client alive.
        client->setMessageHandler([this](const std::shared_ptr<StreamClient>&, const QString& text) {
            messages.append(text);
        });
        client->setCloseHandler([this](const std::shared_ptr<StreamClient>&) { ++closes; });
    });
    server.listen(0);
}

RawClient::RawClient(quint16 port)
{
    QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
    QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    // EXPECT rather than ASSERT, since gtest's fatal checks cannot be used in a constructor.
    EXPECT_TRUE(waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }));
}

void RawClient::send(const QByteArray& bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

QByteArray RawClient::untilClosed(std::chrono::milliseconds timeout)
{
    EXPECT_TRUE(waitUntil([this] { return m_closed; }, timeout));
    return m_received;
}

bool RawClient::waitForBytes(qsizetype count)
{
    // The size is checked again because the wait also ends on a close, which may come before
    // enough bytes have.
    return waitUntil([this, count] { return m_received.size() >= count || m_closed; }) && m_received.size() >= count;
}

void RawClient::stopReading()
{
    // Both steps are needed: the one-byte limit keeps Qt from buffering the stream itself, and
    // without the disconnect the handler would go on draining it.
    m_socket.setReadBufferSize(1);
    QObject::disconnect(&m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
}

bool RawClient::upgrade(const QByteArray& target, const QByteArray& extraHeaders, const QByteArray& trailing)
{
    send(upgradeRequest(m_socket.peerPort(), target, extraHeaders) + trailing);
    if (!waitUntil([this] { return m_received.contains("\r\n\r\n") || m_closed; }) || !m_received.contains("\r\n\r\n"))
        return false;
    const qsizetype headEnd = m_received.indexOf("\r\n\r\n") + 4;
    const bool switched = m_received.startsWith("HTTP/1.1 101 Switching Protocols\r\n");
    // Only a 101 head is removed. A refusal stays in the buffer, so that untilClosed() can still
    // return it for parsing, and frames that came right behind the head stay for nextFrame().
    if (switched)
        m_received.remove(0, headEnd);
    return switched;
}

std::optional<WebSocket::Frame> RawClient::nextFrame()
{
    std::optional<WebSocket::DecodedFrame> decoded;
    waitUntil([&] {
        decoded = WebSocket::decodeFrame(m_received, std::numeric_limits<qint64>::max());
        // A frame already in the buffer is decoded before the close is looked at, so it is still
        // returned after the connection has gone.
        return decoded || m_closed;
    });
    if (!decoded)
        return std::nullopt;
    m_received.remove(0, decoded->size);
    return decoded->frame;
}

QByteArray upgradeRequest(quint16 port, const QByteArray& target, const QByteArray& extraHeaders)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
          "Sec-WebSocket-Version: 13\r\n"
        + extraHeaders + "\r\n";
}

QByteArray clientFrame(WebSocket::Opcode opcode, QByteArrayView payload, bool fin)
{
    // The top bit marks the last fragment: a final text frame starts with 0x81, an unfinished one
    // with 0x01.
    return maskedFrame(quint8((fin ? 0x80 : 0) | quint8(opcode)), payload, "\x37\xFA\x21\x3D");
}

QByteArray maskedFrame(quint8 first, QByteArrayView payload, QByteArrayView mask)
{
    QByteArray frame(1, char(first));
    const quint64 length = quint64(payload.size());
    // Lengths up to 125 fit the second byte, beside the mask bit 0x80; 126 and 127 there announce
    // a 16-bit or 64-bit big-endian length. A payload of 300 bytes gives FE 01 2C.
    if (length <= 125) {
        frame.append(char(0x80 | length));
    } else if (length <= 0xFFFF) {
        frame.append(char(0x80 | 126));
        char bytes[2];
        qToBigEndian(quint16(length), bytes);
        frame.append(bytes, 2);
    } else {
        frame.append(char(0x80 | 127));
        char bytes[8];
        qToBigEndian(length, bytes);
        frame.append(bytes, 8);
    }
    frame.append(mask);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    return frame;
}

std::optional<QByteArray> ParsedAnswer::header(QByteArrayView name) const
{
    for (const auto& [field, value] : headers)
        if (QByteArrayView(field).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

std::optional<ParsedAnswer> parseAnswer(const QByteArray& bytes)
{
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    // Empty input ends here too, so a connection closed without an answer yields nullopt.
    if (headEnd < 0 || !bytes.startsWith("HTTP/1.1 "))
        return std::nullopt;
    ParsedAnswer answer;
    answer.head = bytes.first(headEnd + 4);
    // The status digits follow the nine characters of "HTTP/1.1 ".
    answer.status = bytes.sliced(9, 3).toInt();
    const QList<QByteArray> lines = bytes.first(headEnd).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            answer.headers.append({line.first(colon), line.sliced(colon + 1).trimmed()});
    }
    // Takes everything after the head and ignores Content-Length, so a test can compare the two.
    answer.body = bytes.sliced(headEnd + 4);
    return answer;
}

}  // namespace verrin::test
