/*
 * Checks the OPML parser and the helpers that read an outline's link and text. The parser gives
 * back what it finished reading together with a complete flag, so the tests look at both: a
 * damaged, too deep or too large document must end with the flag cleared and the outlines
 * completed so far still there. The field tests skip the parser and build outlines by hand, which
 * lets them set exactly the attributes in question.
 */
#include "Verrin/loading/outlines/OPML.h"
#include "Verrin/loading/outlines/OutlineFields.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

// A missing attribute gives a null QString, which compares equal to an empty one, so this cannot
// tell the two apart.
QString text(const OPML::Outline& outline)
{
    return outline.attributes.value(QStringLiteral("text"));
}

OPML::Outline outlineWith(std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    OPML::Outline outline;
    for (const auto& [name, value] : attributes)
        outline.attributes.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    return outline;
}

// Puts a finished sibling before the nest, so that a test can see whether earlier outlines survive
// when the nest is refused. The depth does not count that sibling.
QByteArray nested(int depth)
{
    QByteArray body;
    for (int i = 0; i < depth; ++i)
        body += "<outline text=\"level\">";
    for (int i = 0; i < depth; ++i)
        body += "</outline>";
    return "<opml><body><outline text=\"first\"/>" + body + "</body></opml>";
}

}  // namespace

TEST(OPMLParse, ReadsTitleAndTree)
{
    const OPML::Document document = OPML::parse(
        "<?xml version=\"1.0\"?><opml version=\"2.0\"><head><title>  My\n links </title>"
        "<title><![CDATA[ & more]]></title></head><body>"
        "<outline text=\"A &amp; B\" title=\"say &quot;hi&quot;\" xmlUrl=\"/f\">"
        "<outline text=\"child\"><title>not a title</title></outline></outline>"
        "<outline text=\"second\" Outline=\"kept as written\"/><Outline text=\"not an outline\"/>"
        "<x:outline text=\"prefixed\"/></body></opml>");
    EXPECT_TRUE(document.complete);
    // Both title elements are joined before the ends are trimmed, which is why two spaces remain
    // before "&": one from the end of the first, one from the start of the CDATA. The title inside
    // an outline adds nothing.
    EXPECT_EQ(document.title, QStringLiteral("My\n links  & more"));
    // Element names match exactly, so "Outline" and "x:outline" are passed over without making the
    // document incomplete, although the prefix x is never declared.
    ASSERT_EQ(document.outlines.size(), 2u);
    EXPECT_EQ(text(document.outlines[0]), QStringLiteral("A & B"));
    EXPECT_EQ(document.outlines[0].attributes.value(QStringLiteral("title")), QStringLiteral("say \"hi\""));
    ASSERT_EQ(document.outlines[0].children.size(), 1u);
    EXPECT_EQ(text(document.outlines[0].children[0]), QStringLiteral("child"));
    EXPECT_EQ(text(document.outlines[1]), QStringLiteral("second"));
    EXPECT_EQ(document.outlines[1].attributes.value(QStringLiteral("Outline")), QStringLiteral("kept as written"));
}

