#pragma once

// The pieces of RFC 6455 that the streaming server speaks: the handshake's
// answer key, server frames (one frame per message, never masked) and the
// decoding of client frames. Nothing here keeps state; StreamClient owns the
// bytes received and decides what each frame means.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <exception>
#include <optional>

namespace verrin::WebSocket {

enum class Opcode : quint8 {
    continuation = 0x0,
    text = 0x1,
    binary = 0x2,
    close = 0x8,
    ping = 0x9,
    pong = 0xA,
};

// One client frame, its payload already unmasked.
struct Frame {
    bool fin = false;
    Opcode opcode = Opcode::continuation;
    QByteArray payload;

    friend bool operator==(const Frame&, const Frame&) = default;
};

class DecodeError : public std::exception {
public:
    enum class Kind {
        // The opcode nibble is one of the reserved values 0x3-0x7, 0xB-0xF.
        badOpcode,
        // The announced payload length is above the caller's limit.
        tooLarge,
    };
    explicit DecodeError(Kind kind) : m_kind(kind) { }
    Kind kind() const { return m_kind; }
    const char* what() const noexcept override;
    QString localizedDescription() const;

private:
    Kind m_kind;
};

// The handshake constant of RFC 6455.
inline constexpr QByteArrayView handshakeGUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// The Sec-WebSocket-Accept value for a client's Sec-WebSocket-Key: the key
// trimmed of spaces and tabs, the GUID appended, SHA-1, standard Base64.
QString acceptKey(QStringView key);

// One complete frame with FIN set and no mask.
QByteArray encodeFrame(Opcode opcode, QByteArrayView payload);

// A frame decoded from the front of the received bytes, and how many bytes it took.
struct DecodedFrame {
    Frame frame;
    qsizetype size = 0;
};

// The frame at the front of `bytes`, or none while they do not hold a whole
// frame yet. Throws DecodeError for a reserved opcode as soon as the first
// byte is there (with the second), and for a payload above `limit` as soon as
// its length fields are, so an oversized frame is refused before its payload
// arrives. Nothing else is checked: unmasked frames, control frames without
// FIN or above 125 bytes and continuations without a start are accepted.
std::optional<DecodedFrame> decodeFrame(QByteArrayView bytes, qint64 limit);

}  // namespace verrin::WebSocket
