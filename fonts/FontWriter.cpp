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
    void u8(std::uint32_t value) { m_bytes.append(char(value & 0xFF)); }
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
    void zeros(int count) { m_bytes.append(count, '\0'); }
    void append(const QByteArray& bytes) { m_bytes.append(bytes); }
    void pad4()
    {
        while (m_bytes.size() % 4)
            m_bytes.append('\0');
    }
    qsizetype size() const { return m_bytes.size(); }
    const QByteArray& bytes() const { return m_bytes; }
    QByteArray& bytes() { return m_bytes; }

    std::uint32_t checksum() const
    {
        std::uint32_t sum = 0;
        const auto* data = reinterpret_cast<const std::uint8_t*>(m_bytes.constData());
        for (qsizetype i = 0; i < m_bytes.size(); i += 4) {
            std::uint32_t word = 0;
            for (qsizetype k = 0; k < 4; ++k)
                word = word << 8 | (i + k < m_bytes.size() ? data[i + k] : 0);
            sum += word;
        }
        return sum;
    }

private:
    QByteArray m_bytes;
};

int clampedCoordinate(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(std::round(value), -maxCoordinate, maxCoordinate));
}

struct Point {
    int x, y;
    bool onCurve;
};

// A glyph's points cut to the per-glyph limits, whole contours only.
std::vector<std::vector<Point>> writablePoints(const FontFile::Outline& outline)
{
    std::vector<std::vector<Point>> contours;
    std::int64_t total = 0;
    for (const FontFile::Contour& contour : outline) {
        if (contour.empty())
            continue;
        if (contours.size() >= maxContoursPerGlyph)
            break;
        total += std::int64_t(contour.size());
        if (total > maxPointsPerGlyph)
            break;
        std::vector<Point>& points = contours.emplace_back();
        points.reserve(contour.size());
        for (const FontFile::Point& p : contour)
            points.push_back({clampedCoordinate(p.x), clampedCoordinate(p.y), p.onCurve});
    }
    return contours;
}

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

void writeGlyph(Glyphs& out, const std::vector<std::vector<Point>>& contours, const Bounds& box)
{
    Output& glyf = out.glyf;
    glyf.u16(std::int64_t(contours.size()));
    glyf.u16(box.xMin);
    glyf.u16(box.yMin);
    glyf.u16(box.xMax);
    glyf.u16(box.yMax);
    std::int64_t end = -1;
    for (const auto& contour : contours) {
        end += std::int64_t(contour.size());
        glyf.u16(end);
    }
    glyf.u16(0);  // no instructions
    for (const auto& contour : contours)
        for (const Point& p : contour)
            glyf.u8(p.onCurve ? 1 : 0);
    int previous = 0;
    for (const auto& contour : contours)
        for (const Point& p : contour) {
            glyf.u16(p.x - previous);
            previous = p.x;
        }
    previous = 0;
    for (const auto& contour : contours)
        for (const Point& p : contour) {
            glyf.u16(p.y - previous);
            previous = p.y;
        }
    glyf.pad4();
}

Glyphs writeGlyphs(const FontFile& font)
{
    Glyphs out;
    bool anyPoints = false;
    for (std::size_t g = 0; g < font.glyphs.size(); ++g) {
        out.loca.u32(out.glyf.size());
        const std::vector<std::vector<Point>> contours = writablePoints(font.glyphs[g]);
        const int advance = g < font.advances.size() ? std::clamp(font.advances[g], 0, 65535) : 0;
        out.advanceWidthMax = std::max(out.advanceWidthMax, advance);
        if (contours.empty()) {
            out.hmtx.u16(advance);
            out.hmtx.u16(0);
            continue;
        }
        Bounds box{contours[0][0].x, contours[0][0].y, contours[0][0].x, contours[0][0].y};
        int points = 0;
        for (const auto& contour : contours) {
            points += int(contour.size());
            for (const Point& p : contour) {
                box.xMin = std::min(box.xMin, p.x);
                box.yMin = std::min(box.yMin, p.y);
                box.xMax = std::max(box.xMax, p.x);
                box.yMax = std::max(box.yMax, p.y);
            }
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
        out.maxPoints = std::max(out.maxPoints, points);
        out.maxContours = std::max(out.maxContours, int(contours.size()));
        writeGlyph(out, contours, box);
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
    t.append(storage.bytes());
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
    const Glyphs glyphs = writeGlyphs(font);
    struct Entry {
        const char* tag;
        Output table;
    };
    std::vector<Entry> entries;
    entries.push_back({"OS/2", os2(font, glyphs)});
    entries.push_back({"cmap", cmap(font)});
    entries.push_back({"glyf", glyphs.glyf});
    entries.push_back({"head", head(font, glyphs)});
    entries.push_back({"hhea", hhea(font, glyphs)});
    entries.push_back({"hmtx", glyphs.hmtx});
    if (!font.kerning.empty())
        entries.push_back({"kern", kern(font)});
    entries.push_back({"loca", glyphs.loca});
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
        file.append(QByteArray(entry.tag, 4));
        file.u32(entry.table.checksum());
        file.u32(offset);
        file.u32(entry.table.size());
        if (QByteArrayView(entry.tag, 4) == "head")
            headOffset = offset;
        offset += (entry.table.size() + 3) / 4 * 4;
    }
    for (const Entry& entry : entries) {
        file.append(entry.table.bytes());
        file.pad4();
    }
    const std::uint32_t adjustment = 0xB1B0AFBAu - file.checksum();
    auto* data = reinterpret_cast<std::uint8_t*>(file.bytes().data());
    for (int k = 0; k < 4; ++k)
        data[headOffset + 8 + k] = std::uint8_t(adjustment >> (24 - 8 * k));
    return file.bytes();
}

}  // namespace verrin::FontWriter
