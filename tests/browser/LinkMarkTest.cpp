/*
 * Checks the links made to a page or to a passage in it, and the signal sent when the marked
 * target changes. A passage becomes a text directive in the link's fragment, in place of any
 * fragment the page's address had.
 */
#include "Verrin/browser/LinkMark.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace verrin {
namespace {

TEST(LinkMark, TextDirectivesKeepShortPassagesWholeAndLongOnesByTheirEnds)
{
    // Nine words shrink to the first four and the last four, dropping "e", while eight stay whole.
    // A comma in the passage is escaped because a bare one separates the two ends.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a b c d e f g h i", u"a%20b%20c%20d,f%20g%20h%20i"},
        {u"a b c d e f g h", u"a%20b%20c%20d%20e%20f%20g%20h"},
        {u"  spread\n over   lines ", u"spread%20over%20lines"},
        {u"commas, inside", u"commas%2C%20inside"},
        {u"Über café", u"Über%20café"},
    };
    for (const auto& [passage, directive] : cases)
        EXPECT_EQ(textDirective(QString::fromUtf16(passage)), QString::fromUtf16(directive));
}

TEST(LinkMark, TheTargetLinksToItsPageOrPassageAndTellsOnlyChanges)
{
    const LinkMark::Target page{*URL::parse(u"https://example.com/notes.md#part"), u"Notes"_qs, std::nullopt};
    EXPECT_EQ(page.linkAddress().toString(), u"https://example.com/notes.md");
    const LinkMark::Target passage{page.url, page.title, u"two words"_qs};
    EXPECT_EQ(passage.linkAddress().toString(), u"https://example.com/notes.md#:~:text=two%20words");

    LinkMark mark;
    QSignalSpy changes(&mark, &LinkMark::targetChanged);
    mark.setTarget(passage);
    mark.setTarget(passage);
    mark.setTarget(page);
    mark.setTarget(std::nullopt);
    EXPECT_EQ(changes.size(), 3);
}

}  // namespace
}  // namespace verrin
