// WOFF2: one Brotli stream holding the tables end to end, with glyf and loca
// usually stored in the glyph transform and hmtx possibly without its side
// bearings.

#include "fonts/FontReaders_p.h"

#include <algorithm>

namespace verrin::FontReaders {

// Unpacks a WOFF2 font in two stages. The first reads the directory, adds up the table lengths to
// learn the size of the decompressed stream, decompresses once and cuts the result into tables in
// directory order. The second takes a transformed glyf table and rebuilds the outlines from five
// streams read side by side. Those streams hold no offsets for single glyphs, so each value has to
// be consumed in turn, even one that is not used.
const std::array<std::uint32_t, 63> woff2KnownTags = {
    fontTag("cmap"), fontTag("head"), fontTag("hhea"), fontTag("hmtx"), fontTag("maxp"), fontTag("name"),
    fontTag("OS/2"), fontTag("post"), fontTag("cvt "), fontTag("fpgm"), fontTag("glyf"), fontTag("loca"),
    fontTag("prep"), fontTag("CFF "), fontTag("VORG"), fontTag("EBDT"), fontTag("EBLC"), fontTag("gasp"),
    fontTag("hdmx"), fontTag("kern"), fontTag("LTSH"), fontTag("PCLT"), fontTag("VDMX"), fontTag("vhea"),
    fontTag("vmtx"), fontTag("BASE"), fontTag("GDEF"), fontTag("GPOS"), fontTag("GSUB"), fontTag("EBSC"),
    fontTag("JSTF"), fontTag("MATH"), fontTag("CBDT"), fontTag("CBLC"), fontTag("COLR"), fontTag("CPAL"),
    fontTag("SVG "), fontTag("sbix"), fontTag("acnt"), fontTag("avar"), fontTag("bdat"), fontTag("bloc"),
    fontTag("bsln"), fontTag("cvar"), fontTag("fdsc"), fontTag("feat"), fontTag("fmtx"), fontTag("fvar"),
    fontTag("gvar"), fontTag("hsty"), fontTag("just"), fontTag("lcar"), fontTag("mort"), fontTag("morx"),
    fontTag("opbd"), fontTag("prop"), fontTag("trak"), fontTag("Zapf"), fontTag("Silf"), fontTag("Glat"),
    fontTag("Gloc"), fontTag("Feat"), fontTag("Sill"),
};

// Seven bits a byte, highest first, with the top bit set on all but the last: 0x83 0x10 gives 3 *
// 128 + 16 = 400.
std::uint32_t readUIntBase128(ByteCursor& cursor)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        const std::uint8_t b = cursor.byte();
        if (i == 0 && b == 0x80)
            throw FontFailure::malformed("UIntBase128 with a leading zero");
        // Tested before the shift, while the seven bits about to be pushed out can still be seen.
        if (value & 0xFE000000u)
            throw FontFailure::malformed("UIntBase128 over 32 bits");
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80))
            return value;
    }
    throw FontFailure::malformed("UIntBase128 longer than five bytes");
}

// Codes up to 252 stand for themselves. 255 then 10 gives 263, 254 then 10 gives 516, and 253
// announces a full 16-bit value. The ranges overlap, so 506 can be written in more than one way.
std::uint16_t read255UInt16(ByteCursor& cursor)
{
    const std::uint8_t code = cursor.byte();
    switch (code) {
    case 253:
        return cursor.u16();
    case 255:
        return std::uint16_t(253 + cursor.byte());
    case 254:
        return std::uint16_t(506 + cursor.byte());
    default:
        return code;
    }
}

