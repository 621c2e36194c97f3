#pragma once

// A read-only view of a run of bytes inside a shared buffer: a font's input, a
// decompressed stream, a table or one glyph record. Copying a view never copies
// the bytes. Every read is big-endian and bounds-checked against the view and
// fails with FontFailure::Kind::malformed instead of reading outside it;
// offsets are relative to the start of the view.

#include "fonts/FontFailure.h"

#include <QByteArray>

#include <cstdint>

namespace verrin {

class FontBytes {
public:
    FontBytes() = default;
    // A view of the whole buffer, which it shares.
    explicit FontBytes(QByteArray buffer)
        : m_buffer(std::move(buffer)), m_data(reinterpret_cast<const std::uint8_t*>(m_buffer.constData())),
          m_count(m_buffer.size())
    {
    }

    std::int64_t count() const { return m_count; }
    const std::uint8_t* data() const { return m_data; }

    std::uint8_t byte(std::int64_t offset) const
    {
        if (offset < 0 || offset >= m_count)
            throw FontFailure::malformed("byte read outside the data");
        return m_data[offset];
    }
    std::uint16_t u16(std::int64_t offset) const
    {
        if (offset < 0 || offset > m_count - 2)
            throw FontFailure::malformed("16-bit read outside the data");
        return std::uint16_t(m_data[offset] << 8 | m_data[offset + 1]);
    }
    std::int16_t i16(std::int64_t offset) const { return std::int16_t(u16(offset)); }
    std::uint32_t u32(std::int64_t offset) const
    {
        return std::uint32_t(u16(offset)) << 16 | u16(offset + 2);
    }
    // The byte at `offset`, or 0 beyond the end: for signatures and tags, where
    // a short input is compared as if padded with zeros.
    std::uint8_t byteOrZero(std::int64_t offset) const
    {
        return offset >= 0 && offset < m_count ? m_data[offset] : 0;
    }
    // The four bytes at `offset` as a big-endian tag, bytes beyond the end as 0.
    std::uint32_t tagOrZero(std::int64_t offset) const
    {
        return std::uint32_t(byteOrZero(offset)) << 24 | std::uint32_t(byteOrZero(offset + 1)) << 16
            | std::uint32_t(byteOrZero(offset + 2)) << 8 | byteOrZero(offset + 3);
    }

    // The `count` bytes from `offset`, sharing the buffer; an empty view is allowed.
    FontBytes slice(std::int64_t offset, std::int64_t count) const
    {
        if (offset < 0 || count < 0 || offset > m_count || count > m_count - offset)
            throw FontFailure::malformed("slice outside the data");
        FontBytes view = *this;
        view.m_data = m_data + offset;
        view.m_count = count;
        return view;
    }

private:
    QByteArray m_buffer;
    const std::uint8_t* m_data = nullptr;
    std::int64_t m_count = 0;
};

// The four characters of a tag as a big-endian number ("CFF " with its blank).
constexpr std::uint32_t fontTag(const char (&text)[5])
{
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16
        | std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint8_t(text[3]);
}

// Sequential reads from a view, each advancing past what it read. A failed
// read throws and ends the decoding.
class ByteCursor {
public:
    explicit ByteCursor(FontBytes bytes, std::int64_t offset = 0) : m_bytes(std::move(bytes)), m_offset(offset) {}

    std::uint8_t byte() { return m_bytes.byte(advance(1)); }
    std::uint16_t u16() { return m_bytes.u16(advance(2)); }
    std::int16_t i16() { return m_bytes.i16(advance(2)); }
    std::uint32_t u32() { return m_bytes.u32(advance(4)); }
    // Four bytes as a tag; all four must be there.
    std::uint32_t tag() { return u32(); }

    std::int64_t offset() const { return m_offset; }
    bool atEnd() const { return m_offset >= m_bytes.count(); }

private:
    std::int64_t advance(std::int64_t size)
    {
        const std::int64_t at = m_offset;
        if (at > m_bytes.count() - size)
            throw FontFailure::malformed("read past the end of a stream");
        m_offset += size;
        return at;
    }

    FontBytes m_bytes;
    std::int64_t m_offset;
};

}  // namespace verrin
