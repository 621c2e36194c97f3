#include "Verrin/loading/html/HTMLText.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

#include <thread>

using namespace verrin;

namespace {

using verrin::test::text;

}  // namespace

TEST(DecodeEntities, ReplacesKnownReferencesAndKeepsTheRest)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"no references", "no references"},
        {"a &amp; b", "a & b"},
        {"&AMP;", "&"},                      // found in lower case
        {"&Eacute;&EACUTE;", "Éé"},          // as written first, then lower case
        {"a&nbsp;b&thinsp;c", "a b c"},      // ordinary spaces
        {"&copy;&yuml;&OElig;&euro;&hellip;", "©ÿŒ€…"},
        {"&#x1F600;", "😀"},
        {"&#65;&#x41;&#X41;", "AAA"},
        {"&#xD800;", "\xEF\xBF\xBD"},        // a surrogate is no text
        {"&#0;x", "\xEF\xBF\xBD" "x"},
        {"&#1114112;", "&#1114112;"},        // above U+10FFFF
        {"&#x110000;", "&#x110000;"},
        {"&#12345678;", "&#12345678;"},      // more than seven digits
        {"&nosuch;", "&nosuch;"},
        {"&amp", "&amp"},                    // no ";"
        {"&a;", "&a;"},                      // names have two to eight characters
        {"&sup2;", "²"},                     // digits after the first letter
        {"&&amp;;", "&&;"},
        {"&amp;amp;", "&amp;"},              // one pass
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeEntities(text(c.input)), text(c.expected)) << c.input;
}

TEST(EntityTable, HoldsLatin1AndTheCommonNames)
{
    const auto& table = entityTable();
    EXPECT_EQ(table.value(QStringLiteral("iexcl")), QString(QChar(0xA1)));
    EXPECT_EQ(table.value(QStringLiteral("divide")), QString(QChar(0xF7)));
    EXPECT_EQ(table.value(QStringLiteral("nbsp")), QStringLiteral(" "));
    EXPECT_EQ(table.value(QStringLiteral("quot")), QStringLiteral("\""));
    EXPECT_EQ(table.size(), 96 + 21);  // the Latin-1 set and the 21 other names
}

TEST(EntityTable, IsTheSameTableForThreadsThatBuildItTogether)
{
    const QHash<QString, QString>* seen[2] = {};
    std::thread a([&] { seen[0] = &entityTable(); });
    std::thread b([&] { seen[1] = &entityTable(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}

TEST(CleanTitle, CollapsesSpacesDropsControlsAndCutsLongTitles)
{
    EXPECT_EQ(cleanTitle(text(" \tA\n  title \r\n")), text("A title"));
    EXPECT_EQ(cleanTitle(text("     ")), QString());
    EXPECT_EQ(cleanTitle(text("Tom &amp;&nbsp;Jerry")), text("Tom & Jerry"));
    EXPECT_EQ(cleanTitle(text("evil\xE2\x80\xAE" "txt.exe")), text("eviltxt.exe"));  // bidi override
    EXPECT_EQ(cleanTitle(text("a\x01" "b")), text("ab"));
    // A control between or around spaces leaves neither two spaces nor one at an end.
    EXPECT_EQ(cleanTitle(text("The \x15 &#0;&mdash; Home")), text("The \uFFFD— Home"));
    EXPECT_EQ(cleanTitle(text("\xE2\x80\x8E Left \xE2\x80\x8F \x7F Right &#x202E; ")), text("Left Right"));
    // A joiner inside an emoji sequence belongs to a character that stays.
    const QString family = text("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9");
    EXPECT_EQ(cleanTitle(family), family);

    const QString hundred(100, u'x');
    EXPECT_EQ(cleanTitle(hundred), hundred);
    EXPECT_EQ(cleanTitle(QString(150, u'x')), QString(99, u'x') + text("…"));
    // Counted in user-perceived characters: 101 "é" written with combining marks.
    QString combining;
    for (int i = 0; i < 101; ++i)
        combining += text("e\xCC\x81");
    EXPECT_EQ(cleanTitle(combining), combining.first(99 * 2) + text("…"));
}

TEST(TrimmedBlanks, TrimsLineEndsOnlyWhenAsked)
{
    EXPECT_EQ(trimmedBlanks(u" \t a b\u00A0", LineEnds::kept), u"a b");
    EXPECT_EQ(trimmedBlanks(u"\n a \r", LineEnds::kept), u"\n a \r");
    EXPECT_EQ(trimmedBlanks(u"\n a \r\u2028", LineEnds::trimmed), u"a");
}
