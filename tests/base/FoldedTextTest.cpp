#include "base/FoldedText.h"

#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

struct MatchCase {
    const char* name;
    const char16_t* text;
    const char16_t* needle;
    // The matches as the original's text, in order.
    std::vector<QString> found;
};

class FoldedTextMatches : public testing::TestWithParam<MatchCase> {};

TEST_P(FoldedTextMatches, FindsRangesOfTheOriginal)
{
    const MatchCase& c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    const FoldedText folded(text);
    std::vector<QString> found;
    for (const auto& [from, to] : folded.findAll(QString::fromUtf16(c.needle), 100))
        found.push_back(text.mid(from, to - from));
    EXPECT_EQ(found, c.found);
}

INSTANTIATE_TEST_SUITE_P(Cases, FoldedTextMatches,
    testing::Values(
        // Case and diacritics do not count, both ways round.
        MatchCase{"CaseAndDiacritics", u"Café, CAFE and cafe", u"cafe", {u"Café"_qs, u"CAFE"_qs, u"cafe"_qs}},
        MatchCase{"FoldedNeedle", u"Cafe and café", u"CAFÉ", {u"Cafe"_qs, u"café"_qs}},
        // A letter and its combining accent are one unit of the original.
        MatchCase{"CombiningAccent", u"cafe\u0301 ole", u"cafe", {u"cafe\u0301"_qs}},
        // A letter that folds to two ("ß" to "ss") is matched whole by either.
        MatchCase{"SharpSWhole", u"Straße strasse", u"strasse", {u"Straße"_qs, u"strasse"_qs}},
        MatchCase{"SharpSFromOneLetter", u"Straße", u"s", {u"S"_qs, u"ß"_qs}},
        // Scalars beyond the first plane keep their two units together.
        MatchCase{"BeyondTheFirstPlane", u"a 𝐀 b 𝐀", u"𝐀", {u"𝐀"_qs, u"𝐀"_qs}},
        // Letters of other scripts map unit by unit, around marks that go.
        MatchCase{"OtherScript", u"Привет мир, ПРИВЕТ, приве\u0301т", u"привет", {u"Привет"_qs, u"ПРИВЕТ"_qs, u"приве\u0301т"_qs}},
        MatchCase{"DroppedMarks", u"e\u0301\u0301x", u"ex", {u"e\u0301\u0301x"_qs}},
        // Matches do not overlap; an empty needle finds nothing.
        MatchCase{"NoOverlap", u"aaaa", u"aa", {u"aa"_qs, u"aa"_qs}},
        MatchCase{"EmptyNeedle", u"words", u"", {}},
        MatchCase{"NeedleOfAMark", u"words", u"\u0301", {}}),
    test::ByCaseName());

TEST(FoldedText, FindsTheFirstMatchFromAnOffsetAndStopsAtItsLimit)
{
    const QString text = u"Ünder one, under two, UNDER three"_qs;
    const FoldedText folded(text);
    EXPECT_EQ(folded.findFirst(u"under"_qs), std::pair(0, 5));
    EXPECT_EQ(folded.findFirst(u"under"_qs, 1), std::pair(11, 16));
    EXPECT_EQ(folded.findFirst(u"under"_qs, 23), std::nullopt);
    EXPECT_EQ(folded.findAll(u"under"_qs, 2).size(), 2u);
    // Offsets inside text of other scripts and after a dropped mark.
    const FoldedText mixed(u"Жук e\u0301 жук ЖУК"_qs);
    EXPECT_EQ(mixed.findFirst(u"жук"_qs, 1), std::pair(7, 10));
    EXPECT_EQ(mixed.findFirst(u"жук"_qs, 5), std::pair(7, 10));
    EXPECT_EQ(mixed.findFirst(u"жук"_qs, 8), std::pair(11, 14));
    EXPECT_EQ(mixed.findFirst(u"e"_qs, 0), std::pair(4, 6));
}

TEST(FoldedText, AStopRequestLeavesNothingHalfDone)
{
    std::stop_source stop;
    stop.request_stop();
    const FoldedText folded(QString(100000, u'a'), stop.get_token());
    EXPECT_TRUE(folded.text().isEmpty());
    EXPECT_TRUE(FoldedText(QString(100000, u'a')).findAll(u"a"_qs, 1000000, stop.get_token()).empty());
}

}  // namespace
