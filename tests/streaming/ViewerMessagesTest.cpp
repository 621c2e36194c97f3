/*
 * Checks the messages a viewer and the server exchange by calling the encoders and decoders
 * directly, with no socket or event loop. Incoming JSON decodes to a hello, an input message or
 * nothing, and the accessors of the decoded message then supply defaults and keep values within
 * bounds. Outgoing messages are compared as exact JSON, member by member or byte by byte. The
 * tests share no state.
 */
#include "streaming/ViewerMessages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace verrin;

TEST(ViewerMessages, HelloOrInputByShapeAndName)
{
    // False means either the other kind of message or one that does not decode, so the cases below
    // expect only true from these two helpers.
    const auto hello = [](const char* json) {
        const std::optional<ViewerMessage> message = decodeViewerMessage(QString::fromUtf8(json));
        return message ? std::get_if<HelloMessage>(&*message) != nullptr : false;
    };
    const auto input = [](const char* json) {
        const std::optional<ViewerMessage> message = decodeViewerMessage(QString::fromUtf8(json));
        return message ? std::get_if<InputMessage>(&*message) != nullptr : false;
    };
    EXPECT_TRUE(hello(R"({"t":"hello","mode":"h264","maxSide":1600})"));
    EXPECT_TRUE(hello(R"({"t":"hello","maxSide":2.0})"));
    EXPECT_TRUE(hello(R"({"t":"hello","mode":null})"));
    // Another type for "mode" or "maxSide" makes it no hello; as an input
    // message it still decodes (those members are not its own).
    EXPECT_TRUE(input(R"({"t":"hello","maxSide":1.5})"));
    EXPECT_TRUE(input(R"({"t":"hello","mode":7})"));
    EXPECT_TRUE(input(R"({"t":"click","x":0.5})"));
    EXPECT_TRUE(input(R"({"t":"keyframe"})"));
    // One bad member discards the whole message: a fractional or huge n, mods that is not an array
    // of strings, a t that is missing or no string. So does a top level that is no object.
    for (const char* ignored : {R"({"t":"click","n":1.5})", R"({"t":"key","mods":"cmd"})", R"({"t":"key","mods":["cmd",1]})",
             R"({"t":5})", R"({"x":1})", R"(["t","hello"])", "not json", R"({"t":"text","text":3})",
             R"({"t":"scroll","dy":"10"})", R"({"t":"click","n":1e300})"})
        EXPECT_FALSE(decodeViewerMessage(QString::fromUtf8(ignored))) << ignored;
}

TEST(ViewerMessages, HelloModesAndFrameSides)
{
    // Dereferences without a check, so each JSON given here must decode as a hello.
    const auto decoded = [](const char* json) { return *decodeHelloMessage(json); };
    EXPECT_TRUE(decoded(R"({"t":"hello","mode":"h264"})").wantsH264());
    EXPECT_FALSE(decoded(R"({"t":"hello","mode":"H264"})").wantsH264());
    EXPECT_FALSE(decoded(R"({"t":"hello"})").wantsH264());
    EXPECT_EQ(decoded(R"({"t":"hello","maxSide":100})").frameSide(), 480);
    EXPECT_EQ(decoded(R"({"t":"hello","maxSide":5000})").frameSide(), 2560);
    EXPECT_EQ(decoded(R"({"t":"hello","maxSide":2110})").frameSide(), 2110);
    EXPECT_EQ(decoded(R"({"t":"hello","maxSide":-9000000000})").frameSide(), 480);
    // Without maxSide there is no value, so a caller can tell it from a small side raised to 480.
    EXPECT_EQ(decoded(R"({"t":"hello"})").frameSide(), std::nullopt);
}