TEST(OPMLParse, ReportsWhatCouldNotBeReadWhole)
{
    struct Case {
        const char* name;
        QByteArray data;
        bool complete;
        // Counts top-level outlines only.
        std::size_t outlines;
        std::optional<QString> title;
    };
    // Complete speaks of well-formed XML, not of OPML: an HTML document passes and even supplies
    // its title. In the cut document "open" never ends, so it is dropped along with its finished
    // child, while "done" is kept. A blank title counts as none. A reference to an external entity
    // stops the reading before its outline is added.
    const Case cases[] = {
        {"empty", "", false, 0, std::nullopt},
        {"not XML", "just words", false, 0, std::nullopt},
        {"other XML", "<html><title>Page</title><p/></html>", true, 0, QStringLiteral("Page")},
        {"blank title", "<opml><head><title>  \n </title></head></opml>", true, 0, std::nullopt},
        {"cut inside an outline",
         "<opml><head><title>T</title></head><body><outline text=\"done\"/><outline text=\"open\"><outline text=\"c\"/>",
         false, 1, QStringLiteral("T")},
        {"mismatched end", "<opml><body><outline text=\"a\"/></outline></body></opml>", false, 1, std::nullopt},
        {"external entity", "<!DOCTYPE opml [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><opml><body>"
                            "<outline text=\"&e;\"/></body></opml>", false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const OPML::Document document = OPML::parse(c.data);
        EXPECT_EQ(document.complete, c.complete) << c.name;
        EXPECT_EQ(document.outlines.size(), c.outlines) << c.name;
        EXPECT_EQ(document.title, c.title) << c.name;
    }
}

TEST(OPMLParse, EndsIncompleteAtTheNestingBound)
{
    // The bound itself is still allowed; one level more loses the whole nest, not just its deepest
    // outline, because none of its levels was closed before reading stopped.
    const OPML::Document deepest = OPML::parse(nested(OPML::maxOutlineDepth));
    EXPECT_TRUE(deepest.complete);
    EXPECT_EQ(deepest.outlines.size(), 2u);

    const OPML::Document tooDeep = OPML::parse(nested(OPML::maxOutlineDepth + 1));
    EXPECT_FALSE(tooDeep.complete);
    ASSERT_EQ(tooDeep.outlines.size(), 1u);
    EXPECT_EQ(text(tooDeep.outlines[0]), QStringLiteral("first"));
}

TEST(OPMLParse, BoundsTheOutlineCountAndEntityExpansion)
{
    QByteArray many = "<opml><body>";
    // "<=" makes one outline more than the bound allows.
    for (qsizetype i = 0; i <= OPML::maxOutlineCount; ++i)
        many += "<outline/>";
    const OPML::Document crowded = OPML::parse(many + "</body></opml>");
    EXPECT_FALSE(crowded.complete);
    // The outlines up to the bound are kept rather than thrown away with the surplus one.
    EXPECT_EQ(qsizetype(crowded.outlines.size()), OPML::maxOutlineCount);

    // Each reference expands to 3,000 characters; 12,000 of them pass the bound.
    QByteArray expanding = "<!DOCTYPE opml [<!ENTITY e \"" + QByteArray(3000, 'x') + "\">]><opml><body>";
    const QByteArray outline = "<outline text=\"" + QByteArray("&e;").repeated(1000) + "\"/>";
    // One outline is about 3 KB of source but 3,000,000 characters when expanded, so twelve come
    // to 36,000,000. A limit on the size of the input would not notice this.
    for (int i = 0; i < 12; ++i)
        expanding += outline;
    const OPML::Document expanded = OPML::parse(expanding + "</body></opml>");
    EXPECT_FALSE(expanded.complete);
    // Leaves open at which outline reading stops, so the bound can be tuned without touching the
    // test.
    EXPECT_LT(expanded.outlines.size(), 12u);
}

TEST(OutlineFields, LinkIsTheFirstAddressAttributePresent)
{
    struct Case {
        OPML::Outline outline;
        std::optional<QString> link;
    };
    // The order is url, htmlUrl, xmlUrl. The first one present decides even if it is blank: a url
    // of two spaces gives no link, although htmlUrl has one. Names are case-sensitive, so "URL"
    // does not count.
    const Case cases[] = {
        {outlineWith({{"url", " /a \n"}, {"htmlUrl", "/b"}}), QStringLiteral("/a")},
        {outlineWith({{"htmlUrl", "/b"}, {"xmlUrl", "/c"}}), QStringLiteral("/b")},
        {outlineWith({{"xmlUrl", "/c"}}), QStringLiteral("/c")},
        {outlineWith({{"url", "  "}, {"htmlUrl", "/b"}}), std::nullopt},
        {outlineWith({{"URL", "/x"}, {"text", "t"}}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outlineLink(c.outline), c.link) << qPrintable(c.outline.attributes.keys().join(u','));
}

TEST(OutlineFields, TextIsTextElseTitleUntrimmed)
{
    EXPECT_EQ(outlineText(outlineWith({{"text", " a "}, {"title", "b"}})), QStringLiteral(" a "));
    // An empty text attribute still hides the title; the title is used only when text is absent.
    EXPECT_EQ(outlineText(outlineWith({{"text", ""}, {"title", "b"}})), QString());
    EXPECT_EQ(outlineText(outlineWith({{"title", "b"}})), QStringLiteral("b"));
    EXPECT_EQ(outlineText(outlineWith({{"url", "/x"}})), QString());
}

TEST(OutlineFields, CleanTextHasNoMarkupAndOneSpaceBetweenWords)
{
    // Non-breaking and em spaces count as white space too. Tags must go before entities are
    // decoded: the other way round, "&lt;b&gt;" would turn into a tag and vanish from the text.
    const struct {
        QString value;
        QString clean;
    } cases[] = {
        {u"  <b>Bold</b>\n\tand <!-- hidden --> plain  "_qs, u"Bold and plain"_qs},
        {u"Fish &amp; chips &lt;b&gt;"_qs, u"Fish & chips <b>"_qs},  // decoded after the tags went
        {u"a\u00A0\u2003b"_qs, u"a b"_qs},
        {u"   "_qs, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanOutlineText(c.value), c.clean) << qPrintable(c.value);

    // A huge value is cut to its first characters, a pair of surrogates kept whole.
    const QString rockets = QString(u"\U0001F680"_qs).repeated(maxCleanedCharacters + 5);
    // The bound counts code points, not QChars: each rocket is two QChars, so the expected text is
    // twice maxCleanedCharacters QChars long.
    EXPECT_EQ(cleanOutlineText(rockets), QString(u"\U0001F680"_qs).repeated(maxCleanedCharacters));
}
