/*
 * Runs the syntax highlighter on short snippets with small hand-made language descriptions, then
 * checks the colours a theme gives each kind of token and the lookup of languages by name. Each
 * description switches on only the features under test, so a result depends on those flags and not
 * on the built-in language tables. The snippets go through tokens, which turns the highlighter's
 * output into one string to compare.
 */
#include "Verrin/rendering/Syntax.h"

#include <gtest/gtest.h>

using namespace verrin;
using Syntax::Kind;

namespace {

Syntax::Language scriptLanguage()
{
    Syntax::Language language;
    language.keywords = {QStringLiteral("def"), QStringLiteral("return")};
    language.types = {QStringLiteral("int")};
    language.lineComments = {QStringLiteral("#")};
    language.quotes = {u'"', u'\''};
    language.tripleQuotes = true;
    return language;
}

// The tokens as "kind:text" words.
std::string tokens(const QString& code, const Syntax::Language& language)
{
    // Text between tokens leaves no trace here, so a plain word shows up as a missing entry. Each
    // token is followed by a space, which is why the expected strings end in one.
    std::string text;
    for (const Syntax::Token& token : Syntax::highlight(code, language))
        text += Syntax::kindName(token.kind).toStdString() + ":" + code.sliced(token.start, token.length).toStdString()
            + " ";
    return text;
}

}  // namespace

TEST(Syntax, GenericLexer)
{
    const Syntax::Language language = scriptLanguage();
    // The number in 2.5e-3 ends at the sign, giving 2.5e and 3. An unclosed quote runs through its
    // line feed and no further, so "next" stays plain, while triple quotes span lines. Two quotes
    // alone are an empty string, an escaped quote does not close one, and the digit in x2 is part
    // of the word.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"", ""},
        {"def f(x): return 0x1F + 2.5e-3 # done", "keyword:def call:f keyword:return number:0x1F number:2.5e number:3 comment:# done "},
        {"'open\nnext", "string:'open\n "},
        {"\"\" x", "string:\"\" "},
        {"'''a\nb''' int", "string:'''a\nb''' type:int "},
        {"'a\\'b'", "string:'a\\'b' "},
        {"x2 = 1", "number:1 "},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(tokens(QString::fromUtf8(code), language), expected) << code;
}

TEST(Syntax, KeysCallsAndTypes)
{
    Syntax::Language keys;
    keys.quotes = {u'"'};
    keys.keys = true;
    // A quoted string before a colon is a key, the one after it a plain string.
    EXPECT_EQ(tokens(QStringLiteral("\"name\": \"value\"\nkey = a: b"), keys),
              "attribute:\"name\" string:\"value\" attribute:key ");
    // Without dashed words, font-size would not be a single word.
    keys.dashedWords = true;
    EXPECT_EQ(tokens(QStringLiteral("a { font-size: 1 }"), keys), "attribute:font-size number:1 ");

    Syntax::Language rust;
    rust.capitalizedTypes = true;
    // The exclamation mark between name and parenthesis does not stop println from being a call.
    EXPECT_EQ(tokens(QStringLiteral("println!(x) Vec"), rust), "call:println type:Vec ");
}

TEST(Syntax, MarkupAndDiff)
{
    Syntax::Language markup;
    markup.markup = true;
    // The slash of />, the unquoted 12 and the lone ampersand get no token.
    EXPECT_EQ(tokens(QStringLiteral("<a href=\"x\" n=12/>&amp; & <!-- c -->"), markup),
              "keyword:<a attribute:href string:\"x\" attribute:n keyword:> number:&amp; comment:<!-- c --> ");
    Syntax::Language diff;
    diff.diff = true;
    // The --- and +++ headers begin with the same signs as deleted and inserted lines, yet must
    // come out as keywords.
    EXPECT_EQ(tokens(QStringLiteral("--- a\n+++ b\n@@ -1 +1 @@\n-old\n+\n same"), diff),
              "keyword:--- a keyword:+++ b type:@@ -1 +1 @@ deleted:-old inserted:+ ");
}

TEST(Syntax, KindColours)
{
    const Theme own(QStringLiteral("t"), parseThemeSheet(u"```\nCode block\n```\n- keyword: #123456\n- string: bold\n"));
    EXPECT_EQ(Syntax::kindColor(Kind::keyword, own).light, QColor(0x12, 0x34, 0x56));
    // The standard theme turns the palette on; a word where a colour belongs falls through to it.
    EXPECT_EQ(Syntax::kindColor(Kind::string, own), Syntax::paletteColor(Kind::string));
    // With the palette off, kinds take the theme's own colours.
    const Theme plain(QStringLiteral("t"), parseThemeSheet(u"```\nCode block\n```\n- syntax-colors: no\n"));
    EXPECT_EQ(Syntax::kindColor(Kind::comment, plain), plain.tertiary);
    EXPECT_EQ(Syntax::kindColor(Kind::number, plain), plain.link);
}

TEST(Syntax, LanguagesAreNamedByTheFirstWordThroughTheAliases)
{
    // Only the first word counts; the attributes after it are ignored.
    const auto cpp = Syntax::languageNamed(QStringLiteral("C++ {.numbered}"));
    ASSERT_TRUE(cpp);
    EXPECT_TRUE(cpp->keywords.contains(QStringLiteral("return")));
    EXPECT_TRUE(Syntax::languageNamed(QStringLiteral("Python")));
    EXPECT_FALSE(Syntax::languageNamed(QStringLiteral("no-such-language")));
    EXPECT_FALSE(Syntax::languageNamed(QStringLiteral("  ")));
    EXPECT_FALSE(Syntax::languageNamed(std::nullopt));
}
