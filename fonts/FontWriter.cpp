#include "fonts/FontWriter.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace verrin::FontWriter {

namespace {

// Coordinates are clamped to this: every coordinate and every difference
// between two coordinates then fits an i16.
constexpr double maxCoordinate = 16000;
constexpr std::size_t maxContoursPerGlyph = 32767;
constexpr std::int64_t maxPointsPerGlyph = 65535;
// kern subtable lengths are 16 bits: 10000 pairs of 6 bytes fit.
constexpr std::size_t maxPairsPerKernSubtable = 10000;

// Bytes written big-endian. The storage is a QByteArray, so that the font
// file is handed out without a copy.
class Output {
public:
    void u8(std::uint32_t value) { m_bytes.append(char(std::uint8_t(value))); }
    // A number's bytes go in with one append: one call per number, not per byte.
    void u16(std::int64_t value)
    {
        const char bytes[2] = {char(value >> 8), char(value)};
        m_bytes.append(bytes, 2);
    }
    void u32(std::int64_t value)
    {
        const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        m_bytes.append(bytes, 4);
    }
    void zeros(int count) { m_bytes.append(qsizetype(count), '\0'); }
    void append(const Output& other) { m_bytes.append(other.m_bytes); }
    void append(QByteArrayView text) { m_bytes.append(text); }
    void pad4()
    {
        while (m_bytes.size() % 4)
            m_bytes.append('\0');
    }
    void reserve(std::int64_t size) { m_bytes.reserve(qsizetype(size)); }
    // Makes room for `count` zero bytes at the end and returns where they start.
    std::uint8_t* grow(std::size_t count)
    {
        const qsizetype at = m_bytes.size();
        m_bytes.resize(at + qsizetype(count));
        std::uint8_t* room = data() + at;
        std::memset(room, 0, count);
        return room;
    }
    std::int64_t size() const { return std::int64_t(m_bytes.size()); }
    std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(m_bytes.data()); }
    const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(m_bytes.constData()); }
    QByteArray take() { return std::move(m_bytes); }

    // The table checksum of `count` bytes from `start`.
    std::uint32_t checksum(std::int64_t start, std::int64_t count) const
    {
        std::uint32_t sum = 0;
        const std::uint8_t* b = data() + start;
        std::int64_t i = 0;
        for (; i + 4 <= count; i += 4)
            sum += qFromBigEndian<std::uint32_t>(b + i);
        // A last partial word is completed with zeros.
        std::uint32_t last = 0;
        for (std::int64_t k = 0; k < 4; ++k)
            last = last << 8 | (i + k < count ? b[i + k] : 0);
        return sum + (i < count ? last : 0);
    }
    std::uint32_t checksum() const { return checksum(0, size()); }

private:
    QByteArray m_bytes;
};

// Rounded half away from zero, then clamped; what is not finite gives 0. Within
// one unit of the limit, where nearly every coordinate lies, the fraction is
// exact, so halves are found without a call into the maths library.
int clampedCoordinate(double value)
{
    constexpr double reach = maxCoordinate + 1;
    // One well-predicted test for the rare value beyond reach or not finite.
    if (!(std::abs(value) <= reach))
        return !std::isfinite(value) ? 0 : value > 0 ? int(maxCoordinate) : int(-maxCoordinate);
    const int whole = int(value);
    const double fraction = value - whole;
    // Without branches: the fractions of a font's points are as good as random.
    const int rounded = whole + int(fraction >= 0.5) - int(fraction <= -0.5);
    return std::clamp(rounded, int(-maxCoordinate), int(maxCoordinate));
}

struct Point {
    int x, y;
    bool onCurve;
};

struct Bounds {
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// One glyph's points cut to the per-glyph limits, whole contours only, with
// the index after each contour's last point, and their bounds where there
// are any. Reused from glyph to glyph.
struct GlyphPoints {
    std::vector<Point> points;
    std::vector<std::int64_t> ends;
    Bounds box;