// The low seven bits of the flag choose how many bytes follow, how they are split between x and y,
// and the signs; the top bit is left to the caller. With f = 3 and a byte of 5, x stays and y
// moves by 256 + 5 = 261; f = 2 gives -261.
std::pair<int, int> readTriplet(std::uint8_t flag, ByteCursor& glyphStream)
{
    // The sign of a delta is its flag bit: set means positive.
    auto signedBy = [](int bit, int value) { return bit & 1 ? value : -value; };
    const int f = flag & 0x7F;
    if (f < 10)
        return {0, signedBy(f, ((f & 14) << 7) + glyphStream.byte())};
    if (f < 20)
        return {signedBy(f, (((f - 10) & 14) << 7) + glyphStream.byte()), 0};
    if (f < 84) {
        const int b0 = f - 20;
        const int b1 = glyphStream.byte();
        // One byte holds both deltas, four bits each, and b0 adds a multiple of 16 to each. For f
        // = 41 and the byte 0x25, b0 is 21: x is 1 + 16 + 2 = 19 and y is -(1 + 16 + 5) = -22.
        return {signedBy(f, 1 + (b0 & 0x30) + (b1 >> 4)), signedBy(f >> 1, 1 + ((b0 & 0x0C) << 2) + (b1 & 0x0F))};
    }
    if (f < 120) {
        const int b0 = f - 84;
        const int x = glyphStream.byte();
        const int y = glyphStream.byte();
        // b0 / 12 and (b0 % 12) >> 2 each run from 0 to 2 and count steps of 256. For f = 103, b0
        // is 19, so bytes 10 and 20 give 267 and 277.
        return {signedBy(f, 1 + ((b0 / 12) << 8) + x), signedBy(f >> 1, 1 + (((b0 % 12) >> 2) << 8) + y)};
    }
    if (f < 124) {
        const int b1 = glyphStream.byte();
        const int b2 = glyphStream.byte();
        const int b3 = glyphStream.byte();
        // Three bytes make two 12-bit values: 0x12 0x34 0x56 gives 0x123 and 0x456 before the
        // signs.
        return {signedBy(f, (b1 << 4) + (b2 >> 4)), signedBy(f >> 1, ((b2 & 0x0F) << 8) + b3)};
    }
    const int x = glyphStream.u16();
    const int y = glyphStream.u16();
    return {signedBy(f, x), signedBy(f >> 1, y)};
}

namespace {

struct Entry {
    std::uint32_t tag;
    // The length in the decompressed stream, which for a transformed table is not the original
    // length.
    std::int64_t storedLength;
    bool transformed;
};

}  // namespace

Woff2Font woff2Tables(const FontBytes& font, FontBudget& budget)
{
    if (font.tagOrZero(4) == fontTag("ttcf"))
        throw FontFailure::unsupported("WOFF2 font collection");
    const int numTables = font.u16(12);
    const std::int64_t totalCompressedSize = font.u32(20);

    ByteCursor cursor(font, 48);
    std::vector<Entry> entries;
    entries.reserve(std::size_t(numTables));
    std::int64_t total = 0;
    for (int i = 0; i < numTables; ++i) {
        const std::uint8_t flags = cursor.byte();
        const int index = flags & 0x3F;
        // 63 is one past the last known tag and means that the tag itself follows, so the array
        // index stays within 0 to 62.
        const std::uint32_t tag = index == 63 ? cursor.tag() : woff2KnownTags[std::size_t(index)];
        const std::int64_t origLength = readUIntBase128(cursor);
        const int version = flags >> 6;
        const bool glyfOrLoca = tag == fontTag("glyf") || tag == fontTag("loca");
        // The version that means "stored as is" is 3 for glyf and loca but 0 for the rest. Flags
        // 0x0A are thus a transformed glyf, and 0xCA a plain one.
        const bool transformed = glyfOrLoca ? version != 3 : version != 0;
        const std::int64_t stored = transformed ? std::int64_t(readUIntBase128(cursor)) : origLength;
        // Tables that are not kept count too, as they have to be decompressed along with the
        // others.
        if (total + stored > maxDecompressedBytes || origLength > maxDecompressedBytes)
            throw FontFailure::tooLarge("WOFF2 tables over 16 MiB");
        total += stored;
        entries.push_back({tag, stored, transformed});
    }
    // Charged before decompressing, so that a spent budget stops the work before it starts.
    budget.charge(std::max<std::int64_t>(1, total / 16));

    // The compressed stream starts right after the last directory entry, so the loop above must
    // have read them all.
    const FontBytes compressed = font.slice(cursor.offset(), totalCompressedSize);
    const FontBytes data = decompress(compressed, Compression::brotli, total);

    Woff2Font result;
    std::int64_t offset = 0;
    for (const Entry& entry : entries) {
        const FontBytes bytes = data.slice(offset, entry.storedLength);
        // Moves on before the table is looked up, because a skipped table still takes up its place
        // in the stream.
        offset += entry.storedLength;
        const std::optional<Table> table = keptTable(entry.tag);
        if (!table)
            continue;
        if (!entry.transformed) {
            result.tables.set(*table, bytes);
        } else if (*table == Table::glyf) {
            result.transformedGlyf = bytes;
        } else if (*table == Table::hmtx) {
            result.tables.set(*table, bytes);
            // The bytes alone do not tell the form; horizontalMetrics needs this to read them.
            result.hmtx = HmtxForm::transformed;
        } else if (*table != Table::loca) {
            throw FontFailure::unsupported("WOFF2 table stored in an unknown transform");
        }
    }
    return result;
}

