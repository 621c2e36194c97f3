#include "Verrin/loading/addresses/TextFragment.h"

#include <gtest/gtest.h>

namespace verrin {
namespace {

TEST(TextFragment, NamesTheRangeOfItsPassage)
{
    const QString text
        = u"One start here, then the end. Another start, then Ënd again. A naïve café, then\n a start later on."_qs;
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
        // Accents and case are folded away on both sides.
        {u":~:text=naive%20cafe", u"naïve café"_qs},
        {u":~:text=NAÏVE%20CAFÉ", u"naïve café"_qs},
        // A prefix and a suffix choose among the starts, across white space and lines.
        {u":~:text=another-,start", u"start"_qs},
        {u":~:text=then-,a%20start", u"a start"_qs},
        {u":~:text=start,-later", u"start"_qs},
        {u":~:text=another-,start,then,-%C3%8Bnd", u"start, then"_qs},
        {u":~:text=nobody-,start", std::nullopt},
        {u":~:text=start,-nowhere", std::nullopt},
        {u":~:text=", std::nullopt},
        {u":~:text=-,", std::nullopt},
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

TEST(TextFragment, GivesUpOnAPageFullOfNearMisses)
{
    // Only the last of 100,001 starts is followed by the suffix: the search
    // gives up long before, rather than looking through the page each time.
    const QString text = u"a "_qs.repeated(100000) + u"a b"_qs;
    EXPECT_EQ(textFragmentRange(text, u":~:text=a,-b"_qs), std::nullopt);
    EXPECT_EQ(textFragmentRange(u"x a b"_qs, u":~:text=a,-b"_qs), std::pair(2, 3));
}

}  // namespace
}  // namespace verrin