    void take(const FontFile::Outline& outline)
    {
        points.clear();
        ends.clear();
        // The bounds are found while the points are converted, so that the
        // model's points, most of a large font's memory, are read once.
        Bounds b{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                 std::numeric_limits<int>::min()};
        for (const FontFile::Contour& contour : outline) {
            if (contour.empty())
                continue;
            if (ends.size() >= maxContoursPerGlyph || std::int64_t(points.size() + contour.size()) > maxPointsPerGlyph)
                break;
            const std::size_t start = points.size();
            points.resize(start + contour.size());
            Point* out = points.data() + start;
            for (const FontFile::Point& p : contour) {
                const Point q{clampedCoordinate(p.x), clampedCoordinate(p.y), p.onCurve};
                b = {std::min(b.xMin, q.x), std::min(b.yMin, q.y), std::max(b.xMax, q.x), std::max(b.yMax, q.y)};
                *out++ = q;
            }
            ends.push_back(std::int64_t(points.size()));
        }
        box = b;
    }
};

struct Glyphs {
    std::int64_t glyfStart = 0;  // where the glyf table begins in the file
    Output loca, hmtx;
    Bounds font;
    int advanceWidthMax = 0;
    int minLeftSideBearing = 0;
    int minRightSideBearing = 0;
    int xMaxExtent = 0;
    int maxPoints = 0;
    int maxContours = 0;
};

// The simple-glyph record: every flag is 0 or 1 (no repeats, no short
// vectors), so its size is known before it is written.
void writeGlyph(Output& glyf, const GlyphPoints& glyph, const Bounds& box)
{
    const std::size_t points = glyph.points.size();
    const std::size_t size = 12 + 2 * glyph.ends.size() + 5 * points;
    std::uint8_t* out = glyf.grow((size + 3) / 4 * 4);
    auto put16 = [&out](std::int64_t value) {
        out[0] = std::uint8_t(value >> 8);
        out[1] = std::uint8_t(value);
        out += 2;
    };
    put16(std::int64_t(glyph.ends.size()));
    put16(box.xMin);
    put16(box.yMin);
    put16(box.xMax);
    put16(box.yMax);
    for (const std::int64_t end : glyph.ends)
        put16(end - 1);
    put16(0);  // no instructions
    // Flags, x deltas and y deltas, filled side by side in one pass.
    std::uint8_t* flags = out;
    std::uint8_t* xs = flags + points;
    std::uint8_t* ys = xs + 2 * points;
    Point previous{0, 0, true};
    for (const Point& p : glyph.points) {
        *flags++ = p.onCurve ? 1 : 0;
        const int dx = p.x - previous.x, dy = p.y - previous.y;
        xs[0] = std::uint8_t(dx >> 8);
        xs[1] = std::uint8_t(dx);
        ys[0] = std::uint8_t(dy >> 8);
        ys[1] = std::uint8_t(dy);
        xs += 2;
        ys += 2;
        previous = p;
    }
    // The padding to 4 bytes was zeroed by grow().
}

// The most the glyph records of `font` take.
std::int64_t glyfBound(const FontFile& font)
{
    std::int64_t bytes = 16 * std::int64_t(font.glyphs.size());
    for (const FontFile::Outline& outline : font.glyphs) {
        bytes += 2 * std::int64_t(outline.size());
        for (const FontFile::Contour& contour : outline)
            bytes += 5 * std::int64_t(contour.size());
    }
    return bytes;
}

// Appends the glyf table to `file`, gathering loca, hmtx and the figures of
// the other tables on the way. The records go straight into the file: a
// large font's glyf table is most of it, and a copy costs fresh pages.
Glyphs writeGlyphs(const FontFile& font, Output& file)
{
    Glyphs out;
    out.glyfStart = file.size();
    out.loca.reserve(4 * (std::int64_t(font.glyphs.size()) + 1));
    out.hmtx.reserve(4 * std::int64_t(font.glyphs.size()));
    bool anyPoints = false;
    GlyphPoints glyph;
    for (std::size_t g = 0; g < font.glyphs.size(); ++g) {
        out.loca.u32(file.size() - out.glyfStart);
        glyph.take(font.glyphs[g]);
        const int advance = g < font.advances.size() ? std::clamp(font.advances[g], 0, 65535) : 0;
        out.advanceWidthMax = std::max(out.advanceWidthMax, advance);
        if (glyph.points.empty()) {
            out.hmtx.u16(advance);
            out.hmtx.u16(0);
            continue;
        }
        const Bounds& box = glyph.box;
        if (!anyPoints) {
            out.font = box;
            anyPoints = true;
        } else {
            out.font = {std::min(out.font.xMin, box.xMin), std::min(out.font.yMin, box.yMin),
                        std::max(out.font.xMax, box.xMax), std::max(out.font.yMax, box.yMax)};
        }
        out.hmtx.u16(advance);
        out.hmtx.u16(box.xMin);
        out.minLeftSideBearing = std::min(out.minLeftSideBearing, box.xMin);
        out.minRightSideBearing = std::min(out.minRightSideBearing, advance - box.xMax);
        out.xMaxExtent = std::max(out.xMaxExtent, box.xMax);
        out.maxPoints = std::max(out.maxPoints, int(glyph.points.size()));
        out.maxContours = std::max(out.maxContours, int(glyph.ends.size()));
        writeGlyph(file, glyph, box);
    }
    out.loca.u32(file.size() - out.glyfStart);
    return out;
}

Output head(const FontFile& font, const Glyphs& glyphs)
{
    Output t;
    t.u32(0x00010000);
    t.u32(0x00010000);
    t.u32(0);  // checkSumAdjustment, set last
    t.u32(0x5F0F3CF5);
    t.u16(3);
    t.u16(font.unitsPerEm);
    t.zeros(16);  // created and modified: none, so the bytes never depend on the clock
    t.u16(glyphs.font.xMin);
    t.u16(glyphs.font.yMin);
    t.u16(glyphs.font.xMax);
    t.u16(glyphs.font.yMax);
    t.u16((font.weight >= 600 ? 1 : 0) | (font.italic ? 2 : 0));
    t.u16(8);
    t.u16(2);
    t.u16(1);  // long loca
    t.u16(0);
    return t;
}

Output hhea(const FontFile& font, const Glyphs& glyphs)
{
    Output t;
    t.u32(0x00010000);
    t.u16(font.ascender);
    t.u16(font.descender);
    t.u16(font.lineGap);
    t.u16(glyphs.advanceWidthMax);
    t.u16(glyphs.minLeftSideBearing);
    t.u16(glyphs.minRightSideBearing);
    t.u16(glyphs.xMaxExtent);
    t.u16(1);  // caret slope rise
    t.u16(0);
    t.u16(0);
    t.zeros(8);
    t.u16(0);
    t.u16(std::int64_t(font.glyphs.size()));
    return t;
}

Output maxp(const FontFile& font, const Glyphs& glyphs)
{
    Output t;
    t.u32(0x00010000);
    t.u16(std::int64_t(font.glyphs.size()));
    t.u16(glyphs.maxPoints);
    t.u16(glyphs.maxContours);
    t.u16(0);
    t.u16(0);
    t.u16(2);  // maxZones
    t.zeros(18);
    return t;
}

// The OS/2 table of version 4 has a fixed size.
constexpr std::int64_t os2Bytes = 96;

Output os2(const FontFile& font, const Glyphs& glyphs)
{
    const std::int64_t upm = font.unitsPerEm;
    auto percent = [&](std::int64_t value) { return upm * value / 100; };
    const bool bold = font.weight >= 600;
    Output t;
    t.u16(4);
    t.u16(glyphs.advanceWidthMax / 2);
    t.u16(font.weight);
    t.u16(5);
    t.u16(0);
    t.u16(percent(65));
    t.u16(percent(60));
    t.u16(0);
    t.u16(percent(7));
    t.u16(percent(65));
    t.u16(percent(60));
    t.u16(0);
    t.u16(percent(35));
    t.u16(font.underlineThickness > 1 ? font.underlineThickness : 1);
    t.u16(percent(22));
    t.u16(0);
    t.zeros(10);  // panose
    t.zeros(16);  // Unicode ranges
    t.append(QByteArrayLiteral("NONE"));
    t.u16(0x80 | (bold ? 0x20 : 0) | (font.italic ? 0x01 : 0) | (!bold && !font.italic ? 0x40 : 0));
    const bool none = font.characters.empty();
    t.u16(none ? 0 : std::min<std::int64_t>(font.characters.front().code, 0xFFFF));
    t.u16(none ? 0 : std::min<std::int64_t>(font.characters.back().code, 0xFFFF));
    t.u16(font.ascender);
    t.u16(font.descender);
    t.u16(font.lineGap);
    t.u16(std::clamp(std::max(font.ascender, glyphs.font.yMax), 0, 65535));
    t.u16(std::clamp(std::max(-font.descender, -glyphs.font.yMin), 0, 65535));
    t.u32(1);
    t.u32(0);
    t.u16(font.xHeight ? *font.xHeight : upm / 2);
    t.u16(font.capHeight ? *font.capHeight : upm * 7 / 10);
    t.u16(0);
    t.u16(32);
    t.u16(0);
    return t;
}

Output post(const FontFile& font)
{
    Output t;
    t.u32(0x00030000);
    t.u32(0);
    t.u16(font.underlinePosition);
    t.u16(font.underlineThickness);
    t.zeros(20);
    return t;
}

Output cmap(const FontFile& font)
{
    struct Group {
        std::int64_t start, end, glyph;
    };
    std::vector<Group> groups;
    for (const FontFile::Mapping& m : font.characters) {
        if (!groups.empty()) {
            Group& last = groups.back();
            if (m.code == last.end + 1 && m.glyph == last.glyph + (m.code - last.start)) {
                last.end = m.code;
                continue;
            }
        }
        groups.push_back({m.code, m.code, m.glyph});
    }
    Output t;
    t.u16(0);
    t.u16(2);
    t.u16(0);
    t.u16(4);
    t.u32(20);
    t.u16(3);
    t.u16(10);
    t.u32(20);
    t.u16(12);
    t.u16(0);
    t.u32(16 + 12 * std::int64_t(groups.size()));
    t.u32(0);
    t.u32(std::int64_t(groups.size()));
    for (const Group& group : groups) {
        t.u32(group.start);
        t.u32(group.end);
        t.u32(group.glyph);
    }
    return t;
}

Output name(const QString& text)
{
    const int nameIds[] = {1, 2, 4, 6};
    const QString strings[] = {text, QStringLiteral("Regular"), text, text};
    Output storage;
    Output t;
    t.u16(0);
    t.u16(4);
    t.u16(6 + 4 * 12);
    for (int i = 0; i < 4; ++i) {
        const std::int64_t offset = storage.size();
        for (const QChar unit : strings[i])
            storage.u16(unit.unicode());
        t.u16(3);
        t.u16(1);
        t.u16(0x0409);
        t.u16(nameIds[i]);
        t.u16((strings[i].size() % 32768) * 2);
        t.u16(offset);
    }
    t.append(storage);
    return t;
}

// The largest power of two not above n (n ≥ 1).
std::int64_t floorPowerOfTwo(std::int64_t n)
{
    return std::int64_t(std::bit_floor(std::uint64_t(n)));
}

Output kern(const FontFile& font)
{
    const std::vector<FontFile::Pair>& pairs = font.kerning;
    const std::size_t runs = (pairs.size() + maxPairsPerKernSubtable - 1) / maxPairsPerKernSubtable;
    Output t;
    t.u16(0);
    t.u16(std::int64_t(runs));
    for (std::size_t r = 0; r < runs; ++r) {
        const std::size_t first = r * maxPairsPerKernSubtable;
        const std::int64_t n = std::int64_t(std::min(maxPairsPerKernSubtable, pairs.size() - first));
        const std::int64_t p = floorPowerOfTwo(n);
        t.u16(0);
        t.u16(6 * n + 14);
        t.u16(1);
        t.u16(n);
        t.u16(6 * p);
        t.u16(std::countr_zero(std::uint64_t(p)));
        t.u16(6 * (n - p));
        for (std::int64_t i = 0; i < n; ++i) {
            const FontFile::Pair& pair = pairs[first + std::size_t(i)];
            t.u16(pair.left);
            t.u16(pair.right);
            t.u16(std::clamp(pair.value, -32768, 32767));
        }
    }
    return t;
}

std::int64_t padded(std::int64_t size)
{
    return (size + 3) / 4 * 4;
}

}  // namespace

