#include "markdown/NamedCharacterReferences.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

// md4c's HTML renderer exports its entity table; its header is internal, so
// the entry and the lookup are declared here as md4c defines them.
struct entity {
    const char* name;
    unsigned codepoints[2];
};
extern "C" const struct entity* entity_lookup(const char* name, std::size_t name_size);

using namespace verrin;

namespace {

// The generated table that the lookup is built from, read here on its own.
struct GeneratedEntry {
    std::string_view name;
    char32_t first;
    char32_t second;
};
constexpr GeneratedEntry generatedEntries[] = {
#include "NamedCharacterReferences.inc"
};

}  // namespace

TEST(NamedCharacterReferences, AgreeWithMd4c)
{
    const std::string sample[] = {
        "&amp;", "&AMP;", "&lt;", "&nbsp;", "&copy;", "&AElig;", "&Aacute;", "&zwnj;", "&zwj;", "&fjlig;",
        "&NotNestedGreaterGreater;", "&bne;", "&ThickSpace;", "&DoubleLongLeftRightArrow;", "&Afr;", "&zopf;",
        "&CounterClockwiseContourIntegral;", "&ncongdot;", "&hearts;", "&euro;",
    };
    for (const std::string& name : sample) {
        const auto ours = namedCharacterReference(name);
        const entity* theirs = entity_lookup(name.data(), name.size());
        ASSERT_TRUE(ours) << name;
        ASSERT_NE(theirs, nullptr) << name;
        EXPECT_EQ(ours->first, theirs->codepoints[0]) << name;
        EXPECT_EQ(ours->second, theirs->codepoints[1]) << name;
    }
    for (const std::string name : {"&nosuchname;", "&Amp;"}) {
        EXPECT_FALSE(namedCharacterReference(name)) << name;
        EXPECT_EQ(entity_lookup(name.data(), name.size()), nullptr) << name;
    }
    // md4c's lookup also matches a prefix of a name; ours wants the whole reference.
    for (const std::string name : {"&amp", "amp;", "&", ""})
        EXPECT_FALSE(namedCharacterReference(name)) << name;
}

TEST(NamedCharacterReferences, HoldTheHTML5Names)
{
    // The first and the last name in byte order, and a name of two code points.
    EXPECT_EQ(namedCharacterReference("&AElig;")->first, 0xC6u);
    EXPECT_EQ(namedCharacterReference("&zwnj;")->first, 0x200Cu);
    EXPECT_EQ(namedCharacterReference("&fjlig;")->second, u'j');
}

// The lookup finds its names by a hash: each of them, wherever it lies
// among the others, is found and agrees with md4c.
TEST(NamedCharacterReferences, FindEveryNameOfTheTable)
{
    for (const GeneratedEntry& entry : generatedEntries) {
        const auto ours = namedCharacterReference(entry.name);
        const entity* theirs = entity_lookup(entry.name.data(), entry.name.size());
        ASSERT_TRUE(ours) << entry.name;
        ASSERT_NE(theirs, nullptr) << entry.name;
        EXPECT_EQ(ours->first, entry.first) << entry.name;
        EXPECT_EQ(ours->second, entry.second) << entry.name;
        EXPECT_EQ(ours->first, theirs->codepoints[0]) << entry.name;
        EXPECT_EQ(ours->second, theirs->codepoints[1]) << entry.name;
    }
}
