/*
 * Turns viewers' JSON text into typed messages and builds the JSON and binary messages sent back.
 * Decoding parses the text to an object, reads its members through one MemberReader, and yields a
 * message only if "t" is there and no member had a wrong type. The structs keep members as sent;
 * defaults and limits are applied later, when their accessors are called. The functions here share
 * no state, so each call depends on its arguments alone.
 */
#include "streaming/ViewerMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cmath>
#include <limits>

namespace verrin {

namespace {

// Reads the members of one JSON object by their expected types; a member of
// another type makes the whole message fail, a null one counts as absent.
class MemberReader {
public:
    explicit MemberReader(QJsonObject object) : m_object(std::move(object)) { }

    // The readers return none both for an absent member and for one of the wrong type; this flag
    // tells them apart. Once set it stays set, so a decoder can read all members in any order and
    // ask once at the end.
    bool failed() const { return m_failed; }

    std::optional<QString> string(const QString& name)
    {
        const QJsonValue value = member(name);
        if (value.isUndefined())
            return std::nullopt;
        if (!value.isString())
            return fail<QString>();
        return value.toString();
    }

    std::optional<double> number(const QString& name)
    {
        const QJsonValue value = member(name);
        if (value.isUndefined())
            return std::nullopt;
        if (!value.isDouble())
            return fail<double>();
        return value.toDouble();
    }

    // A number without a fraction that fits a signed 64-bit integer.
    std::optional<qint64> integer(const QString& name)
    {
        const std::optional<double> value = number(name);
        if (!value)
            return std::nullopt;
        // 2^63, the first double above the range.
        constexpr double limit = 9'223'372'036'854'775'808.0;
        // 3.0 passes and 3.5 fails, since its truncation is 3. The lower bound itself, -2^63, is
        // allowed because it is exactly representable.
        if (std::trunc(*value) != *value || *value >= limit || *value < -limit)
            return fail<qint64>();
        // Read again from the object instead of converting the double, which cannot hold every
        // integer above 2^53: 9007199254740993 would come out as 9007199254740992.
        return m_object.value(name).toInteger();
    }

    // One entry that is not a string fails the whole message, and that includes null, which counts
    // as absent only for members. An empty array gives an empty list, not none.
    std::optional<QStringList> strings(const QString& name)
    {
        const QJsonValue value = member(name);
        if (value.isUndefined())
            return std::nullopt;
        if (!value.isArray())
            return fail<QStringList>();
        QStringList list;
        for (const QJsonValue entry : value.toArray()) {
            if (!entry.isString())
                return fail<QStringList>();
            list.append(entry.toString());
        }
        return list;
    }

private:
    QJsonValue member(const QString& name) const
    {
        // A missing key already reads as Undefined, so mapping null to it lets the readers test
        // for both at once.
        const QJsonValue value = m_object.value(name);
        return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
    }

    template<typename T>
    std::optional<T> fail()
    {
        m_failed = true;
        return std::nullopt;
    }

