/*
 * Turns values and point lists into big-endian font bytes. The chained writers append to one
 * buffer, glyph records are joined into matching glyf and loca tables, and sfnt places a map of
 * tables behind a directory. smallTrueType stops at the map, so a caller can patch, replace or
 * drop a table before passing it to sfnt. Nothing checks the tables against each other, so a
 * changed count or format has to be carried into the tables that depend on it.
 */
#include "tests/fonts/FontBuilder.h"

#include <algorithm>
#include <bit>

namespace verrin::test {

Bytes& Bytes::u8(int value)
{
    // The mask keeps the low byte, so negative values come out in two's complement: u16(-75)
    // appends FF B5.
    m_data.append(char(value & 0xFF));
    return *this;
}

Bytes& Bytes::u16(int value)
{
    return u8(value >> 8).u8(value);
}

Bytes& Bytes::u32(std::uint32_t value)
{
    return u16(int(value >> 16)).u16(int(value & 0xFFFF));
}

Bytes& Bytes::tag(const char* text)
{
    m_data.append(text, 4);
    return *this;
}

Bytes& Bytes::raw(const QByteArray& bytes)
{
    m_data.append(bytes);
    return *this;
}

Bytes& Bytes::bytes(std::initializer_list<int> values)
{
    for (const int value : values)
        u8(value);
    return *this;
}

Bytes& Bytes::zeros(int count)
{
    m_data.append(count, '\0');
    return *this;
}

QByteArray sfnt(const TableSet& tables, std::uint32_t version)
{
    const int count = int(tables.size());
    const int p = count ? int(std::bit_floor(unsigned(count))) : 0;
    Bytes font;
    // The search fields use the largest power of two not above the count: seven tables give p = 4,
    // hence 64, 2 and 48.
    font.u32(version).u16(count).u16(16 * p).u16(p ? std::countr_zero(unsigned(p)) : 0).u16(16 * (count - p));
    std::uint32_t offset = 12 + 16 * count;
    QByteArray body;
    for (const auto& [tag, bytes] : tables) {
        // The entry holds the unpadded length while the offset moves on by the padded one: a
        // 54-byte head takes 56 bytes of the body. The checksum stays 0.
        font.tag(tag.c_str()).u32(0).u32(offset).u32(std::uint32_t(bytes.size()));
        QByteArray padded = bytes;
        while (padded.size() % 4)
            padded.append('\0');
        body.append(padded);
        offset += std::uint32_t(padded.size());
    }
    return font.raw(body);
}

QByteArray simpleGlyphRecord(const std::vector<std::vector<std::pair<int, int>>>& contours)
{
    Bytes record;
    record.u16(int(contours.size())).zeros(8);
    int end = -1;
    for (const auto& contour : contours)
        record.u16(end += int(contour.size()));
    record.u16(0);
    for (const auto& contour : contours)
        for (std::size_t i = 0; i < contour.size(); ++i)
            record.u8(1);
    int previous = 0;
    for (const auto& contour : contours)
        for (const auto& point : contour) {
            // Deltas carry on across contours, so previous is reset only between the x and y
            // passes.
            record.u16(point.first - previous);
            previous = point.first;
        }
    previous = 0;
    for (const auto& contour : contours)
        for (const auto& point : contour) {
            record.u16(point.second - previous);
            previous = point.second;
        }
    return record;
}

std::pair<QByteArray, QByteArray> glyfAndLoca(const std::vector<QByteArray>& records)
{
    Bytes glyf, loca;
    for (const QByteArray& record : records) {
        loca.u32(std::uint32_t(glyf.size()));
        glyf.raw(record);
    }
    // The closing offset gives the last glyph an end; equal neighbours mean a glyph without an
    // outline.
    loca.u32(std::uint32_t(glyf.size()));
    return {glyf, loca};
}

TableSet smallTrueType(int glyphCount)
{
    TableSet tables;
    tables["head"] = Bytes().u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(3).u16(1000)
                         .zeros(16).u16(100).u16(0).u16(500).u16(400).u16(0).u16(8).u16(2).u16(1).u16(0);
    tables["maxp"] = Bytes().u32(0x00005000).u16(glyphCount);
    tables["hhea"] = Bytes().u32(0x00010000).u16(800).u16(0xFF38).u16(90).zeros(24).u16(glyphCount);
    Bytes hmtx;
    for (int g = 0; g < glyphCount; ++g)
        hmtx.u16(g == 1 ? 600 : 500).u16(g == 1 ? 100 : 0);
    tables["hmtx"] = hmtx;
    // One format 4 subtable: 'A' and 'B' on glyphs 1 and 2, then the 0xFFFF end segment.
    Bytes format4;
    // The delta wraps at 16 bits: 'A' is 65, 65 + 0xFFC0 = 0x10001, which leaves glyph 1.
    format4.u16(4).u16(32).u16(0).u16(4).u16(4).u16(1).u16(0)
        .u16('B').u16(0xFFFF).u16(0).u16('A').u16(0xFFFF)
        .u16((1 - 'A') & 0xFFFF).u16(1)
        .u16(0).u16(0);
    tables["cmap"] = Bytes().u16(0).u16(1).u16(3).u16(1).u32(12).raw(format4);
    std::vector<QByteArray> records(static_cast<std::size_t>(glyphCount));
    records[1] = simpleGlyphRecord({{{100, 0}, {100, 400}, {500, 400}, {500, 0}}});
    const auto [glyf, loca] = glyfAndLoca(records);
    tables["glyf"] = glyf;
    tables["loca"] = loca;
    return tables;
}

}  // namespace verrin::test
