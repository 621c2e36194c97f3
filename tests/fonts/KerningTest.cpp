// Pair kerning from GPOS pair adjustments and from the kern table.

#include "fonts/FontReaders_p.h"
#include "tests/fonts/FontBuilder.h"

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using Pair = FontFile::Pair;

namespace {

// Default set of mapped glyphs, ids 0 to 99. readKerning keeps a pair only when both glyphs are in
// the set, so a test that uses an id of 100 or more has to pass a set of its own.
const std::unordered_set<int> everyGlyph = [] {
    std::unordered_set<int> glyphs;
    for (int g = 0; g < 100; ++g)
        glyphs.insert(g);
    return glyphs;
}();

// Plain ints keep the tables in the tests readable. kernTable masks the value to 16 bits, so -50
// is stored as 0xFFCE and has to be read back as signed.
struct KernPair {
    int left, right, value;
};

// A kern table of format 0 subtables with these coverages.
QByteArray kernTable(const std::vector<std::pair<int, std::vector<KernPair>>>& subtables, bool zeroLength = false)
{
    Bytes t;
    t.u16(0).u16(int(subtables.size()));
    for (const auto& [coverage, pairs] : subtables) {
        // 14 is the six-byte subtable header plus the pair count and three search fields, which
        // stay zero; one pair gives 20. The length has 16 bits, so 10920 pairs (65534 bytes) are
        // the most one subtable can announce. With zeroLength only the length is 0: the count and
        // the pairs are still written.
        t.u16(0).u16(zeroLength ? 0 : 14 + 6 * int(pairs.size())).u16(coverage).u16(int(pairs.size())).zeros(6);
        for (const KernPair& p : pairs)
            t.u16(p.left).u16(p.right).u16(p.value & 0xFFFF);
    }
    return t;
}

// A format 1 PairPos subtable: first glyphs (format 1 coverage), each with
// its (second, XAdvance) records, with value format 1 `valueFormat1`.
QByteArray pairPos1(const std::vector<std::pair<int, std::vector<std::pair<int, int>>>>& sets, int valueFormat1 = 4)
{
    // Each set bit of a value format adds one 16-bit field to a record, so format 4 has one field
    // and format 5 has two.
    const int fields = __builtin_popcount(unsigned(valueFormat1));
    // Five 16-bit header fields come first, then one offset per set, all counted from the start of
    // the subtable. One set puts the coverage at 12.
    const int coverageAt = 10 + 2 * int(sets.size());
    Bytes coverage;
    coverage.u16(1).u16(int(sets.size()));
    for (const auto& set : sets)
        coverage.u16(set.first);
    Bytes t;
    t.u16(1).u16(coverageAt).u16(valueFormat1).u16(0).u16(int(sets.size()));
    // The pair sets follow the coverage. With one set the coverage takes 6 bytes, so the first set
    // lies at 12 + 6 = 18.
    int offset = coverageAt + int(coverage.size());
    QByteArray setBytes;
    for (const auto& [first, records] : sets) {
        t.u16(offset);
        Bytes set;
        set.u16(int(records.size()));
        for (const auto& [second, advance] : records) {
            set.u16(second);
            // XAdvance (bit 4) is the last field as long as no higher bit is set. Format 5 thus
            // writes 0x7777 as placement and then the advance, so a reader that takes the wrong
            // field shows up. Without bit 4 the value goes into a field that is no advance.
            for (int f = 0; f < fields; ++f)
                set.u16(f == fields - 1 || !(valueFormat1 & 4) ? advance & 0xFFFF : 0x7777);
        }
        setBytes.append(set);
        offset += int(set.size());
    }
    return t.raw(coverage).raw(setBytes);
}

// A format 2 PairPos subtable: coverage of `firsts`, classDef1 giving all of
// them class 1, classDef2 from `secondClasses`, and class2Count columns.
QByteArray pairPos2(const std::vector<int>& firsts, const std::vector<std::pair<int, int>>& secondClasses, int class2Count,
                    const std::vector<int>& row1)
{
    Bytes coverage;
    coverage.u16(1).u16(int(firsts.size()));
    for (const int g : firsts)
        coverage.u16(g);
    // Class definition format 2 consists of ranges (start, end, class). Each glyph gets a range of
    // its own, so the glyphs need not be adjacent.
    Bytes class1;
    class1.u16(2).u16(int(firsts.size()));
    for (const int g : firsts)
        class1.u16(g).u16(g).u16(1);
    Bytes class2;
    class2.u16(2).u16(int(secondClasses.size()));
    for (const auto& [glyph, value] : secondClasses)
        class2.u16(glyph).u16(glyph).u16(value);
    // The matrix has two rows because the header announces two first classes. row1 must hold
    // class2Count values, or the cells announced would run on into the coverage that follows.
    Bytes values;
    for (int c = 0; c < class2Count; ++c)
        values.u16(0);  // class 1 row 0
    for (const int v : row1)
        values.u16(v & 0xFFFF);
    // Eight 16-bit fields make up the header. With two first glyphs, two second glyphs and three
    // columns, the values take 12 bytes, so the coverage lies at 28, the first class definition at
    // 36 and the second at 52.
    const int header = 16;
    const int coverageAt = header + int(values.size());
    const int class1At = coverageAt + int(coverage.size());
    const int class2At = class1At + int(class1.size());
    Bytes t;
    t.u16(2).u16(coverageAt).u16(4).u16(0).u16(class1At).u16(class2At).u16(2).u16(class2Count);
    return t.raw(values).raw(coverage).raw(class1).raw(class2);
}

struct Lookup {
    int type;
    std::vector<QByteArray> subtables;
};

// A GPOS with the features (tag, lookup indices) and lookups given.
QByteArray gpos(const std::vector<std::pair<const char*, std::vector<int>>>& features, const std::vector<Lookup>& lookups)
{
    Bytes featureList;
    featureList.u16(int(features.size()));
    // Feature offsets count from the start of the feature list: two bytes of count, then six per
    // record (tag and offset). A single feature therefore lies at 8.
    int offset = 2 + 6 * int(features.size());
    QByteArray featureTables;
    for (const auto& [tag, indices] : features) {
        featureList.tag(tag).u16(offset);
        Bytes feature;
        feature.u16(0).u16(int(indices.size()));
        for (const int index : indices)
            feature.u16(index);
        featureTables.append(feature);
        offset += int(feature.size());
    }
    featureList.raw(featureTables);

    Bytes lookupList;
    lookupList.u16(int(lookups.size()));
    // These offsets count from the start of the lookup list, not of the GPOS, so the running
    // offset starts over.
    offset = 2 + 2 * int(lookups.size());
    QByteArray lookupTables;
    for (const Lookup& lookup : lookups) {
        lookupList.u16(offset);
        Bytes table;
        table.u16(lookup.type).u16(0).u16(int(lookup.subtables.size()));
        // Subtable offsets count from their own lookup table, past its three fixed fields and the
        // offset array. With two subtables the first lies at 10.
        int subOffset = 6 + 2 * int(lookup.subtables.size());
        for (const QByteArray& sub : lookup.subtables) {
            table.u16(subOffset);
            subOffset += int(sub.size());
        }
        for (const QByteArray& sub : lookup.subtables)
            table.raw(sub);
        lookupTables.append(table);
        offset += int(table.size());
    }
    lookupList.raw(lookupTables);

    // The header is a 32-bit version and three 16-bit offsets, 10 bytes in all. The script list
    // offset stays 0, so the features can only be found through the feature list.
    const int featureListAt = 10;
    const int lookupListAt = featureListAt + int(featureList.size());
    return Bytes().u32(0x00010000).u16(0).u16(featureListAt).u16(lookupListAt).raw(featureList).raw(lookupList);
}

QByteArray extension(int type, const QByteArray& subtable)
{
    // The offset 8 is the size of this header (2 + 2 + 4 bytes), so the wrapped subtable starts
    // right behind it.
    return Bytes().u16(1).u16(type).u32(8).raw(subtable);
}

// A null table pointer stands for a font without that table. The optionals are locals here because
// readKerning takes pointers, which must stay valid during the call.
std::vector<Pair> kerning(const QByteArray* gposTable, const QByteArray* kern, const std::unordered_set<int>& glyphs = everyGlyph)
{
    FontBudget budget{0, 1'000'000};
    const std::optional<FontBytes> g = gposTable ? std::optional(FontBytes(*gposTable)) : std::nullopt;
    const std::optional<FontBytes> k = kern ? std::optional(FontBytes(*kern)) : std::nullopt;
    return FontReaders::readKerning(g ? &*g : nullptr, k ? &*k : nullptr, glyphs, budget);
}

TEST(Kerning, GposWinsOverTheKernTableWhenItCanBeListed)
{
    const QByteArray kern = kernTable({{1, {{3, 4, -50}}}});
    const QByteArray withKern = gpos({{"kern", {0}}}, {{2, {pairPos1({{5, {{6, -20}}}})}}});
    const QByteArray withoutKern = gpos({{"mark", {0}}}, {{2, {pairPos1({{5, {{6, -20}}}})}}});
    // The feature list offset of 400 points far beyond this 10-byte table. The features can't be
    // listed, and that is the case in which the kern table is used instead.
    const QByteArray brokenList = Bytes().u32(0x00010000).u16(0).u16(400).u16(10);
    EXPECT_EQ(kerning(&withKern, &kern), (std::vector<Pair>{{5, 6, -20}}));
    EXPECT_TRUE(kerning(&withoutKern, &kern).empty()) << "a GPOS without a kern feature still wins";
    EXPECT_EQ(kerning(&brokenList, &kern), (std::vector<Pair>{{3, 4, -50}}));
    EXPECT_EQ(kerning(nullptr, &kern), (std::vector<Pair>{{3, 4, -50}}));
}

TEST(Kerning, LookupsAreReadOnceInIndexOrderAndTheFirstValueWins)
{
    // The feature names lookup 2 first and twice. Taken in that order, (1,3) would get lookup 2's
    // -3 instead of -1.
    const QByteArray table = gpos({{"kern", {2, 1, 2}}},
                                  {{2, {pairPos1({{1, {{2, -10}}}})}},
                                   {2, {pairPos1({{1, {{2, 0}, {3, -1}}}})}},
                                   {2, {pairPos1({{1, {{2, -30}, {3, -3}}}}), pairPos1({{1, {{4, -4}}}})}}});
    // Lookup 0 is not in the feature; lookup 1 gives (1,2) a zero that never
    // enters, so lookup 2's -30 does; (1,3) keeps lookup 1's -1.
    EXPECT_EQ(kerning(&table, nullptr), (std::vector<Pair>{{1, 2, -30}, {1, 3, -1}, {1, 4, -4}}));
}

TEST(Kerning, OnlyMappedGlyphsArePaired)
{
    // (3,5) fails on its second glyph and (6,4) on its first, so both sides are checked. An empty
    // set means no pairs, not an absent filter.
    const QByteArray kern = kernTable({{1, {{3, 4, -50}, {3, 5, -60}, {6, 4, -70}}}});
    EXPECT_EQ(kerning(nullptr, &kern, {3, 4}), (std::vector<Pair>{{3, 4, -50}}));
    EXPECT_TRUE(kerning(nullptr, &kern, {}).empty());
}

TEST(Kerning, ClassPairsUseOnlySecondGlyphsOfARealClass)
{
    // Second glyphs 10 (class 1) and 11 (class 2); glyph 12 is class 0.
    const QByteArray table = gpos({{"kern", {0}}}, {{2, {pairPos2({1, 2}, {{10, 1}, {11, 2}}, 3, {-5, -15, -25})}}});
    // Column 0 holds -5, but no pair carries it: class 0 takes in every glyph that the class
    // definition leaves out, here 12 among others.
    EXPECT_EQ(kerning(&table, nullptr), (std::vector<Pair>{{1, 10, -15}, {1, 11, -25}, {2, 10, -15}, {2, 11, -25}}));
}

TEST(Kerning, ExtensionsAndValueFormats)
{
    // The second extension wraps type 1. Its bytes are a well-formed pair subtable, so only the
    // wrapped type can keep (1,3) out.
    const QByteArray wrapped = gpos({{"kern", {0, 1}}},
                                    {{9, {extension(2, pairPos1({{1, {{2, -7}}}}))}}, {9, {extension(1, pairPos1({{1, {{3, -8}}}}))}}});
    EXPECT_EQ(kerning(&wrapped, nullptr), (std::vector<Pair>{{1, 2, -7}}));
    const QByteArray placementOnly = gpos({{"kern", {0}}}, {{2, {pairPos1({{1, {{2, -7}}}}, 1)}}});
    EXPECT_TRUE(kerning(&placementOnly, nullptr).empty());
    const QByteArray placementAndAdvance = gpos({{"kern", {0}}}, {{2, {pairPos1({{1, {{2, -9}}}}, 5)}}});
    EXPECT_EQ(kerning(&placementAndAdvance, nullptr), (std::vector<Pair>{{1, 2, -9}}));
}

TEST(Kerning, KernSubtablesByCoverage)
{
    struct Case {
        int coverage;
        bool read;
    };
    // Bit 0 means horizontal, bit 1 minimum values, bit 2 cross-stream and bit 3 override; the
    // high byte is the subtable format. Override (0x0009) doesn't stop a subtable from being read,
    // while 0x0201 is a horizontal one of format 2.
    for (const Case c : {Case{0x0001, true}, Case{0x0009, true}, Case{0x0002, false}, Case{0x0003, false}, Case{0x0005, false},
                         Case{0x0201, false}}) {
        const QByteArray kern = kernTable({{c.coverage, {{3, 4, -50}}}});
        EXPECT_EQ(kerning(nullptr, &kern).size(), c.read ? 1u : 0u) << c.coverage;
    }
    const QByteArray stopped = kernTable({{1, {{3, 4, -50}}}, {1, {{5, 6, -60}}}}, true);
    EXPECT_EQ(kerning(nullptr, &stopped), (std::vector<Pair>{{3, 4, -50}})) << "a length of 0 ends the table";
}

TEST(Kerning, CutShortTables)
{
    QByteArray table = gpos({{"kern", {0, 1}}}, {{2, {pairPos1({{4, {{5, -9}}}})}}, {2, {pairPos1({{1, {{2, -7}, {3, -8}}}})}}});
    // The two bytes removed are the value of (1,3), the last record of the last lookup. The
    // complete pair before it and the other lookup's pair survive.
    table.chop(2);
    EXPECT_EQ(kerning(&table, nullptr), (std::vector<Pair>{{1, 2, -7}, {4, 5, -9}}))
        << "a GPOS subtable cut short keeps its pairs so far";
    QByteArray kern = kernTable({{1, {{3, 4, -50}, {5, 6, -60}}}});
    kern.chop(2);
    // The same cut in a kern table fails the whole read, so the complete pair (3,4) isn't returned
    // either.
    EXPECT_EQ(failureOf([&] { kerning(nullptr, &kern); }), malformed);
}

TEST(Kerning, StoresAtMostFiftyThousandPairsSorted)
{
    // everyGlyph ends at 99, and its filter would drop pairs long before the limit is reached.
    std::unordered_set<int> glyphs;
    for (int g = 0; g < 300; ++g)
        glyphs.insert(g);
    std::vector<KernPair> pairs;
    for (int left = 299; left >= 0; --left)
        for (int right = 0; right < 200; ++right)
            pairs.push_back({left, right, -1});
    // 60000 pairs in six subtables of 10000 (a subtable's length is 16
    // bits), the lowest left glyphs last.
    std::vector<std::pair<int, std::vector<KernPair>>> subtables;
    // The number of pairs is a multiple of 10000, so i + 10000 never passes the end.
    for (std::size_t i = 0; i < pairs.size(); i += 10000)
        subtables.push_back({1, std::vector<KernPair>(pairs.begin() + std::ptrdiff_t(i), pairs.begin() + std::ptrdiff_t(i + 10000))});
    const QByteArray kern = kernTable(subtables);
    const std::vector<Pair> read = kerning(nullptr, &kern, glyphs);
    ASSERT_EQ(read.size(), 50000u);
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end(), [](const Pair& a, const Pair& b) {
        return a.left != b.left ? a.left < b.left : a.right < b.right;
    }));
    // Left glyphs 299 down to 50 make 250 times 200 = 50000 pairs, so 50 is the lowest left glyph
    // kept. Sorting before cutting would have put glyph 0 at the front.
    EXPECT_EQ(read.front(), (Pair{50, 0, -1})) << "the first 50000 offered are kept";
}

}  // namespace
