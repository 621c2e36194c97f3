#pragma once

// One viewer connected over a WebSocket: it decodes the viewer's frames into
// text messages and sends the server's frames, counting the video and
// picture frames still on their way to the viewer.
//
// A client lives on the thread of the server that made it (the server's
// queue): it reads, decodes and calls its handlers there. sendText,
// sendFrame and close may be called from any thread; each queues its work on
// that thread, so the work for one client runs in call order.

#include "streaming/StreamSocket.h"
#include "streaming/WebSocket.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace verrin {

class StreamClient : public std::enable_shared_from_this<StreamClient> {
public:
    // A viewer's frames are small JSON messages; a frame announcing more
    // than this closes the client before its payload arrives.
    static constexpr qint64 maxFramePayloadBytes = 1'048'576;
    // The same bound for a message joined from fragments, which could
    // otherwise grow without end one frame at a time.
    static constexpr qint64 maxMessageBytes = 1'048'576;
    // A viewer with this many frames still on their way has stopped reading:
    // the controller stops sending deltas at 5 and pictures at 2, so only
    // key frames would go on piling up for it. It is dropped.
    static constexpr qint64 maxFramesInFlight = 16;
    // The same for bytes not yet taken by the system, which also counts the
    // messages and pongs that are not frames: a viewer that pings without
    // reading is dropped before it fills this process's memory.
    static constexpr qint64 maxPendingBytes = 32 * 1024 * 1024;
    // How long a client that closes waits for its last bytes (the close
    // frame) to leave before the connection is cut.
    static constexpr std::chrono::seconds closeGrace{5};

    using MessageHandler = std::function<void(const std::shared_ptr<StreamClient>&, const QString&)>;
    using CloseHandler = std::function<void(const std::shared_ptr<StreamClient>&)>;
    // Whether a frame counts as a video or picture frame in flight.
    enum class Counted { no, yes };

    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;
    ~StreamClient();

    // Made at construction, random; the controller keys its viewers by it.
    QUuid id() const { return m_id; }

    // Set in the server's connect handler, on the server's thread, before
    // the client reads anything. A binary message is delivered as text too.
    void setMessageHandler(MessageHandler handler) { m_onMessage = std::move(handler); }
    // Called once, when the client closes for whatever reason.
    void setCloseHandler(CloseHandler handler) { m_onClose = std::move(handler); }

    // One text frame of the text's UTF-8 bytes; not counted.
    void sendText(const QString& text);
    // One frame already encoded (WebSocket::encodeFrame). Dropped once the
    // client is closed.
    void sendFrame(QByteArray frame, Counted counted);
    // Sends what is queued, then closes the connection; the close handler is
    // called. Later calls do nothing.
    void close();

    // Counted frames handed to the connection that the system has not taken
    // yet. Read from any thread.
    qint64 framesInFlight() const { return m_framesInFlight.load(); }

private:
    friend class StreamServer;
    enum class Ending { graceful, abrupt };

    // The server makes a client for an upgraded connection, with the bytes
    // that came after the upgrade request; `released` is called on the
    // server's thread once the connection is gone.
    StreamClient(StreamSocket socket, QByteArray leftover);
    static std::shared_ptr<StreamClient> make(StreamSocket socket, QByteArray leftover);
    void start(std::function<void()> released);

    void receive();
    void processBuffer();
    // Acts on one frame; false when the client closed and decoding stops.
    bool handleFrame(const WebSocket::Frame& frame);
    void write(const QByteArray& frame, Counted counted);
    void written(qint64 bytes);
    void end(Ending ending);
    template<typename Work>
    void post(Work work);

    QUuid m_id;
    StreamSocket m_socket;
    QByteArray m_buffer;
    QByteArray m_fragments;
    std::atomic<qint64> m_framesInFlight = 0;
    // Bytes handed to the socket, and bytes it has written to the system,
    // since the upgrade; and where each counted frame in flight ends.
    qint64 m_bytesQueued = 0;
    qint64 m_bytesWritten = 0;
    std::deque<qint64> m_countedEnds;
    MessageHandler m_onMessage;
    CloseHandler m_onClose;
    bool m_closed = false;
};

}  // namespace verrin
