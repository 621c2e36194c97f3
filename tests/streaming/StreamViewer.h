#pragma once

// The tests' own viewer of a streamed window: a WebSocket client on the
// viewer address that records every message in order, a decoder of the
// H.264 stream back to pictures (libavcodec), and the comparison of a
// frame with the window's own picture.

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace verrin::test {

class StreamViewer {
public:
    struct Media {
        quint8 type = 0;
        // Microseconds since 1970, when the server built the frame.
        quint64 builtAt = 0;
        QByteArray payload;
    };

    // Connects to the WebSocket of the viewer address that start returned
    // ("http://127.0.0.1:PORT/?k=TOKEN"), failing the test when it cannot.
    explicit StreamViewer(const QString& address);
    ~StreamViewer();

    void send(const QJsonObject& message);
    // The next message named `t` after the last one taken, waiting for it;
    // what came before it is passed over.
    std::optional<QJsonObject> takeText(const QString& t);
    // The next media frame (of `type` when given) after the last message taken.
    std::optional<Media> takeMedia(std::optional<quint8> type = std::nullopt);
    // Passes over everything received so far.
    void skipReceived() { m_cursor = m_entries.size(); }
    bool isConnected() const;

    // Called with each text message as it comes: the place to answer from
    // inside a loop the test does not return from (a menu's).
    std::function<void(const QJsonObject&)> onText;

private:
    struct Entry {
        std::optional<QJsonObject> text;
        std::optional<Media> media;
    };
    template<typename Match>
    std::optional<Entry> take(Match match);

    std::unique_ptr<QWebSocket> m_socket;
    QList<Entry> m_entries;
    qsizetype m_cursor = 0;
};

// Decodes one H.264 stream, starting from its avcC record.
class H264Decoder {
public:
    explicit H264Decoder(const QByteArray& avcC);
    ~H264Decoder();
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    // The picture of one access unit; none when it gives none.
    std::optional<QImage> decode(const QByteArray& accessUnit);

private:
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};

// The mean difference of the colour channels of two pictures of one size
// (0 to 255); 255 for pictures of different sizes.
double meanDifference(const QImage& first, const QImage& second);

}  // namespace verrin::test
