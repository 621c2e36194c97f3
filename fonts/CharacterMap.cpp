// The character map: the best Unicode subtable of cmap, format 4 or 12.

#include "fonts/FontReaders_p.h"

#include <algorithm>
#include <unordered_map>

namespace verrin::FontReaders {

namespace {

// One past the last code point, U+10FFFF, so it is an exclusive bound.
constexpr char32_t codeSpaceEnd = 0x110000;

// How much a subtable is worth: Unicode full repertoire over the BMP over
// symbol fonts; everything else is not read.
int score(int platform, int encoding, int format)
{
    // The score also steers characterMap: 4 is given to format 12 alone and picks its reader, 3
    // and 2 mean format 4, and 2 adds the symbol aliases.
    if (format == 12 && ((platform == 3 && encoding == 10) || (platform == 0 && (encoding == 4 || encoding == 6))))
        return 4;
    if (format == 4 && ((platform == 3 && encoding == 1) || (platform == 0 && (encoding == 0 || encoding == 1 || encoding == 3))))
        return 3;
    if (format == 4 && platform == 3 && encoding == 0)
        return 2;
    return 0;
}

// Collects code-to-glyph pairs for the subtable readers. The first mapping of a code wins, and
// glyph 0 or a glyph the font lacks is dropped, so a code missing from the map has no glyph.
class MapBuilder {
public:
    explicit MapBuilder(int glyphCount) : m_glyphCount(glyphCount) {}

    void add(std::int64_t code, std::int64_t glyph)
    {
        if (code < 0 || code >= codeSpaceEnd || glyph <= 0 || glyph >= m_glyphCount)
            return;
        if (m_map.count(char32_t(code)))
            return;
        // Tested after the duplicate check, so repeating a known code does not fail when the map
        // is full.
        if (m_map.size() >= maxMappedCodePoints)
            throw FontFailure::tooLarge("cmap maps too many code points");
        m_map.emplace(char32_t(code), int(glyph));
    }
    bool has(char32_t code) const { return m_map.count(code) != 0; }
    std::optional<int> glyph(char32_t code) const
    {
        const auto found = m_map.find(code);
        return found == m_map.end() ? std::nullopt : std::optional<int>(found->second);
    }

    std::vector<FontFile::Mapping> sorted() const
    {
        std::vector<FontFile::Mapping> result;
        result.reserve(m_map.size());
        for (const auto& [code, glyph] : m_map)
            result.push_back({code, glyph});
        // The hash map yields its pairs in no set order. Codes are unique, so sorting by code
        // alone fixes the result.
        std::sort(result.begin(), result.end(),
                  [](const FontFile::Mapping& a, const FontFile::Mapping& b) { return a.code < b.code; });
        return result;
    }

private:
    int m_glyphCount;
    std::unordered_map<char32_t, int> m_map;
};

// Each 12-byte group maps a run of codes to a run of glyphs: start 0x41, end 0x43, first glyph 10
// gives 10, 11 and 12. The sums are 64-bit, so a huge first glyph cannot wrap round to a valid
// one.
void readFormat12(const FontBytes& subtable, MapBuilder& map, FontBudget& budget)
{
    const std::uint32_t groups = subtable.u32(12);
    for (std::uint32_t j = 0; j < groups; ++j) {
        const std::int64_t group = 16 + 12 * std::int64_t(j);
        const std::int64_t start = subtable.u32(group);
        const std::int64_t end = subtable.u32(group + 4);
        const std::int64_t startGlyph = subtable.u32(group + 8);
        if (end > 0x10FFFF || end < start)
            throw FontFailure::malformed("cmap format 12 group out of range");
        // Charged by length before the run is walked, so codes that add() drops are paid for too.
        budget.charge(end - start + 1);
        for (std::int64_t c = start; c <= end; ++c)
            map.add(c, startGlyph + (c - start));
    }
}

// Four parallel arrays of two-byte values hold the segments: ends, starts, deltas and range
// offsets, with two spare bytes after the ends. For two segments they begin at 14, 20, 24 and 28.
// The header stores the segment count doubled, hence the halving.
void readFormat4(const FontBytes& subtable, MapBuilder& map, FontBudget& budget)
{
    const std::int64_t segCount = subtable.u16(6) / 2;
    for (std::int64_t j = 0; j < segCount; ++j) {
        const int end = subtable.u16(14 + 2 * j);
        const int start = subtable.u16(16 + 2 * segCount + 2 * j);
        const int delta = subtable.u16(16 + 4 * segCount + 2 * j);
        const std::int64_t rangeOffsetAt = 16 + 6 * segCount + 2 * j;
        const int rangeOffset = subtable.u16(rangeOffsetAt);
        // A reversed segment is passed over here, while format 12 refuses the font.
        if (end < start)
            continue;
        budget.charge(end - start + 1);
        for (int c = start; c <= end; ++c) {
            if (c == 0xFFFF)
                continue;
            if (rangeOffset == 0) {
                // The remainder lets an unsigned delta act as a negative one: code 65 with delta
                // 65500 gives 65565, hence glyph 29.
                map.add(c, (c + delta) % 65536);
                continue;
            }
            // The range offset counts bytes from its own place in the table: at 28, with offset 4,
            // the second code of the segment reads its glyph at 34. Zero means no glyph and is
            // tested before the delta is added, which would turn it into a real one.
            const int glyph = subtable.u16(rangeOffsetAt + rangeOffset + 2 * std::int64_t(c - start));
            if (glyph != 0)
                map.add(c, (glyph + delta) % 65536);
        }
    }
}

}  // namespace

std::vector<FontFile::Mapping> characterMap(const FontBytes& cmap, int glyphCount, FontBudget& budget)
{
    const int numTables = cmap.u16(2);
    int bestScore = 0;
    std::int64_t bestOffset = 0;
    for (int i = 0; i < numTables; ++i) {
        const std::int64_t record = 4 + 8 * std::int64_t(i);
        const int platform = cmap.u16(record);
        const int encoding = cmap.u16(record + 2);
        const std::int64_t offset = cmap.u32(record + 4);
        if (offset > cmap.count() - 2)
            continue;  // a subtable whose format cannot be read is passed over
        const int recordScore = score(platform, encoding, cmap.u16(offset));
        // Strictly greater, so of equally good subtables the first listed is used.
        if (recordScore > bestScore) {
            bestScore = recordScore;
            bestOffset = offset;
        }
    }
    MapBuilder map(glyphCount);
    if (bestScore == 0)
        return {};
    // Runs to the end of the table, not to the subtable's stated length; the readers' positions
    // count from its start.
    const FontBytes subtable = cmap.slice(bestOffset, cmap.count() - bestOffset);
    if (bestScore == 4) {
        readFormat12(subtable, map, budget);
        return map.sorted();
    }
    readFormat4(subtable, map, budget);
    if (bestScore == 2) {
        // Symbol fonts map their characters at U+F020...U+F0FF; text asks for
        // them at U+0020...U+00FF.
        for (char32_t c = 0xF020; c <= 0xF0FF; ++c) {
            // Adds an alias and keeps the original: U+F041 also answers to U+0041. As add() does
            // not overwrite, a code the font maps at the low place itself keeps its glyph.
            if (const std::optional<int> glyph = map.glyph(c))
                map.add(c - 0xF000, *glyph);
        }
    }
    return map.sorted();
}

}  // namespace verrin::FontReaders
