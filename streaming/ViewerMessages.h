#pragma once

// The messages between the streaming server and its viewers: the viewer's
// JSON messages decoded with their defaults and ranges, the server's JSON
// messages, and the layout of the binary media frames.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <variant>

namespace verrin {

// The viewer's first message, which it may repeat: "t" (required), "mode"
// and "maxSide".
struct HelloMessage {
    QString t;
    std::optional<QString> mode;
    std::optional<qint64> maxSide;

    // Only the exact mode "h264" asks for H.264; anything else for JPEG.
    bool wantsH264() const { return mode == u"h264"; }
    // The longest side of the frames asked for, within the bounds below;
    // none keeps the size as it was.
    std::optional<int> frameSide() const;

    friend bool operator==(const HelloMessage&, const HelloMessage&) = default;
};

// The longest frame side a viewer may ask for: smaller is unreadable,
// larger costs more to encode than any screen shows.
constexpr int minFrameSide = 480;
constexpr int maxFrameSide = 2560;

// One input message (and "keyframe", "menuPick", "menuCancel"): the members
// as sent, and what they mean with their defaults.
struct InputMessage {
    QString t;
    std::optional<double> x, y, dx, dy, w, h;
    std::optional<qint64> n;
    std::optional<QString> key, text;
    std::optional<QStringList> mods;

    struct Modifiers {
        bool command = false, shift = false, alt = false, control = false;
        friend bool operator==(const Modifiers&, const Modifiers&) = default;
    };

    // The position as fractions of the streamed window from its top-left
    // corner, absent members 0, each kept within 0 ... 1.
    QPointF position() const;
    // The click count: 1 when absent or under 2.
    qint64 clickCount() const;
    // The scroll distance in whole points (truncated toward zero), absent
    // members 0; none when a distance, or its negation, does not fit a
    // signed 32-bit count.
    std::optional<QPoint> scrollDistance() const;
    // The viewer's size for "fit": 390 by 844 for absent members.
    QSizeF fitSize() const;
    // "cmd", "shift", "alt" and "ctrl"; other names are ignored.
    Modifiers modifiers() const;

    friend bool operator==(const InputMessage&, const InputMessage&) = default;
};

// A message whose members have other JSON types than these (a fractional
// "n", "mods" as a string), or that is no JSON object with a string "t",
// decodes to none. Null members count as absent.
std::optional<HelloMessage> decodeHelloMessage(QByteArrayView json);
std::optional<InputMessage> decodeInputMessage(QByteArrayView json);

// A viewer's message over the WebSocket: a hello when it decodes as one and
// its "t" is "hello", else an input message, else none (ignored).
using ViewerMessage = std::variant<HelloMessage, InputMessage>;
std::optional<ViewerMessage> decodeViewerMessage(const QString& text);

// "avc1." and bytes 1 to 3 of an avcC record in lower-case hexadecimal;
// "avc1.640028" for a record shorter than 4 bytes.
QString codecString(QByteArrayView avcC);

// {"t":"config"} with the codec, the avcC record in Base64 and the coded size in pixels.
QString configMessage(QByteArrayView avcC, int width, int height);
// {"t":"window"} with the streamed window's title, its size in points and
// the process name; keys sorted, so an unchanged window gives the same text.
QString windowMessage(const QString& title, double width, double height, const QString& app);

struct MenuItemInfo {
    // The position in the menu from 0, separators and hidden items included.
    int i = 0;
    QString title;
    bool enabled = false;
    bool separator = false;
    bool checked = false;
    bool submenu = false;
};
// {"t":"menu"} with the mirrored menu's title and items.
QString menuMessage(const QString& title, const QList<MenuItemInfo>& items);
// Exactly {"t":"menuClosed"}.
QString menuClosedMessage();

// The kind of a binary media frame, its first byte.
enum class MediaType : quint8 { keyFrame = 1, deltaFrame = 2, jpeg = 3 };
// Bytes before a media frame's payload: the type and the time it was built.
constexpr qsizetype mediaHeaderBytes = 9;
// A media frame: the type, the time it was built as microseconds since
// 1970 (UTC, little-endian, 64 bits), then the payload: one H.264 access
// unit as the encoder gave it, or one JPEG file.
QByteArray mediaFrame(MediaType type, QByteArrayView payload,
    std::chrono::system_clock::time_point builtAt = std::chrono::system_clock::now());

}  // namespace verrin
