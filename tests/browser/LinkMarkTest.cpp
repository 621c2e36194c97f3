#include "Verrin/browser/LinkMark.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace verrin {
namespace {

TEST(LinkMark, TextDirectivesKeepShortPassagesWholeAndLongOnesByTheirEnds)
{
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

TEST(LinkMark, AFragmentNamesTheRangeOfItsPassage)
{
    const QString text = u"One start here, then the end. Another start, then Ënd again."_qs;
    struct Case {
        const char16_t* fragment;
        std::optional<QString> range;
    };
    const Case cases[] = {
        {u":~:text=start,end&x=1", u"start here, then the end"_qs},
        {u":~:text=,end", u"end"_qs},
        {u":~:text=start,missing", u"start"_qs},
        {u":~:text=ANOTHER%20START,%C3%8BND", u"Another start, then Ënd"_qs},
        {u":~:text=another%20start,end", u"Another start, then Ënd"_qs},
        {u":~:text=", std::nullopt},
        {u":~:text=nowhere", std::nullopt},
        {u"heading", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.fragment).toStdString());
        const auto range = textFragmentRange(text, QString::fromUtf16(c.fragment));
        ASSERT_EQ(range.has_value(), c.range.has_value());
        if (range) {
            EXPECT_EQ(text.mid(range->first, range->second - range->first), *c.range);
        }
    }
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
