// Horizontal pair kerning from the GPOS "kern" feature's pair adjustments,
// or from a version 0 kern table when the font has no GPOS.

#include "fonts/FontReaders_p.h"

#include <algorithm>
#include <bit>
#include <map>

namespace verrin::FontReaders {

namespace {

// A "kern" feature may name at most this many lookups, and a lookup this
// many subtables; real fonts use a handful.
constexpr std::size_t maxKernLookups = 64;
constexpr int maxSubtablesPerLookup = 64;

// Gathers pairs from either table, keeping only those whose two glyphs are both in the wanted set.
// Since an entered pair is not replaced, the order in which subtables are read decides which value
// a pair gets.
class PairStore {
public:
    explicit PairStore(const std::unordered_set<int>& glyphs) : m_glyphs(glyphs) {}

    bool has(int glyph) const { return m_glyphs.count(glyph) != 0; }

    // The first value offered for a pair wins; zero values never enter.
    void offer(int left, int right, int value)
    {
        if (value == 0 || !has(left) || !has(right) || m_pairs.size() >= maxKerningPairs)
            return;
        // Packs both ids into one key, which sorted() takes apart again: left 3 and right 5 give
        // 196613. Ids come from 16-bit fields, so right never spills into left, and the 64-bit
        // product holds even for large left ids.
        m_pairs.try_emplace(std::int64_t(left) * 65536 + right, value);
    }

