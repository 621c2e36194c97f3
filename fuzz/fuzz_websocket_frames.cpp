// The frames a viewer sends over its WebSocket, decoded one after another
// from the front of the bytes received as the server does: decoding may not
// crash, a frame takes only bytes that are there, its payload stays within
// the limit, and a frame sent again unmasked decodes to the same frame.

#include "fuzz/FuzzCheck.h"
#include "streaming/WebSocket.h"

#include <cstddef>
#include <cstdint>

using namespace verrin;

namespace {

// The first input byte picks the payload limit, so the bound is crossed
// at small sizes too.
qint64 limitOf(std::uint8_t byte)
{
    return byte == 0xFF ? 1'048'576 : qint64(byte) * 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qint64 limit = limitOf(data[0]);
    QByteArrayView rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    while (!rest.isEmpty()) {
        std::optional<WebSocket::DecodedFrame> decoded;
        try {
            decoded = WebSocket::decodeFrame(rest, limit);
        } catch (const WebSocket::DecodeError&) {
            return 0;
        }
        if (!decoded)
            return 0;
        const WebSocket::Frame& frame = decoded->frame;
        FUZZ_CHECK(decoded->size >= 2 + frame.payload.size() && decoded->size <= rest.size());
        FUZZ_CHECK(frame.payload.size() <= limit);
        // A whole frame decoded from fewer bytes is no frame yet.
        FUZZ_CHECK(!WebSocket::decodeFrame(rest.first(decoded->size - 1), limit));
        const QByteArray again = WebSocket::encodeFrame(frame.opcode, frame.payload);
        const std::optional<WebSocket::DecodedFrame> redecoded = WebSocket::decodeFrame(again, limit);
        FUZZ_CHECK(redecoded && redecoded->size == again.size());
        FUZZ_CHECK(redecoded->frame.payload == frame.payload && redecoded->frame.opcode == frame.opcode);
        rest = rest.sliced(decoded->size);
    }
    return 0;
}
