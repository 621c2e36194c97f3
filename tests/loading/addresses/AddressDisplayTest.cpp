#include "Verrin/loading/addresses/AddressDisplay.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

struct DisplayCase {
    const char* input;
    const char* expected;
};

}  // namespace

TEST(DisplayAddress, DecodesWellFormedLabels)
{
    const DisplayCase cases[] = {
        {"xn--mnchen-3ya.test", "münchen.test"},
        {"XN--MNCHEN-3YA.TEST", "münchen.test"},
        {"Plain.Test", "plain.test"},
        {"www.xn--bcher-kva.de.", "www.bücher.de."},
        {"xn--lck0i.jp", "カー.jp"},
        {"xn--r8jz45g.jp", "例え.jp"},
        {"xn--a-kb7a.test", "例a.test"},
        {"xn--fsq7573a.test", "例한.test"},
        {"xn--e1aybc.xn--p1ai", "тест.рф"},
        {"xn--e1aybc.ru", "тест.ru"},
        {"xn--hxargifdar.gr", "ελληνικά.gr"},
        {"xn--hxargifdar.xn--qxam", "ελληνικά.ελ"},
        {"xn--4dbrk0ce.test", "ישראל.test"},
        {"xn--12-uld.test", "א12.test"},
    };
    for (const DisplayCase& c : cases)
        EXPECT_EQ(displayAddress(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(DisplayAddress, KeepsSpoofableOrMalformedLabelsEncoded)
{
    const char* const hosts[] = {
        "xn--abc-",              // decodes to ASCII only
        "xn--",                  // nothing to decode
        "xn--mnchen_3ya.test",   // a character that is no Punycode digit
        "xn--a-wbb.test",        // a mark before everything else
        "xn--b-u0a.test",        // U+0251, a blocked look-alike of "a"
        "xn--ix-rub.test",       // "i" with a second dot above
        "xn--a-kju.test",        // the prolonged sound mark after a Latin letter
        "xn--a-btb.ru",          // Latin mixed with Cyrillic
        "xn--a-btb.test",
        "xn--e1aybc.test",       // Cyrillic outside the Cyrillic top-level labels
        "xn--e1aybc.ru.",        // the top-level label is then the empty label
        "xn--hxargifdar.test",   // Greek outside the Greek top-level labels
        "xn--y9j5970c.test",     // Hiragana mixed with Hangul
        "xn--ls8h.test",         // an emoji is no letter
        "xn--e-xbb.test",        // "e" and a combining acute, which NFC composes
        "xn--mnchen-3ya.xn--e1aybc.Test",  // decodable, but Cyrillic under "test"
        "Good.xn--mnchen-3ya.xn--a-wbb",   // one good and one bad label
    };
    for (const char* host : hosts)
        EXPECT_EQ(displayAddress(QString::fromUtf8(host)), QString::fromUtf8(host)) << host;
}

TEST(DisplayAddress, PercentEncodesHostsOutsideASCII)
{
    EXPECT_EQ(displayAddress(u"bücher"), u"b%C3%BCcher");
    EXPECT_EQ(displayAddress(u"a b%\U0001F600"), u"a%20b%%F0%9F%98%80");
    QString lone = QStringLiteral("a\u00FC");
    lone += QChar(0xDC00);
    EXPECT_EQ(displayAddress(lone), u"");
}

TEST(UnicodeLabel, JudgesCategoriesAndForm)
{
    EXPECT_EQ(unicodeLabel(u"xn--mnchen-3ya"), u"münchen");
    EXPECT_EQ(unicodeLabel(u"xn--lck0i"), u"カー");
    EXPECT_FALSE(unicodeLabel(u"xn--abc-"));
    EXPECT_FALSE(unicodeLabel(u"xn--mnchen-3yA"));  // not the canonical lower-case encoding
    EXPECT_FALSE(unicodeLabel(u"xn--Mnchen-3ya"));  // decodes to a capital letter
    EXPECT_FALSE(unicodeLabel(u"xn--a-wbb"));     // mark first
    EXPECT_FALSE(unicodeLabel(u"xn--ls8h"));      // symbol
    EXPECT_FALSE(unicodeLabel(u"xn--a_b-kva"));   // "_" is connector punctuation
}

TEST(IsSafeUnicodeLabel, AppliesTheScriptRules)
{
    EXPECT_TRUE(isSafeUnicodeLabel(u"münchen", u"de"));
    EXPECT_TRUE(isSafeUnicodeLabel(u"例え", u"test"));
    EXPECT_TRUE(isSafeUnicodeLabel(u"тест-1", u"бел"));
    EXPECT_FALSE(isSafeUnicodeLabel(u"тест", u"ру"));
    EXPECT_FALSE(isSafeUnicodeLabel(u"тестä", u"ru"));
    EXPECT_FALSE(isSafeUnicodeLabel(u"ελa", u"gr"));
    EXPECT_FALSE(isSafeUnicodeLabel(u"ქართ", u"ge"));  // Georgian is not among the label scripts
    EXPECT_FALSE(isSafeUnicodeLabel(u"a\uFF0Fb", u"test"));
    EXPECT_TRUE(hasBlockedCodePoint(u"a\u2044b"));
    EXPECT_TRUE(hasBlockedCodePoint(u"\uFFFD"));
    EXPECT_FALSE(hasBlockedCodePoint(u"a\u2016b"));
    EXPECT_TRUE(hasConfusableSequence(u"l\u0307"));
    EXPECT_FALSE(hasConfusableSequence(u"a\u0307"));
    EXPECT_FALSE(hasConfusableSequence(u"\u30AB\u30FC"));
    EXPECT_FALSE(hasConfusableSequence(u"\u304B\u30FC"));
    EXPECT_TRUE(hasConfusableSequence(u"\u4F8B\u30FC"));
}

TEST(DisplayURL, ShowsTheHostInDisplayForm)
{
    const DisplayCase cases[] = {
        {"https://xn--mnchen-3ya.test/a?b#c", "https://münchen.test/a?b#c"},
        {"https://XN--MNCHEN-3YA.TEST/", "https://münchen.test/"},
        {"https://user:pw@xn--mnchen-3ya.test:8080/", "https://user:pw@münchen.test:8080/"},
        {"https://xn--mnchen-3ya.test@xn--mnchen-3ya.test/", "https://xn--mnchen-3ya.test@münchen.test/"},
        {"https://xn--a-btb.test/", "https://xn--a-btb.test/"},
        {"https://example.com/xn--mnchen-3ya", "https://example.com/xn--mnchen-3ya"},
        {"about:blank", "about:blank"},
        {"file:///tmp/a", "file:///tmp/a"},
    };
    for (const DisplayCase& c : cases) {
        const std::optional<URL> url = URL::parse(QString::fromUtf8(c.input));
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(displayURL(*url), QString::fromUtf8(c.expected)) << c.input;
    }
}

TEST(HostLabel, NamesTheHostTheFileOrTheAddress)
{
    const DisplayCase cases[] = {
        {"https://XN--MNCHEN-3YA.test/a/b", "münchen.test"},
        {"http://Example.COM:8080/", "example.com"},
        {"about:my%20page", "about:my page"},
        {"file:///home/me/Notes%20and%20more.md", "Notes and more.md"},
        {"mailto:me@example.com", "mailto:me@example.com"},
    };
    for (const DisplayCase& c : cases) {
        const std::optional<URL> url = URL::parse(QString::fromUtf8(c.input));
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(hostLabel(*url), QString::fromUtf8(c.expected)) << c.input;
    }
}