    std::vector<FontFile::Pair> sorted() const
    {
        std::vector<FontFile::Pair> result;
        result.reserve(m_pairs.size());
        for (const auto& [key, value] : m_pairs)
            result.push_back({int(key / 65536), int(key % 65536), value});
        // The hash map has no defined order; sorting by left and then right makes the result
        // independent of it.
        std::sort(result.begin(), result.end(), [](const FontFile::Pair& a, const FontFile::Pair& b) {
            return a.left != b.left ? a.left < b.left : a.right < b.right;
        });
        return result;
    }

private:
    // A reference to the caller's set, which must outlive the store.
    const std::unordered_set<int>& m_glyphs;
    std::unordered_map<std::int64_t, int> m_pairs;
};

// The ranges of a format 2 Coverage or ClassDef table: each six-byte record
// from o + 4 starts with its first and last glyph, and is charged a unit per
// glyph before `visit` gets it.
template<typename Visit>
void walkRanges(const FontBytes& table, std::int64_t o, FontBudget& budget, Visit visit)
{
    const int ranges = table.u16(o + 2);
    for (int i = 0; i < ranges; ++i) {
        const std::int64_t record = o + 4 + 6 * std::int64_t(i);
        const int start = table.u16(record);
        const int end = table.u16(record + 2);
        // Also keeps the charge below positive.
        if (end < start)
            throw FontFailure::malformed("glyph range ends before it starts");
        // Both ends are inclusive, so a range from 10 to 12 costs three units.
        budget.charge(end - start + 1);
        visit(start, end, record);
    }
}

// Lists the covered glyphs so that a glyph's position is its coverage index, which readPairPos
// uses to find its pair set. In format 2 the index follows from the order of the ranges: after 10
// to 12, a range starting at 20 gives glyph 20 index 3.
std::vector<int> coverage(const FontBytes& table, std::int64_t o, FontBudget& budget)
{
    std::vector<int> glyphs;
    const int format = table.u16(o);
    if (format == 1) {
        const int count = table.u16(o + 2);
        budget.charge(std::max(count, 1));
        glyphs.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i)
            glyphs.push_back(table.u16(o + 4 + 2 * std::int64_t(i)));
        return glyphs;
    }
    if (format != 2)
        throw FontFailure::malformed("Coverage format other than 1 and 2");
    walkRanges(table, o, budget, [&](int start, int end, std::int64_t) {
        for (int g = start; g <= end; ++g)
            glyphs.push_back(g);
    });
    return glyphs;
}

// Maps glyphs to classes. Glyphs the table does not list are absent from the map, and the caller
// has to read that as class 0. If ranges overlap, the later one wins.
std::unordered_map<int, int> classDef(const FontBytes& table, std::int64_t o, FontBudget& budget)
{
    std::unordered_map<int, int> classes;
    const int format = table.u16(o);
    if (format == 1) {
        const int start = table.u16(o + 2);
        const int count = table.u16(o + 4);
        budget.charge(std::max(count, 1));
        // Format 1 is a plain array from the start glyph: with start 40, the entry at i = 2 is the
        // class of glyph 42.
        for (int i = 0; i < count; ++i)
            classes[start + i] = table.u16(o + 6 + 2 * std::int64_t(i));
        return classes;
    }
    if (format != 2)
        throw FontFailure::malformed("ClassDef format other than 1 and 2");
    walkRanges(table, o, budget, [&](int start, int end, std::int64_t record) {
        const int value = table.u16(record + 4);
        for (int g = start; g <= end; ++g)
            classes[g] = value;
    });
    return classes;
}

// Follows the feature list to the lookups and those to their pair subtables, returned as offsets
// from the start of GPOS. The script list is not consulted, so every "kern" feature record counts,
// whatever script it serves.
std::vector<std::int64_t> gposPairSubtables(const FontBytes& gpos)
{
    const std::int64_t featureList = gpos.u16(6);
    const std::int64_t lookupList = gpos.u16(8);
    const int featureCount = gpos.u16(featureList);
    std::vector<int> lookups;
    for (int i = 0; i < featureCount; ++i) {
        const std::int64_t record = featureList + 2 + 6 * std::int64_t(i);
        if (gpos.tagOrZero(record) != fontTag("kern"))
            continue;
        // Feature offsets count from the start of the feature list, not from the table.
        const std::int64_t feature = featureList + gpos.u16(record + 4);
        const int indexCount = gpos.u16(feature + 2);
        for (int k = 0; k < indexCount && lookups.size() < maxKernLookups; ++k) {
            const int index = gpos.u16(feature + 4 + 2 * std::int64_t(k));
            // Feature records for different scripts often name the same lookup, which should be
            // read only once.
            if (std::find(lookups.begin(), lookups.end(), index) == lookups.end())
                lookups.push_back(index);
        }
    }
    // Lookups apply in lookup list order, not in the order features name them. As the store keeps
    // the first value, lookup 2 must be read before lookup 7 even if it was named after it.
    std::sort(lookups.begin(), lookups.end());

    std::vector<std::int64_t> subtables;
    const int lookupCount = gpos.u16(lookupList);
    for (const int index : lookups) {
        if (index >= lookupCount)
            continue;
        const std::int64_t lookup = lookupList + gpos.u16(lookupList + 2 + 2 * std::int64_t(index));
        const int type = gpos.u16(lookup);
        const int subTableCount = std::min<int>(gpos.u16(lookup + 4), maxSubtablesPerLookup);
        for (int j = 0; j < subTableCount; ++j) {
            // Type 2 is pair adjustment. Type 9 is an extension wrapper: it holds the real type at
            // byte 2 and, at byte 4, a 32-bit offset counted from the wrapper itself. Subtables of
            // other types are passed over.
            const std::int64_t sub = lookup + gpos.u16(lookup + 6 + 2 * std::int64_t(j));
            if (type == 2)
                subtables.push_back(sub);
            else if (type == 9 && gpos.u16(sub + 2) == 2)
                subtables.push_back(sub + gpos.u32(sub + 4));
        }
    }
    return subtables;
}

// Offers the first glyph's horizontal advance change for each pair in one subtable. Values for the
// second glyph are only stepped over. All offsets count from c, the start of the subtable.
void readPairPos(const FontBytes& gpos, std::int64_t c, PairStore& store, FontBudget& budget)
{
    const int format = gpos.u16(c);
    const int valueFormat1 = gpos.u16(c + 4);
    const int valueFormat2 = gpos.u16(c + 6);
    // Bit 0x0004 says that the first glyph's value record has a horizontal advance; without it
    // there is no kerning to read.
    if (!(valueFormat1 & 0x0004))
        return;
    const std::vector<int> covered = coverage(gpos, c + gpos.u16(c + 2), budget);
    // A value record holds two bytes for each set format bit, in bit order, so the advance follows
    // whichever placement fields are present. Format 0x0005 has one before it, giving offset 2.
    const std::int64_t advanceOffset = 2 * std::popcount(unsigned(valueFormat1 & 0x0003));
    // Size of both value records together: formats 0x0005 and 0x0001 have three fields, so 6
    // bytes.
    const std::int64_t valuesSize = 2 * (std::popcount(unsigned(valueFormat1 & 0xFF)) + std::popcount(unsigned(valueFormat2 & 0xFF)));
    if (format == 1) {
        if (covered.empty())
            return;
        const int pairSetCount = gpos.u16(c + 8);
        const std::int64_t recordSize = 2 + valuesSize;
        for (int k = 0; k < int(covered.size()); ++k) {
            // Covered glyphs beyond the last pair set have no pairs.
            if (k >= pairSetCount)
                continue;
            const std::int64_t pairSet = c + gpos.u16(c + 10 + 2 * std::int64_t(k));
            const int count = gpos.u16(pairSet);
            budget.charge(std::max(count, 1));
            for (int j = 0; j < count; ++j) {
                // Each record is the second glyph's id followed by the values. With 6 bytes of
                // values a record takes 8, so the one at j = 2 starts 18 bytes into the pair set.
                const std::int64_t record = pairSet + 2 + j * recordSize;
                const int second = gpos.u16(record);
                store.offer(covered[std::size_t(k)], second, gpos.i16(record + 2 + advanceOffset));
            }
        }
    } else if (format == 2) {
        const std::unordered_map<int, int> classes1 = classDef(gpos, c + gpos.u16(c + 8), budget);
        const std::unordered_map<int, int> classes2 = classDef(gpos, c + gpos.u16(c + 10), budget);
        const int class1Count = gpos.u16(c + 12);
        const int class2Count = gpos.u16(c + 14);
        std::map<int, std::vector<int>> groups;  // second class to its glyphs; class 0 is never paired
        // Grouping the wanted glyphs by class lets the loop below read each matrix cell once per
        // first glyph, not once per pair.
        for (const auto& [glyph, value] : classes2)
            if (value >= 1 && store.has(glyph))
                groups[value].push_back(glyph);
        for (const int first : covered) {
            if (!store.has(first))
                continue;
            const auto found = classes1.find(first);
            // Class 0 is a real row of the matrix for first glyphs, so a covered glyph without a
            // class still kerns.
            const int class1 = found == classes1.end() ? 0 : found->second;
            if (class1 >= class1Count)
                continue;
            for (const auto& [class2, members] : groups) {
                if (class2 >= class2Count)
                    continue;
                budget.charge(std::max<std::int64_t>(std::int64_t(members.size()), 1));
                // The matrix starts at c + 16, one row per first class. With class1 = 2,
                // class2Count = 5, class2 = 3 and 2-byte cells holding just the advance, this is
                // cell 13, at c + 42.
                const int value = gpos.i16(c + 16 + (std::int64_t(class1) * class2Count + class2) * valuesSize + advanceOffset);
                if (value == 0)
                    continue;
                for (const int second : members)
                    store.offer(first, second, value);
            }
        }
    }
}

void readKernTable(const FontBytes& kern, PairStore& store, FontBudget& budget)
{
    const int count = kern.u16(2);
    // Start of the current subtable, first set just past the 4-byte table header.
    std::int64_t e = 4;
    for (int i = 0; i < count; ++i) {
        const int length = kern.u16(e + 2);
        // The high byte is the format and the low three bits are horizontal, minimum and
        // cross-stream. So 0x0001 passes the test below, while 0x0003 and 0x0101 do not.
        const int coverageBits = kern.u16(e + 4);
        // Horizontal format 0 pairs, neither minimum values nor cross-stream.
        if ((coverageBits & 0xFF07) == 1) {
            const int pairs = kern.u16(e + 6);
            budget.charge(std::max(pairs, 1));
            for (int j = 0; j < pairs; ++j) {
                // Pairs start after the 6-byte subtable header and 8 bytes of pair count and
                // search fields; each takes 6 bytes.
                const std::int64_t pair = e + 14 + 6 * std::int64_t(j);
                store.offer(kern.u16(pair), kern.u16(pair + 2), kern.i16(pair + 4));
            }
        }
        // A zero length would leave e in place and read the same subtable again on each remaining
        // turn.
        if (length < 1)
            break;
        e += length;
    }
}

}  // namespace

std::vector<FontFile::Pair> readKerning(const FontBytes* gpos, const FontBytes* kern,
                                        const std::unordered_set<int>& glyphs, FontBudget& budget)
{
    PairStore store(glyphs);
    // Empty means that GPOS is absent or its lists are unreadable. An empty vector inside means
    // the lists were read and hold no pair subtables; the kern table is then left unread.
    std::optional<std::vector<std::int64_t>> subtables;
    if (gpos) {
        try {
            subtables = gposPairSubtables(*gpos);
        } catch (const FontFailure&) {
            // A GPOS whose lists cannot be read gives way to the kern table.
        }
    }
    if (subtables) {
        for (const std::int64_t subtable : *subtables) {
            // Caught per subtable, so the loop goes on to the next one after a failure.
            try {
                readPairPos(*gpos, subtable, store, budget);
            } catch (const FontFailure&) {
                // A broken subtable keeps the pairs it gave before the fault.
            }
        }
    } else if (kern) {
        // Not inside a try block, so a FontFailure raised here reaches the caller of readKerning.
        readKernTable(*kern, store, budget);
    }
    return store.sorted();
}

}  // namespace verrin::FontReaders
