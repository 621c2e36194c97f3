// zlib (raw DEFLATE) and Brotli decoding into a buffer of exactly the
// announced size.

#include "fonts/FontReaders_p.h"

#include <brotli/decode.h>
#include <zlib.h>

namespace verrin::FontReaders {

namespace {

// Inflates a raw DEFLATE stream; returns the bytes written, 0 on failure.
std::int64_t inflateRaw(const FontBytes& stream, std::uint8_t* out, std::int64_t capacity)
{
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return 0;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.count());
    z.next_out = out;
    z.avail_out = uInt(capacity);
    const int result = inflate(&z, Z_FINISH);
    const std::int64_t written = capacity - z.avail_out;
    inflateEnd(&z);
    // A stream that fills the whole buffer (the spare byte included) ends
    // with Z_OK or Z_BUF_ERROR; both mean it held more than announced, which
    // the size check then refuses.
    return result == Z_STREAM_END || result == Z_OK || result == Z_BUF_ERROR ? written : 0;
}

std::int64_t decodeBrotli(const FontBytes& stream, std::uint8_t* out, std::int64_t capacity)
{
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return 0;
    std::size_t availableIn = std::size_t(stream.count());
    const std::uint8_t* nextIn = stream.data();
    std::size_t availableOut = std::size_t(capacity);
    std::uint8_t* nextOut = out;
    const BrotliDecoderResult result
        = BrotliDecoderDecompressStream(state, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    BrotliDecoderDestroyInstance(state);
    const std::int64_t written = capacity - std::int64_t(availableOut);
    // Output left over when the buffer is full means more than announced.
    return result == BROTLI_DECODER_RESULT_SUCCESS || result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT ? written : 0;
}

}  // namespace

FontBytes decompress(const FontBytes& stream, Compression compression, std::int64_t size)
{
    if (size == 0)
        throw FontFailure::malformed("decompressed size 0");
    if (size > maxDecompressedBytes)
        throw FontFailure::tooLarge("decompressed size over 16 MiB");
    // One spare byte shows a stream that holds more than it announced.
    QByteArray buffer(qsizetype(size + 1), '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(buffer.data());
    const std::int64_t written = compression == Compression::zlib ? inflateRaw(stream, out, size + 1)
                                                                  : decodeBrotli(stream, out, size + 1);
    if (written != size)
        throw FontFailure::malformed("decompressed stream of the wrong size");
    return FontBytes(std::move(buffer)).slice(0, size);
}

}  // namespace verrin::FontReaders
