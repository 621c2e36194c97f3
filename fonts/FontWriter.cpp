#include "fonts/FontWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace verrin::FontWriter {

namespace {

// Coordinates are clamped to this: every coordinate and every difference
// between two coordinates then fits an i16.
constexpr double maxCoordinate = 16000;
constexpr std::size_t maxContoursPerGlyph = 32767;
constexpr std::int64_t maxPointsPerGlyph = 65535;
// kern subtable lengths are 16 bits: 10000 pairs of 6 bytes fit.
constexpr std::size_t maxPairsPerKernSubtable = 10000;

class Output {
public:
    void u8(std::uint32_t value) { m_bytes.push_back(std::uint8_t(value)); }
    void u16(std::int64_t value)
    {
        u8(std::uint32_t(value >> 8));
        u8(std::uint32_t(value));
    }
    void u32(std::int64_t value)
    {
        u16(value >> 16);
        u16(value);
    }
    void zeros(int count) { m_bytes.insert(m_bytes.end(), std::size_t(count), 0); }
    void append(const Output& other) { m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end()); }
    void append(QByteArrayView text) { m_bytes.insert(m_bytes.end(), text.begin(), text.end()); }
    void pad4()
    {
        while (m_bytes.size() % 4)
            m_bytes.push_back(0);
    }
    void reserve(std::size_t size) { m_bytes.reserve(size); }
    // Makes room for `count` bytes at the end and returns where they start.
    std::uint8_t* grow(std::size_t count)
    {
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + count);
        return m_bytes.data() + at;
    }
    std::int64_t size() const { return std::int64_t(m_bytes.size()); }
    std::uint8_t* data() { return m_bytes.data(); }
    QByteArray toByteArray() const { return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), qsizetype(m_bytes.size())); }

    std::uint32_t checksum() const
    {
        std::uint32_t sum = 0;
        const std::size_t count = m_bytes.size();
        const std::uint8_t* b = m_bytes.data();
        std::size_t i = 0;
        for (; i + 4 <= count; i += 4)
            sum += std::uint32_t(b[i]) << 24 | std::uint32_t(b[i + 1]) << 16 | std::uint32_t(b[i + 2]) << 8 | b[i + 3];
        // A last partial word is completed with zeros.
        std::uint32_t last = 0;
        for (std::size_t k = 0; k < 4; ++k)
            last = last << 8 | (i + k < count ? b[i + k] : 0);
        return sum + (i < count ? last : 0);
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Rounded half away from zero, then clamped. Clamping first makes the
// fraction exact, so halves are found without a call into the maths library.
int clampedCoordinate(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double clamped = std::clamp(value, -maxCoordinate - 1, maxCoordinate + 1);
    int whole = int(clamped);
    const double fraction = clamped - whole;
    if (fraction >= 0.5)
        ++whole;
    else if (fraction <= -0.5)
        --whole;
    return std::clamp(whole, int(-maxCoordinate), int(maxCoordinate));
}

struct Point {
    int x, y;
    bool onCurve;
};

// One glyph's points cut to the per-glyph limits, whole contours only, with
// the index after each contour's last point. Reused from glyph to glyph.
struct GlyphPoints {
    std::vector<Point> points;
    std::vector<std::int64_t> ends;

    void take(const FontFile::Outline& outline)
    {
        points.clear();
        ends.clear();
        for (const FontFile::Contour& contour : outline) {
            if (contour.empty())
                continue;
            if (ends.size() >= maxContoursPerGlyph || std::int64_t(points.size() + contour.size()) > maxPointsPerGlyph)
                break;
            for (const FontFile::Point& p : contour)
                points.push_back({clampedCoordinate(p.x), clampedCoordinate(p.y), p.onCurve});
            ends.push_back(std::int64_t(points.size()));
        }
    }
};

struct Bounds {
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

struct Glyphs {
    Output glyf, loca, hmtx;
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
    for (const Point& p : glyph.points)
        *out++ = p.onCurve ? 1 : 0;
    int previous = 0;
    for (const Point& p : glyph.points) {
        put16(p.x - previous);
        previous = p.x;
    }
    previous = 0;
    for (const Point& p : glyph.points) {
        put16(p.y - previous);
        previous = p.y;
    }
    // The padding to 4 bytes was zeroed by grow().
}

Glyphs writeGlyphs(const FontFile& font)
{
    Glyphs out;
    std::size_t pointCount = 0;
    for (const FontFile::Outline& outline : font.glyphs)
        for (const FontFile::Contour& contour : outline)
            pointCount += contour.size();
    out.glyf.reserve(pointCount * 5 + font.glyphs.size() * 16);
    out.loca.reserve(4 * (font.glyphs.size() + 1));
    out.hmtx.reserve(4 * font.glyphs.size());
    bool anyPoints = false;
    GlyphPoints glyph;
    for (std::size_t g = 0; g < font.glyphs.size(); ++g) {
        out.loca.u32(out.glyf.size());
        glyph.take(font.glyphs[g]);
        const int advance = g < font.advances.size() ? std::clamp(font.advances[g], 0, 65535) : 0;
        out.advanceWidthMax = std::max(out.advanceWidthMax, advance);
        if (glyph.points.empty()) {
            out.hmtx.u16(advance);
            out.hmtx.u16(0);
            continue;
        }
        Bounds box{glyph.points[0].x, glyph.points[0].y, glyph.points[0].x, glyph.points[0].y};
        for (const Point& p : glyph.points) {
            box.xMin = std::min(box.xMin, p.x);
            box.yMin = std::min(box.yMin, p.y);
            box.xMax = std::max(box.xMax, p.x);
            box.yMax = std::max(box.yMax, p.y);
        }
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
        writeGlyph(out.glyf, glyph, box);
    }
    out.loca.u32(out.glyf.size());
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

}  // namespace

QByteArray write(const FontFile& font, const QString& fontName)
{
    Glyphs glyphs = writeGlyphs(font);
    struct Entry {
        const char* tag;
        Output table;
    };
    std::vector<Entry> entries;
    entries.push_back({"OS/2", os2(font, glyphs)});
    entries.push_back({"cmap", cmap(font)});
    entries.push_back({"glyf", std::move(glyphs.glyf)});
    entries.push_back({"head", head(font, glyphs)});
    entries.push_back({"hhea", hhea(font, glyphs)});
    entries.push_back({"hmtx", std::move(glyphs.hmtx)});
    if (!font.kerning.empty())
        entries.push_back({"kern", kern(font)});
    entries.push_back({"loca", std::move(glyphs.loca)});
    entries.push_back({"maxp", maxp(font, glyphs)});
    entries.push_back({"name", name(fontName)});
    entries.push_back({"post", post(font)});

    const std::int64_t numTables = std::int64_t(entries.size());
    const std::int64_t p = floorPowerOfTwo(numTables);
    Output file;
    file.u32(0x00010000);
    file.u16(numTables);
    file.u16(16 * p);
    file.u16(std::countr_zero(std::uint64_t(p)));
    file.u16(16 * (numTables - p));
    std::int64_t offset = 12 + 16 * numTables;
    std::int64_t headOffset = 0;
    for (const Entry& entry : entries) {
        file.append(QByteArrayView(entry.tag, 4));
        file.u32(entry.table.checksum());
        file.u32(offset);
        file.u32(entry.table.size());
        if (QByteArrayView(entry.tag, 4) == "head")
            headOffset = offset;
        offset += (entry.table.size() + 3) / 4 * 4;
    }
    file.reserve(std::size_t(offset));
    for (const Entry& entry : entries) {
        file.append(entry.table);
        file.pad4();
    }
    const std::uint32_t adjustment = 0xB1B0AFBAu - file.checksum();
    for (int k = 0; k < 4; ++k)
        file.data()[headOffset + 8 + k] = std::uint8_t(adjustment >> (24 - 8 * k));
    return file.toByteArray();
}

}  // namespace verrin::FontWriter