// The file is written once, in place: the directory and the two tables that
// come before glyf by their tags (OS/2 and cmap) are left as room and filled
// once the glyphs are written, the other tables are appended after glyf.
QByteArray write(const FontFile& font, const QString& fontName)
{
    const Output cmapTable = cmap(font);
    const std::int64_t numTables = font.kerning.empty() ? 10 : 11;
    const std::int64_t os2Offset = 12 + 16 * numTables;
    const std::int64_t cmapOffset = os2Offset + os2Bytes;
    // Room for the tables after glyf: loca and hmtx, kern, name and the fixed ones.
    const std::int64_t tailBound = 8 * (std::int64_t(font.glyphs.size()) + 1)
        + 6 * std::int64_t(font.kerning.size()) + 8 * std::int64_t(fontName.size()) + 4096;
    Output file;
    file.reserve(cmapOffset + padded(cmapTable.size()) + glyfBound(font) + tailBound);
    file.grow(std::size_t(cmapOffset + padded(cmapTable.size())));
    const Glyphs glyphs = writeGlyphs(font, file);

    struct Entry {
        const char* tag;
        std::int64_t offset;
        std::int64_t size;
    };
    std::vector<Entry> entries;
    const auto fill = [&](const char* tag, std::int64_t offset, const Output& table) {
        std::memcpy(file.data() + offset, table.data(), std::size_t(table.size()));
        entries.push_back({tag, offset, table.size()});
    };
    const auto append = [&](const char* tag, const Output& table) {
        entries.push_back({tag, file.size(), table.size()});
        file.append(table);
        file.pad4();
    };
    const Output os2Table = os2(font, glyphs);
    Q_ASSERT(os2Table.size() == os2Bytes);
    fill("OS/2", os2Offset, os2Table);
    fill("cmap", cmapOffset, cmapTable);
    entries.push_back({"glyf", glyphs.glyfStart, file.size() - glyphs.glyfStart});
    append("head", head(font, glyphs));
    append("hhea", hhea(font, glyphs));
    append("hmtx", glyphs.hmtx);
    if (!font.kerning.empty())
        append("kern", kern(font));
    append("loca", glyphs.loca);
    append("maxp", maxp(font, glyphs));
    append("name", name(fontName));
    append("post", post(font));
    Q_ASSERT(std::int64_t(entries.size()) == numTables);

    const std::int64_t p = floorPowerOfTwo(numTables);
    Output directory;
    directory.u32(0x00010000);
    directory.u16(numTables);
    directory.u16(16 * p);
    directory.u16(std::countr_zero(std::uint64_t(p)));
    directory.u16(16 * (numTables - p));
    std::int64_t headOffset = 0;
    // The file is the directory and the tables, each starting on a word and
    // padded with zeros, so its checksum is the sum of theirs.
    std::uint32_t tablesChecksum = 0;
    for (const Entry& entry : entries) {
        const std::uint32_t checksum = file.checksum(entry.offset, entry.size);
        tablesChecksum += checksum;
        directory.append(QByteArrayView(entry.tag, 4));
        directory.u32(checksum);
        directory.u32(entry.offset);
        directory.u32(entry.size);
        if (QByteArrayView(entry.tag, 4) == "head")
            headOffset = entry.offset;
    }
    std::memcpy(file.data(), directory.data(), std::size_t(directory.size()));
    Q_ASSERT(file.checksum() == directory.checksum() + tablesChecksum);
    const std::uint32_t adjustment = 0xB1B0AFBAu - directory.checksum() - tablesChecksum;
    for (int k = 0; k < 4; ++k)
        file.data()[headOffset + 8 + k] = std::uint8_t(adjustment >> (24 - 8 * k));
    return file.take();
}

}  // namespace verrin::FontWriter
