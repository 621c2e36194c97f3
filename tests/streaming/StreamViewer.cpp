/*
 * Plays the viewer's part in tests: it connects by WebSocket, records what the server sends, and
 * turns H.264 units back into pictures that can be compared. Incoming messages are appended to one
 * list in order of arrival, and the take functions wait for a match while moving a shared cursor
 * forward through it. The decoder is separate: it is built from the avcC record and then fed one
 * access unit at a time. A mean colour difference then tells how close a decoded picture is to the
 * expected one.
 */
#include "tests/streaming/StreamViewer.h"

#include "tests/support/AsyncTest.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

namespace verrin::test {

StreamViewer::StreamViewer(const QString& address) : m_socket(std::make_unique<QWebSocket>())
{
    // Only scheme and path are replaced; host, port and query stay, so a token in the address goes
    // along with the handshake.
    QUrl url(address);
    url.setScheme(u"ws"_qs);
    url.setPath(u"/ws"_qs);
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, [this](const QString& text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        // Recorded before the callback runs, so the entry is already in the list when `onText` is
        // called. Text that is no JSON object is recorded as an empty one.
        m_entries.append({message, std::nullopt});
        if (onText)
            onText(message);
    });
    QObject::connect(m_socket.get(), &QWebSocket::binaryMessageReceived, [this](const QByteArray& bytes) {
        // The header is 9 bytes: one for the type, then a 64-bit little-endian number. A shorter
        // message is ignored, and one of exactly 9 bytes gives an empty payload.
        if (bytes.size() < 9)
            return;
        m_entries.append({std::nullopt,
            Media{quint8(bytes[0]), qFromLittleEndian<quint64>(bytes.constData() + 1), bytes.sliced(9)}});
    });
    // Opened after both handlers are connected, so that no early message is missed.
    m_socket->open(url);
    EXPECT_TRUE(waitUntil([this] { return isConnected(); })) << "no WebSocket at " << url.toString().toStdString();
}

// Defined here because destroying the unique_ptr needs the complete QWebSocket type.
StreamViewer::~StreamViewer() = default;

bool StreamViewer::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void StreamViewer::send(const QJsonObject& message)
{
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

// Looks from the cursor on and puts it behind the match, so entries passed over are lost to later
// calls. With a text, a media entry and a second text recorded, taking the second text moves the
// cursor to 3, and the media entry can no longer be taken. If the wait runs out, the cursor stays
// where it was.
template<typename Match>
std::optional<StreamViewer::Entry> StreamViewer::take(Match match)
{
    std::optional<Entry> found;
    waitUntil(
        [&] {
            for (qsizetype i = m_cursor; i < m_entries.size(); ++i) {
                if (match(m_entries[i])) {
                    found = m_entries[i];
                    m_cursor = i + 1;
                    return true;
                }
            }
            return false;
        },
        taskTimeout);
    return found;
}

std::optional<QJsonObject> StreamViewer::takeText(const QString& t)
{
    const std::optional<Entry> entry = take([&](const Entry& e) { return e.text && (*e.text)[u"t"_qs] == t; });
    return entry ? entry->text : std::nullopt;
}

std::optional<StreamViewer::Media> StreamViewer::takeMedia(std::optional<quint8> type)
{
    const std::optional<Entry> entry = take([&](const Entry& e) { return e.media && (!type || e.media->type == *type); });
    return entry ? entry->media : std::nullopt;
}

H264Decoder::H264Decoder(const QByteArray& avcC)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    // Must come from libavutil's allocator, because avcodec_free_context() frees it, and must end
    // in zeroed padding, since the library may read past the data. It is set before
    // avcodec_open2(), which reads the record and learns from it that units carry length prefixes.
    m_context->extradata = static_cast<uint8_t*>(av_mallocz(size_t(avcC.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(m_context->extradata, avcC.constData(), size_t(avcC.size()));
    m_context->extradata_size = int(avcC.size());
    // Each picture as soon as its unit is in, as a browser's decoder gives it.
    m_context->thread_count = 1;
    m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    EXPECT_EQ(avcodec_open2(m_context, codec, nullptr), 0);
}

H264Decoder::~H264Decoder()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_context);
}

std::optional<QImage> H264Decoder::decode(const QByteArray& accessUnit)
{
    if (av_new_packet(m_packet, int(accessUnit.size())) < 0)
        return std::nullopt;
    std::memcpy(m_packet->data, accessUnit.constData(), size_t(accessUnit.size()));
    const int sent = avcodec_send_packet(m_context, m_packet);
    // The decoder holds its own reference to the data after a successful send, so the packet can
    // be released on either outcome and used again.
    av_packet_unref(m_packet);
    // Nullopt covers a refused unit, a unit that gave no picture, and a pixel format that the
    // conversion below cannot read.
    if (sent < 0 || avcodec_receive_frame(m_context, m_frame) < 0 || m_frame->format != AV_PIX_FMT_YUV420P)
        return std::nullopt;
    // Studio-range BT.601 back to RGB.
    QImage image(m_frame->width, m_frame->height, QImage::Format_RGB32);
    // The factors are scaled by 256, hence the shift; the 128 in `c` rounds. Luma 16 gives 128 >>
    // 8 = 0, and luma 235 gives 65,390 >> 8 = 255.
    const auto clamp = [](int value) { return std::clamp(value >> 8, 0, 255); };
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Rows are found by linesize, which may be wider than the picture. Chroma has half the
        // size both ways, so each 2 by 2 block of pixels shares one sample.
        const uint8_t* luma = m_frame->data[0] + qsizetype(y) * m_frame->linesize[0];
        const uint8_t* blue = m_frame->data[1] + qsizetype(y / 2) * m_frame->linesize[1];
        const uint8_t* red = m_frame->data[2] + qsizetype(y / 2) * m_frame->linesize[2];
        for (int x = 0; x < image.width(); ++x) {
            const int c = 298 * (luma[x] - 16) + 128;
            const int d = blue[x / 2] - 128;
            const int e = red[x / 2] - 128;
            line[x] = qRgb(clamp(c + 409 * e), clamp(c - 100 * d - 208 * e), clamp(c + 516 * d));
        }
    }
    av_frame_unref(m_frame);
    return image;
}

double meanDifference(const QImage& first, const QImage& second)
{
    // 255 is the largest mean there can be, so a wrong size or a missing picture counts as wholly
    // different. The null check also avoids dividing by zero when both are empty.
    if (first.size() != second.size() || first.isNull())
        return 255;
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            total += std::abs(qRed(p[x]) - qRed(q[x])) + std::abs(qGreen(p[x]) - qGreen(q[x]))
                + std::abs(qBlue(p[x]) - qBlue(q[x]));
    }
    // The mean runs over three channels per pixel: a difference of 30 in red alone gives 10.
    return total / (3.0 * a.width() * a.height());
}

}  // namespace verrin::test
