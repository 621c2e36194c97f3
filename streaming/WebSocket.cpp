/*
 * Computes the handshake's answer key and converts between frames and their bytes on the wire. The
 * decoder gives none while more bytes could complete the frame and throws once waiting cannot
 * help, so a caller can try again from the same start after each read. The size returned with a
 * decoded frame tells how far to advance before the next call.
 */
#include "streaming/WebSocket.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QtEndian>

namespace verrin::WebSocket {

namespace {

bool isOpcode(quint8 value)
{
    return value <= 0x2 || (value >= 0x8 && value <= 0xA);
}

}  // namespace

const char* DecodeError::what() const noexcept
{
    return m_kind == Kind::badOpcode ? "WebSocket frame with a reserved opcode" : "WebSocket frame above the size limit";
}

QString DecodeError::localizedDescription() const
{
    return m_kind == Kind::badOpcode
        ? QCoreApplication::translate("WebSocket", "The viewer sent a WebSocket frame of a reserved kind.")
        : QCoreApplication::translate("WebSocket", "The viewer sent a WebSocket frame that is too large.");
}

QString acceptKey(QStringView key)
{
    qsizetype start = 0;
    qsizetype end = key.size();
    while (start < end && (key[start] == u' ' || key[start] == u'\t'))
        ++start;
    while (end > start && (key[end - 1] == u' ' || key[end - 1] == u'\t'))
        --end;
    // The 20 raw digest bytes are encoded, not their hexadecimal text, so the key has 28
    // characters.
    const QByteArray digest =
        QCryptographicHash::hash(key.sliced(start, end - start).toUtf8() + handshakeGUID.toByteArray(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toBase64());
}

QByteArray encodeFrame(Opcode opcode, QByteArrayView payload)
{
    // The largest header: two bytes and a 64-bit length.
    constexpr qsizetype maxHeader = 10;
    QByteArray frame;
    frame.reserve(payload.size() + maxHeader);
    frame.append(char(0x80 | quint8(opcode)));
    const quint64 length = quint64(payload.size());
    // The shortest length form that fits is used: a payload of 300 bytes does not fit in seven
    // bits, so it gets code 126 and then 0x01 0x2C.
    if (length <= 125) {
        frame.append(char(length));
    } else if (length <= 0xFFFF) {
        frame.append(char(126));
        char bytes[2];
        qToBigEndian(quint16(length), bytes);
        frame.append(bytes, 2);
    } else {
        frame.append(char(127));
        char bytes[8];
        qToBigEndian(length, bytes);
        frame.append(bytes, 8);
    }
    frame.append(payload);
    return frame;
}

std::optional<DecodedFrame> decodeFrame(QByteArrayView bytes, qint64 limit)
{
    Q_ASSERT(limit >= 0);
    if (bytes.size() < 2)
        return std::nullopt;
    const auto byte = [&](qsizetype index) { return quint8(bytes[index]); };
    const quint8 opcode = byte(0) & 0x0F;
    if (!isOpcode(opcode))
        throw DecodeError(DecodeError::Kind::badOpcode);
    const bool masked = byte(1) & 0x80;
    const quint8 lengthCode = byte(1) & 0x7F;

    quint64 length = lengthCode;
    qsizetype header = 2;
    if (lengthCode == 127) {
        if (bytes.size() < 10)
            return std::nullopt;
        length = qFromBigEndian<quint64>(bytes.data() + 2);
        header = 10;
    } else if (lengthCode == 126) {
        if (bytes.size() < 4)
            return std::nullopt;
        length = qFromBigEndian<quint16>(bytes.data() + 2);
        header = 4;
    }
    // Compared unsigned and before any narrowing, so a 64-bit length with its top bit set counts
    // as too large, and the conversions to qsizetype below stay in range.
    if (length > quint64(limit))
        throw DecodeError(DecodeError::Kind::tooLarge);
    const qsizetype maskAt = header;
    if (masked)
        header += 4;
    // The header is checked first, so the difference is not negative when it is made unsigned.
    if (bytes.size() < header || quint64(bytes.size() - header) < length)
        return std::nullopt;

    DecodedFrame decoded;
    decoded.frame.fin = byte(0) & 0x80;
    decoded.frame.opcode = Opcode(opcode);
    decoded.frame.payload = bytes.sliced(header, qsizetype(length)).toByteArray();
    if (masked) {
        char* payload = decoded.frame.payload.data();
        // The payload is a copy, so the received bytes stay masked. The four mask bytes repeat:
        // payload byte 5 takes mask byte 1.
        for (qsizetype i = 0; i < qsizetype(length); ++i)
            payload[i] = char(payload[i] ^ bytes[maskAt + i % 4]);
    }
    decoded.size = header + qsizetype(length);
    return decoded;
}

}  // namespace verrin::WebSocket
