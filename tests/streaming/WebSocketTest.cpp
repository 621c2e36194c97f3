/*
 * Checks the handshake key and the frame encoder and decoder on byte arrays alone, with no
 * connection. The decoder has three outcomes, and a caller must tell them apart: a frame with the
 * number of bytes it took, nothing while bytes are still missing, or a DecodeError for input that
 * more bytes could not mend. The size taken is what lets a caller step to the next frame in a
 * buffer.
 */
#include "streaming/WebSocket.h"

#include "tests/streaming/StreamFixtures.h"

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::WebSocket;
using verrin::test::maskedFrame;

TEST(WebSocket, AcceptKeyOfTheRFCExample)
{
    EXPECT_EQ(acceptKey(u"dGhlIHNhbXBsZSBub25jZQ=="), u"s3pPLMBiTxaQ9kYGzzhZRbK+xOo="_qs);
    EXPECT_EQ(acceptKey(u" \tdGhlIHNhbXBsZSBub25jZQ==\t "), u"s3pPLMBiTxaQ9kYGzzhZRbK+xOo="_qs);
}

TEST(WebSocket, EncodedLengthForms)
{
    // Lengths to 125 sit in the second byte; 126 to 65535 follow a 7E marker in two big-endian
    // bytes, larger ones a 7F marker in eight. Headers with zero bytes need an explicit size, as a
    // plain literal would end at the first zero.
    const struct {
        qsizetype length;
        QByteArray header;
    } cases[] = {
        {0, QByteArray("\x82\x00", 2)},
        {125, "\x82\x7D"},
        {126, QByteArray("\x82\x7E\x00\x7E", 4)},
        {65'535, "\x82\x7E\xFF\xFF"},
        {65'536, QByteArray("\x82\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
    };
    for (const auto& example : cases) {
        const QByteArray payload(example.length, 'p');
        const QByteArray frame = encodeFrame(Opcode::binary, payload);
        EXPECT_EQ(frame.first(example.header.size()), example.header) << example.length;
        EXPECT_EQ(frame.sliced(example.header.size()), payload) << example.length;
    }
    // The literal is split because "\x03abc" would be read as one long hex escape.
    EXPECT_EQ(encodeFrame(Opcode::pong, "abc"), QByteArray("\x8A\x03" "abc"));
    EXPECT_EQ(encodeFrame(Opcode::text, "hi").first(1), "\x81");
    EXPECT_EQ(encodeFrame(Opcode::close, {}), QByteArray("\x88\x00", 2));
}

TEST(WebSocket, DecodesMaskedAndUnmaskedFramesFromTheFront)
{
    const QByteArray first = maskedFrame(0x01, "Hello");
    const QByteArray second = QByteArray("\x80\x03" "abc");  // unmasked continuation with FIN
    const QByteArray bytes = first + second;

    const std::optional<DecodedFrame> a = decodeFrame(bytes, 1024);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->frame, (Frame{false, Opcode::text, "Hello"}));
    EXPECT_EQ(a->size, first.size());
    const std::optional<DecodedFrame> b = decodeFrame(QByteArrayView(bytes).sliced(a->size), 1024);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->frame, (Frame{true, Opcode::continuation, "abc"}));
    EXPECT_EQ(b->size, second.size());

    // Reserved bits are ignored; a long control frame is accepted.
    const std::optional<DecodedFrame> ping = decodeFrame(maskedFrame(0xF9, QByteArray(200, 'x')), 1024);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->frame.opcode, Opcode::ping);
    EXPECT_EQ(ping->frame.payload, QByteArray(200, 'x'));
}

TEST(WebSocket, IncompleteFramesYieldNothing)
{
    const QByteArray whole = maskedFrame(0x82, QByteArray(70'000, 'z'));
    // The header is 14 bytes: 2, then 8 of length and 4 of mask key. So 9 cuts the length short,
    // 13 the key, and the last case one payload byte.
    for (const qsizetype cut : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(9), qsizetype(13), whole.size() - 1})
        EXPECT_FALSE(decodeFrame(QByteArrayView(whole).first(cut), 1'048'576)) << cut;
    const QByteArray medium = maskedFrame(0x81, QByteArray(300, 'm'));
    EXPECT_FALSE(decodeFrame(QByteArrayView(medium).first(3), 1'048'576));
    ASSERT_TRUE(decodeFrame(whole, 1'048'576));
}

TEST(WebSocket, ReservedOpcodesAndOversizedFramesAreRefusedEarly)
{
    for (const quint8 opcode : {0x3, 0x7, 0xB, 0xF}) {
        const char first = char(0x80 | opcode);
        // 0x85 announces a masked payload of 5 bytes, none of which is here: the opcode must be
        // refused before the frame is found incomplete.
        const QByteArray twoBytes = QByteArray(1, first) + char(0x85);
        try {
            decodeFrame(twoBytes, 1024);
            ADD_FAILURE() << "opcode " << int(opcode) << " was accepted";
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.kind(), DecodeError::Kind::badOpcode);
        }
    }

    constexpr qint64 limit = 1'048'576;
    const QByteArray exact = maskedFrame(0x82, QByteArray(limit, 'e'));
    const std::optional<DecodedFrame> decoded = decodeFrame(exact, limit);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frame.payload.size(), limit);

    // Only the ten bytes of the 64-bit length form have arrived.
    const QByteArray oversized = maskedFrame(0x82, QByteArray(limit + 1, 'o')).first(10);
    // The announced length, one over the limit, must be enough to throw; yielding nothing would
    // keep a caller waiting for the payload.
    try {
        decodeFrame(oversized, limit);
        ADD_FAILURE() << "an oversized frame was accepted";
    } catch (const DecodeError& error) {
        EXPECT_EQ(error.kind(), DecodeError::Kind::tooLarge);
    }
    // The length bytes 01 00 make 256, one over the limit of 255; below, 0A is 10 against 9.
    EXPECT_THROW(decodeFrame(QByteArray("\x81\x7E\x01\x00", 4), 255), DecodeError);
    EXPECT_THROW(decodeFrame(QByteArray("\x81\x0A", 2), 9), DecodeError);
}