    QJsonObject m_object;
    bool m_failed = false;
};

// None for empty or malformed text, and for valid JSON whose top level is an array.
std::optional<QJsonObject> jsonObject(QByteArrayView json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString compact(const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted, so members are written in alphabetical order whatever
    // order the callers list them in, and equal objects give equal text.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

std::optional<int> HelloMessage::frameSide() const
{
    if (!maxSide)
        return std::nullopt;
    // Clamped as 64 bits before narrowing, so a huge value cannot wrap: 100 gives 480, and
    // 1000000000000 gives 2560.
    return int(std::clamp<qint64>(*maxSide, minFrameSide, maxFrameSide));
}

QPointF InputMessage::position() const
{
    // For example x = 1.2 with no y gives (1, 0).
    return {std::clamp(x.value_or(0), 0.0, 1.0), std::clamp(y.value_or(0), 0.0, 1.0)};
}

qint64 InputMessage::clickCount() const
{
    return n && *n >= 2 ? *n : 1;
}

std::optional<QPoint> InputMessage::scrollDistance() const
{
    // The limit is the same on both sides, so -2147483648 is refused: its negation would not fit.
    // The test comes before the conversion because casting a double outside int's range is
    // undefined. Truncation comes first, so -3.7 gives -3.
    constexpr double largest = std::numeric_limits<qint32>::max();
    const double across = std::trunc(dx.value_or(0));
    const double down = std::trunc(dy.value_or(0));
    if (std::fabs(across) > largest || std::fabs(down) > largest)
        return std::nullopt;
    return QPoint(int(across), int(down));
}

QSizeF InputMessage::fitSize() const
{
    // Each default applies on its own: w = 500 without h gives 500 by 844. Values that were sent
    // are returned as they are, without limits.
    return {w.value_or(390), h.value_or(844)};
}

InputMessage::Modifiers InputMessage::modifiers() const
{
    Modifiers held;
    // Names are compared exactly, so "Shift" is ignored, and a repeated name changes nothing.
    for (const QString& name : mods.value_or(QStringList())) {
        if (name == u"cmd")
            held.command = true;
        else if (name == u"shift")
            held.shift = true;
        else if (name == u"alt")
            held.alt = true;
        else if (name == u"ctrl")
            held.control = true;
    }
    return held;
}

// Accepts any string as "t"; it is decodeViewerMessage that insists on "hello".
std::optional<HelloMessage> decodeHelloMessage(QByteArrayView json)
{
    const std::optional<QJsonObject> object = jsonObject(json);
    if (!object)
        return std::nullopt;
    MemberReader reader(*object);
    HelloMessage hello;
    const std::optional<QString> t = reader.string(u"t"_qs);
    hello.mode = reader.string(u"mode"_qs);
    hello.maxSide = reader.integer(u"maxSide"_qs);
    if (!t || reader.failed())
        return std::nullopt;
    hello.t = *t;
    return hello;
}

std::optional<InputMessage> decodeInputMessage(QByteArrayView json)
{
    const std::optional<QJsonObject> object = jsonObject(json);
    if (!object)
        return std::nullopt;
    MemberReader reader(*object);
    InputMessage message;
    const std::optional<QString> t = reader.string(u"t"_qs);
    message.x = reader.number(u"x"_qs);
    message.y = reader.number(u"y"_qs);
    message.dx = reader.number(u"dx"_qs);
    message.dy = reader.number(u"dy"_qs);
    message.w = reader.number(u"w"_qs);
    message.h = reader.number(u"h"_qs);
    message.n = reader.integer(u"n"_qs);
    message.key = reader.string(u"key"_qs);
    message.text = reader.string(u"text"_qs);
    message.mods = reader.strings(u"mods"_qs);
    if (!t || reader.failed())
        return std::nullopt;
    message.t = *t;
    return message;
}

std::optional<ViewerMessage> decodeViewerMessage(const QString& text)
{
    const QByteArray json = text.toUtf8();
    // Must be tried first: the input decoder needs only "t" and ignores members it does not know,
    // so it would accept a well-formed hello too. For the same reason a hello with a fractional
    // maxSide fails here and comes out below as an InputMessage whose "t" is "hello".
    if (std::optional<HelloMessage> hello = decodeHelloMessage(json); hello && hello->t == u"hello")
        return *hello;
    if (std::optional<InputMessage> input = decodeInputMessage(json))
        return *input;
    return std::nullopt;
}

QString codecString(QByteArrayView avcC)
{
    // Bytes 1 to 3 exist only from a length of 4 on. A record beginning 01 64 00 28 skips the 01
    // and gives "avc1.640028".
    if (avcC.size() < 4)
        return u"avc1.640028"_qs;
    return u"avc1."_qs + QString::fromLatin1(avcC.sliced(1, 3).toByteArray().toHex());
}

QString configMessage(QByteArrayView avcC, int width, int height)
{
    return compact(QJsonObject{
        {u"t"_qs, u"config"_qs},
        {u"codec"_qs, codecString(avcC)},
        {u"description"_qs, QString::fromLatin1(avcC.toByteArray().toBase64())},
        {u"w"_qs, width},
        {u"h"_qs, height},
    });
}

QString windowMessage(const QString& title, double width, double height, const QString& app)
{
    return compact(QJsonObject{
        {u"t"_qs, u"window"_qs},
        {u"title"_qs, title},
        {u"w"_qs, width},
        {u"h"_qs, height},
        {u"app"_qs, app},
    });
}

QString menuMessage(const QString& title, const QList<MenuItemInfo>& items)
{
    QJsonArray list;
    // "i" is copied from the item, not counted here, so it keeps meaning the place in the real
    // menu even if the list omits some entries. An empty list gives an empty "items" array.
    for (const MenuItemInfo& item : items)
        list.append(QJsonObject{
            {u"i"_qs, item.i},
            {u"title"_qs, item.title},
            {u"enabled"_qs, item.enabled},
            {u"separator"_qs, item.separator},
            {u"checked"_qs, item.checked},
            {u"submenu"_qs, item.submenu},
        });
    return compact(QJsonObject{{u"t"_qs, u"menu"_qs}, {u"title"_qs, title}, {u"items"_qs, list}});
}

QString menuClosedMessage()
{
    return u"{\"t\":\"menuClosed\"}"_qs;
}

// Byte 0 is the type, bytes 1 to 8 the time, and the payload starts at byte 9, so 100 bytes of
// payload make a frame of 109. A time of 258 microseconds is written as 02 01 followed by six zero
// bytes.
QByteArray mediaFrame(MediaType type, QByteArrayView payload, std::chrono::system_clock::time_point builtAt)
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(builtAt.time_since_epoch()).count();
    QByteArray frame;
    frame.reserve(mediaHeaderBytes + payload.size());
    frame.append(char(type));
    char time[8];
    qToLittleEndian(quint64(micros), time);
    // The length is given because the time usually contains zero bytes, and an append without it
    // would stop at the first one.
    frame.append(time, 8);
    frame.append(payload);
    return frame;
}

}  // namespace verrin