TEST(ViewerMessages, InputMembersWithTheirDefaultsAndRanges)
{
    const InputMessage none = *decodeInputMessage(R"({"t":"fit"})");
    EXPECT_EQ(none.position(), QPointF(0, 0));
    EXPECT_EQ(none.clickCount(), 1);
    EXPECT_EQ(none.scrollDistance(), QPoint(0, 0));
    EXPECT_EQ(none.fitSize(), QSizeF(390, 844));
    EXPECT_EQ(none.modifiers(), InputMessage::Modifiers{});

    const InputMessage full = *decodeInputMessage(
        R"({"t":"scroll","x":0.25,"y":1.5,"dx":-3.9,"dy":10.7,"n":2,"w":1000,"h":500,"key":"ArrowLeft","text":"é",)"
        R"("mods":["shift","cmd","hyper","ctrl"]})");
    EXPECT_EQ(full.position(), QPointF(0.25, 1));
    EXPECT_EQ(full.clickCount(), 2);
    // Fractions are dropped toward zero: -3.9 gives -3, where rounding down would give -4.
    EXPECT_EQ(full.scrollDistance(), QPoint(-3, 10));
    EXPECT_EQ(full.fitSize(), QSizeF(1000, 500));
    EXPECT_EQ(full.key, u"ArrowLeft");
    EXPECT_EQ(full.text, u"é");
    // The unknown name "hyper" is passed over without spoiling the message or setting a flag.
    EXPECT_EQ(full.modifiers(), (InputMessage::Modifiers{true, true, false, true}));

    EXPECT_EQ(decodeInputMessage(R"({"t":"click","n":0})")->clickCount(), 1);
    // 2147483647.9 fits a 32-bit int once its fraction is dropped; 2147483648 does not, which
    // empties the distance while the message still decodes.
    EXPECT_EQ(decodeInputMessage(R"({"t":"scroll","dy":2147483647.9})")->scrollDistance(), QPoint(0, 2147483647));
    EXPECT_EQ(decodeInputMessage(R"({"t":"scroll","dy":2147483648})")->scrollDistance(), std::nullopt);
    EXPECT_EQ(decodeInputMessage(R"({"t":"scroll","dx":-2147483648})")->scrollDistance(), std::nullopt);
}

TEST(ViewerMessages, ServerMessages)
{
    const QByteArray avcC = QByteArray::fromHex("01640028ffe1");
    const QJsonObject config = QJsonDocument::fromJson(configMessage(avcC, 1280, 720).toUtf8()).object();
    EXPECT_EQ(config.value(u"t"_qs), u"config"_qs);
    // Bytes 1 to 3 of the record, 64 00 28, become the hex digits after "avc1.".
    EXPECT_EQ(config.value(u"codec"_qs), u"avc1.640028"_qs);
    EXPECT_EQ(config.value(u"description"_qs), u"AWQAKP/h"_qs);
    EXPECT_EQ(config.value(u"w"_qs), 1280);
    EXPECT_EQ(config.value(u"h"_qs), 720);
    EXPECT_EQ(codecString(QByteArray::fromHex("0142c01e")), u"avc1.42c01e");
    // Two bytes are too few to hold those three, so a fixed codec string is returned.
    EXPECT_EQ(codecString("\x01\x42"), u"avc1.640028");

    EXPECT_EQ(windowMessage(u"Home \"1\""_qs, 800, 600.5, u"verrin"_qs),
        uR"({"app":"verrin","h":600.5,"t":"window","title":"Home \"1\"","w":800})"_qs);
    // After index and title, an item's flags are enabled, separator, checked and submenu, in that
    // order.
    EXPECT_EQ(menuMessage(u"Edit"_qs, {{0, u"Copy"_qs, true, false, true, false}, {1, {}, false, true, false, false}}),
        uR"({"items":[{"checked":true,"enabled":true,"i":0,"separator":false,"submenu":false,"title":"Copy"},)"
        uR"({"checked":false,"enabled":false,"i":1,"separator":true,"submenu":false,"title":""}],"t":"menu","title":"Edit"})"_qs);
    EXPECT_EQ(menuClosedMessage(), uR"({"t":"menuClosed"})"_qs);
}

TEST(ViewerMessages, MediaFrameLayout)
{
    const auto builtAt = std::chrono::system_clock::time_point(std::chrono::microseconds(1'700'000'000'123'456));
    const QByteArray frame = mediaFrame(MediaType::jpeg, "\xFF\xD8jpeg", builtAt);
    // The header takes 9 bytes, one for the type and eight for the little-endian time; the
    // payload's 6 follow.
    ASSERT_EQ(frame.size(), mediaHeaderBytes + 6);
    EXPECT_EQ(frame[0], 3);
    EXPECT_EQ(qFromLittleEndian<quint64>(frame.constData() + 1), 1'700'000'000'123'456u);
    EXPECT_EQ(frame.sliced(9), "\xFF\xD8jpeg");
    EXPECT_EQ(mediaFrame(MediaType::keyFrame, {})[0], 1);
    EXPECT_EQ(mediaFrame(MediaType::deltaFrame, {})[0], 2);
}
