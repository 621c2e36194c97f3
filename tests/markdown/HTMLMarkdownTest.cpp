/*
 * Checks the helpers that work between HTML and Markdown: escapes, link destinations, character
 * references, the tag scanner and the tables of element names. The scanner is the base of several
 * others: nextTag finds a tag, its attribute text can be read by name, and isMarkupTag decides
 * whether the tag counts, given the names that are closed elsewhere. Tags are described by
 * positions and views in the scanned text, so the tests keep that text alive while they use them.
 * Most cases are tables that print the input on failure.
 */
#include "markdown/HTMLMarkdown.h"

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::HTMLMarkdown;

namespace {

struct TextCase {
    QString input;
    QString expected;
};

// The end is one past the tag's last character, so the length is end minus start.
std::string tagText(QStringView text, const std::optional<Tag>& tag)
{
    return tag ? text.sliced(tag->start, tag->end - tag->start).toString().toStdString() : std::string("none");
}

}  // namespace

TEST(HTMLMarkdown, EscapesMarkdownPunctuationOnly)
{
    // An opening bracket becomes a character reference while the other marks get a backslash. The
    // "-" and "1." stay as they are, since they mean something only at the start of a block, which
    // escapeBlockStart looks after.
    const TextCase cases[] = {
        {u"a[b]*c*"_qs, u"a&#91;b\\]\\*c\\*"_qs},
        {u"# & 1. -"_qs, u"# & 1. -"_qs},
        {u"\\`_<|$~"_qs, u"\\\\\\`\\_\\<\\|\\$\\~"_qs},
        // A combining mark after "*" or "[" must not hide it from the escape.
        {u"*\u0301[\u0301"_qs, u"\\*\u0301&#91;\u0301"_qs},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(escapeMarkdown(c.input), c.expected) << c.input.toStdString();
}

TEST(HTMLMarkdown, EscapesBlockStarts)
{
    // In a numbered marker the backslash goes before the dot or parenthesis, because Markdown
    // keeps a backslash before a digit as text. "==" is escaped since under a paragraph it would
    // make a heading, while "12x" is no marker and stays.
    const TextCase cases[] = {
        {u"- x"_qs, u"\\- x"_qs}, {u"3. x"_qs, u"3\\. x"_qs}, {u"12) x"_qs, u"12\\) x"_qs},
        {u"x. 3"_qs, u"x. 3"_qs}, {QString(), QString()},      {u">\u0301 q"_qs, u"\\>\u0301 q"_qs},
        {u"12x"_qs, u"12x"_qs},   {u"=="_qs, u"\\=="_qs},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(escapeBlockStart(c.input), c.expected) << c.input.toStdString();
}

TEST(HTMLMarkdown, WritesAngleLinkDestinations)
{
    // Spaces may stand between angle brackets, so inner ones stay and outer ones are trimmed; tabs
    // and line feeds are dropped. Brackets and backslashes are percent-encoded, as they could end
    // the destination or escape what follows, and "&" is written as a reference so that it is not
    // read as the start of one.
    const TextCase cases[] = {
        {u" a b>c\\d&e "_qs, u"<a b%3Ec%5Cd&amp;e>"_qs},
        {u"a\tb\nc"_qs, u"<abc>"_qs},
        {QString(), u"<>"_qs},
        {u"<x>"_qs, u"<%3Cx%3E>"_qs},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(angleLinkDestination(c.input), c.expected) << c.input.toStdString();
}

TEST(HTMLMarkdown, DecodesCharacterReferencesInOnePass)
{
    // Decoded text is not decoded again: "&amp;lt;" gives "&lt;", not "<". What cannot be decoded
    // stays as written: a surrogate, 1114112 (one past the last code point, 0x10FFFF), names such
    // as &copy; or the upper-case &AMP;, and a reference without its semicolon.
    const TextCase cases[] = {
        {u"&amp;lt;"_qs, u"&lt;"_qs},
        {u"&#x41;&#66;"_qs, u"AB"_qs},
        {u"&#xD800; &#1114112; &copy; &AMP; &amp"_qs, u"&#xD800; &#1114112; &copy; &AMP; &amp"_qs},
        {u"&nbsp;&quot;&apos;&gt;"_qs, u"\u00A0\"'>"_qs},
        {u"&#x1F600;"_qs, u"\U0001F600"_qs},
        {u"&#x1234567;"_qs, u"&#x1234567;"_qs},
        {u"a & b"_qs, u"a & b"_qs},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(decodeCharacterReferences(c.input), c.expected) << c.input.toStdString();
}

TEST(HTMLMarkdown, ScansTags)
{
    struct Case {
        QString input;
        // The tag as it stands in the input, or "none" where nothing in the input is a tag. A
        // comment that is never closed runs to the end of the text.
        std::string tag;
        // In lower case, whatever the input uses.
        QString name;
        // All that lies between the name and the closing ">", including leading spaces and the
        // slash of "<br/>".
        QString attributes;
    };
    const Case cases[] = {
        {u"a < b and c > d"_qs, "none", {}, {}},
        {u"<a title='x>y' href=z>"_qs, "<a title='x>y' href=z>", u"a"_qs, u" title='x>y' href=z"_qs},
        // A quoted value runs to its closing quote; a "<" outside quotes ends
        // the quote-aware search, and the tag ends at its first ">".
        {u"<a title='x<y' href='>'>"_qs, "<a title='x<y' href='>'>", u"a"_qs, u" title='x<y' href='>'"_qs},
        {u"<a title=\"<i>\" href=\"/x\">y"_qs, "<a title=\"<i>\" href=\"/x\">", u"a"_qs, u" title=\"<i>\" href=\"/x\""_qs},
        {u"<a title=x<y href='>'>"_qs, "<a title=x<y href='>", u"a"_qs, u" title=x<y href='"_qs},
        {u"<a title='x<y>z"_qs, "<a title='x<y>", u"a"_qs, u" title='x<y"_qs},
        {u"<!DOCTYPE html>"_qs, "<!DOCTYPE html>", u"!doctype"_qs, u" html"_qs},
        {u"<![CDATA[x]]>"_qs, "none", {}, {}},
        {u"x <!-- open"_qs, "<!-- open", u"!--"_qs, {}},
        {u"<!-->x"_qs, "<!-->", u"!--"_qs, {}},
        {u"</DIV >"_qs, "</DIV >", u"div"_qs, u" "_qs},
        {u"<br/>"_qs, "<br/>", u"br"_qs, u"/"_qs},
        {u"<1 <b.c> <x-y:z>"_qs, "<x-y:z>", u"x-y:z"_qs, {}},
        {u"<é> <a"_qs, "none", {}, {}},
    };
    for (const Case& c : cases) {
        const auto tag = nextTag(c.input);
        EXPECT_EQ(tagText(c.input, tag), c.tag) << c.input.toStdString();
        // Cases that expect "none" have nothing more to compare; the check above has already
        // failed if a tag was wanted and not found.
        if (tag) {
            EXPECT_EQ(tag->name, c.name);
            EXPECT_EQ(tag->attributes.toString(), c.attributes);
        }
    }
    const auto closing = nextTag(u"x </p>");
    ASSERT_TRUE(closing);
    EXPECT_TRUE(closing->closing);
    EXPECT_EQ(closing->start, 2);
}

TEST(HTMLMarkdown, ScansALongRunOfLessThanSignsInOnePass)
{
    // Every "<" shares the one ">" at the end; a quadratic scan would take minutes.
    const QString text = QString(1 << 20, u'<') + u'>';
    // No "<" here is followed by a name, so there is no tag and stripping leaves the text whole.
    EXPECT_FALSE(nextTag(text));
    EXPECT_EQ(stripTags(text), text);
}

TEST(HTMLMarkdown, ReadsAttributes)
{
    // Spaces around "=" are allowed, and a name without "=" has no value at all, which differs
    // from an empty one.
    const auto pairs = attributePairs(u" hidden a=1 b = 'x y' c='z");
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].name, u"hidden");
    EXPECT_FALSE(pairs[0].value);
    EXPECT_EQ(pairs[1].name, u"a");
    EXPECT_EQ(*pairs[1].value, u"1");
    EXPECT_EQ(pairs[2].name, u"b");
    EXPECT_EQ(*pairs[2].value, u"x y");
    EXPECT_EQ(pairs[3].name, u"c");
    EXPECT_EQ(*pairs[3].value, u"z");

    // Looking up a value ignores the case of the name and decodes references. An unquoted value
    // runs on through "/" and ">", and an attribute without a value gives the same answer as a
    // missing one.
    EXPECT_EQ(attributeValue(u"href", u" HREF='x&amp;y'"), u"x&y"_qs);
    EXPECT_EQ(attributeValue(u"href", u" href=a/b>c"), u"a/b>c"_qs);
    EXPECT_FALSE(attributeValue(u"href", u" href src=x"));
    EXPECT_FALSE(attributeValue(u"alt", u" src=x"));
    EXPECT_TRUE(attributePairs(u" =x 'y' /").size() == 2);  // "x" and "y'": an empty name skips one character
}

TEST(HTMLMarkdown, StripsTagsAndKeepsReferences)
{
    // References stay encoded, so the result still needs decoding before it is plain text.
    EXPECT_EQ(stripTags(u"<p>a <b>b</b><!-- c --> &amp; <!DOCTYPE x>d</p>"), u"a b &amp; d"_qs);
    EXPECT_EQ(stripTags(u"1 < 2 and 3 > 2"), u"1 < 2 and 3 > 2"_qs);
}

TEST(HTMLMarkdown, DecidesWhatCountsAsMarkup)
{
    // The set holds the names that have a closing tag somewhere. A bare opening tag such as <b>
    // counts only if its name is in it; an attribute, a closing tag, a void element such as <br>
    // or a comment counts by itself, but an unknown name does not, even with attributes.
    auto markup = [](const QString& text, const ElementSet& closed) {
        const auto tag = nextTag(text);
        return tag && isMarkupTag(*tag, closed);
    };
    EXPECT_FALSE(markup(u"<b>"_qs, {}));
    EXPECT_TRUE(markup(u"<b>"_qs, {u"b"_qs}));
    EXPECT_TRUE(markup(u"<b class=x>"_qs, {}));
    EXPECT_TRUE(markup(u"</b>"_qs, {}));
    EXPECT_TRUE(markup(u"<br>"_qs, {}));
    EXPECT_TRUE(markup(u"<!-- x -->"_qs, {}));
    EXPECT_FALSE(markup(u"<foo x=1>"_qs, {}));
    // The slash is not an attribute, so this is still a bare opening tag.
    EXPECT_FALSE(markup(u"<b />"_qs, {}));

    // A comment counts as markup for isMarkupTag but does not make a text contain markup here.
    EXPECT_FALSE(containsMarkupTag(u"<b> <foo x=1> <!-- c -->", {}));
    // HTML lets the end tag of a cell be left out, and <td> counts without one.
    EXPECT_TRUE(containsMarkupTag(u"<td>", {}));
    EXPECT_TRUE(containsMarkupTag(u"x <span id=a>", {}));
}

TEST(HTMLMarkdown, FindsClosedElementNames)
{
    // Backticks do not hide a closing tag, so em is found. The whole name must match, which leaves
    // out figcaptionx, and the last "</" ends the text before any name.
    const QString text = u"x </B> </foo> </h2 > `</em>` </figcaptionx> </é> </"_qs;
    const ElementSet expected{u"b", u"h2", u"em"};
    EXPECT_EQ(closedElementNames(text), expected);
    // The UTF-8 overload must give the same set, though "é" takes two bytes there.
    EXPECT_EQ(closedElementNames(text.toUtf8()), expected);
}

TEST(HTMLMarkdown, KnowsTheElementTables)
{
    // Pins the size of the table: adding or removing an element means changing this number.
    EXPECT_EQ(knownElements().size(), 133);
    for (const QString& name : knownElements().names())
        EXPECT_TRUE(isKnownElement(name)) << name.toStdString();
    EXPECT_FALSE(isKnownElement(u"foo"));
    // Names are looked up as given, so callers must pass them in lower case.
    EXPECT_FALSE(isKnownElement(u"B"));
    EXPECT_TRUE(isBlockElement(u"h6"));
    EXPECT_FALSE(isBlockElement(u"span"));
}