std::vector<FontFile::Raw> woff2Glyphs(const FontBytes& glyf, int glyphCount, FontBudget& budget)
{
    if (glyf.u16(4) != glyphCount)
        throw FontFailure::malformed("WOFF2 glyf glyph count differs from maxp");
    std::int64_t offset = 36;
    // Each call starts where the previous stream ended, so the calls below must keep the order in
    // which the streams are stored.
    auto stream = [&](std::int64_t sizeAt) {
        const std::int64_t size = glyf.u32(sizeAt);
        ByteCursor cursor(glyf.slice(offset, size));
        offset += size;
        return cursor;
    };
    ByteCursor contourCounts = stream(8);
    ByteCursor pointCounts = stream(12);
    ByteCursor flagStream = stream(16);
    ByteCursor glyphStream = stream(20);
    ByteCursor compositeStream = stream(24);

    std::vector<FontFile::Raw> raws;
    raws.reserve(std::size_t(glyphCount));
    std::vector<int> contourSizes;
    for (int g = 0; g < glyphCount; ++g) {
        budget.charge(1);
        const int contourCount = contourCounts.i16();
        if (contourCount == 0) {
            raws.emplace_back(FontFile::Outline());
            continue;
        }
        if (contourCount < 0) {
            Components components = readComponents(compositeStream);
            // The length sits in the glyph stream, although the components come from another. Left
            // unread, it would be taken for the next glyph's first delta.
            if (components.instructionsFollow)
                read255UInt16(glyphStream);
            raws.emplace_back(std::move(components.list));
            continue;
        }
        contourSizes.clear();
        std::int64_t points = 0;
        for (int c = 0; c < contourCount; ++c) {
            contourSizes.push_back(read255UInt16(pointCounts));
            points += contourSizes.back();
        }
        // The point total is known before any flag is read, so the charge comes ahead of building
        // the contours.
        budget.charge(std::max<std::int64_t>(1, 4 * points));
        FontFile::Outline outline;
        outline.reserve(contourSizes.size());
        // Deltas run on from one contour to the next, so the position is reset for each glyph, not
        // for each contour.
        std::int64_t x = 0, y = 0;
        for (const int size : contourSizes) {
            FontFile::Contour contour;
            contour.reserve(std::size_t(size));
            for (int p = 0; p < size; ++p) {
                const std::uint8_t flag = flagStream.byte();
                const auto [dx, dy] = readTriplet(flag, glyphStream);
                x += dx;
                y += dy;
                contour.push_back({double(x), double(y), (flag & 0x80) == 0});
            }
            outline.push_back(std::move(contour));
        }
        read255UInt16(glyphStream);  // the instructions' length; they are dropped
        raws.emplace_back(std::move(outline));
    }
    return raws;
}

}  // namespace verrin::FontReaders
