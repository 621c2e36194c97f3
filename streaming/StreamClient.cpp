/*
 * Carries one WebSocket connection over a socket on the server's thread. Arriving bytes gather in
 * a buffer, are cut into frames, joined into messages and handed to the message handler; outgoing
 * frames from any thread are queued to the socket's thread and written there. Running totals of
 * bytes queued and written tell which counted frames have left. Every way of closing goes through
 * end, which acts only once.
 */
#include "streaming/StreamClient.h"

#include "base/UnicodeText.h"

#include <QTimer>

namespace verrin {

using WebSocket::Opcode;

StreamClient::StreamClient(StreamSocket socket, QByteArray leftover)
    : m_id(QUuid::createUuid())
    , m_socket(std::move(socket))
    , m_buffer(std::move(leftover))
{
}

StreamClient::~StreamClient() = default;

std::shared_ptr<StreamClient> StreamClient::make(StreamSocket socket, QByteArray leftover)
{
    return std::shared_ptr<StreamClient>(new StreamClient(std::move(socket), std::move(leftover)));
}

template<typename Work>
void StreamClient::post(Work work)
{
    // The socket lives as long as this client, which the caller holds; the
    // work holds the client weakly, so a client dropped meanwhile is not served.
    QMetaObject::invokeMethod(
        m_socket.get(),
        [weak = weak_from_this(), work = std::move(work)]() mutable {
            if (const std::shared_ptr<StreamClient> client = weak.lock())
                work(*client);
        },
        Qt::QueuedConnection);
}

void StreamClient::start(std::function<void()> released)
{
    QTcpSocket* socket = m_socket.get();
    // The socket's connections must not own the client, which itself owns the socket: a strong
    // pointer here would keep both alive for good.
    const std::weak_ptr<StreamClient> weak = weak_from_this();
    const auto whenAlive = [weak](auto action) {
        return [weak, action]() {
            if (const std::shared_ptr<StreamClient> client = weak.lock())
                action(*client);
        };
    };
    QObject::connect(socket, &QTcpSocket::readyRead, socket, whenAlive([](StreamClient& client) { client.receive(); }));
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [weak](qint64 bytes) {
        if (const std::shared_ptr<StreamClient> client = weak.lock())
            client->written(bytes);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket,
        whenAlive([](StreamClient& client) { client.end(Ending::abrupt); }));
    // The server lets go of the client once its connection is gone, in a
    // later pass of the loop, never inside one of the socket's own signals.
    QObject::connect(socket, &QTcpSocket::stateChanged, socket,
        [socket, released = std::move(released)](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState)
                QMetaObject::invokeMethod(socket, released, Qt::QueuedConnection);
        });
    // Bytes that came with the upgrade request precede the socket's and are decoded first. The
    // receive after it fetches what arrived before readyRead was connected, for which no signal
    // would come.
    processBuffer();
    receive();
}

void StreamClient::sendText(const QString& text)
{
    sendFrame(WebSocket::encodeFrame(Opcode::text, text.toUtf8()), Counted::no);
}

void StreamClient::sendFrame(QByteArray frame, Counted counted)
{
    post([frame = std::move(frame), counted](StreamClient& client) { client.write(frame, counted); });
}

void StreamClient::close()
{
    post([](StreamClient& client) { client.end(Ending::graceful); });
}

void StreamClient::receive()
{
    if (m_closed)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_buffer.append(bytes);
    processBuffer();
}

void StreamClient::processBuffer()
{
    // Handlers may drop their last hold on this client.
    const std::shared_ptr<StreamClient> self = shared_from_this();
    // Whole frames are cut off in one go at the end and a partial one waits for more bytes: of 300
    // bytes holding frames of 120 and 130, 50 stay.
    qsizetype used = 0;
    while (!m_closed) {
        std::optional<WebSocket::DecodedFrame> decoded;
        try {
            decoded = WebSocket::decodeFrame(QByteArrayView(m_buffer).sliced(used), maxFramePayloadBytes);
        } catch (const WebSocket::DecodeError&) {
            end(Ending::abrupt);
            return;
        }
        if (!decoded)
            break;
        used += decoded->size;
        if (!handleFrame(decoded->frame))
            return;
    }
    m_buffer.remove(0, used);
}

bool StreamClient::handleFrame(const WebSocket::Frame& frame)
{
    switch (frame.opcode) {
    case Opcode::continuation:
    case Opcode::text:
    case Opcode::binary:
        // Tested before the append, so the joined payload never exceeds 1,048,576 bytes.
        if (m_fragments.size() + frame.payload.size() > maxMessageBytes) {
            end(Ending::abrupt);
            return false;
        }
        m_fragments.append(frame.payload);
        if (frame.fin) {
            const QString message = decodeUTF8(std::string_view(m_fragments.constData(), size_t(m_fragments.size())));
            m_fragments.clear();
            if (m_onMessage)
                m_onMessage(shared_from_this(), message);
        }
        return !m_closed;
    case Opcode::ping:
        write(WebSocket::encodeFrame(Opcode::pong, frame.payload), Counted::no);
        // The pong may have overrun the backlog and closed the client.
        return !m_closed;
    case Opcode::pong:
        return true;
    case Opcode::close:
        write(WebSocket::encodeFrame(Opcode::close, {}), Counted::no);
        end(Ending::graceful);
        return false;
    }
    return true;
}

void StreamClient::write(const QByteArray& frame, Counted counted)
{
    if (m_closed)
        return;
    // With 16 on their way, the next counted frame is not written; it closes the client.
    if (counted == Counted::yes && m_framesInFlight.load() >= maxFramesInFlight) {
        end(Ending::abrupt);
        return;
    }
    // A frame taken only in part would garble all that follow it, so the connection is cut.
    if (m_socket->write(frame) != frame.size()) {
        end(Ending::abrupt);
        return;
    }
    m_bytesQueued += frame.size();
    if (counted == Counted::yes) {
        // Marks where the frame ends in the whole stream: a 100-byte text and then a 500-byte
        // picture give 600, and the picture leaves the count once 600 bytes are written.
        m_countedEnds.push_back(m_bytesQueued);
        ++m_framesInFlight;
    }
    if (m_socket->bytesToWrite() > maxPendingBytes)
        end(Ending::abrupt);
}

void StreamClient::written(qint64 bytes)
{
    m_bytesWritten += bytes;
    while (!m_countedEnds.empty() && m_countedEnds.front() <= m_bytesWritten) {
        m_countedEnds.pop_front();
        --m_framesInFlight;
    }
}

void StreamClient::end(Ending ending)
{
    if (m_closed)
        return;
    // Set before the socket is touched: aborting emits disconnected, which calls end again and
    // must find it closed, or the close handler would run twice.
    m_closed = true;
    QTcpSocket* socket = m_socket.get();
    if (ending == Ending::abrupt) {
        socket->abort();
    } else {
        socket->disconnectFromHost();
        // With nothing left to send the socket may be closed already; otherwise a viewer that
        // never finishes the close is cut off after five seconds.
        if (socket->state() != QAbstractSocket::UnconnectedState)
            QTimer::singleShot(closeGrace, socket, [socket] { socket->abort(); });
    }
    if (m_onClose)
        m_onClose(shared_from_this());
}

}  // namespace verrin
