/*
 * Pins the tables behind code highlighting: the languages with their words, comment marks, quotes
 * and switches, and the aliases that lead to them. The counts are exact, so adding or removing a
 * word, a language or an alias has to be matched here. The remaining checks sample single entries
 * and the rules that tie the two tables together.
 */
#include "markdown/CodeLanguages.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using verrin::test::text;

}  // namespace

TEST(CodeLanguages, HoldTheFortyNineLanguagesWithTheirWordCounts)
{
    // One row per language: its key in the table and the sizes of its two word lists.
    struct Case {
        const char* name;
        qsizetype keywords;
        qsizetype types;
    };
    const Case cases[] = {
        {"python", 44, 16},
        {"rust", 39, 17},
        {"swift", 81, 0},
        {"javascript", 47, 0},
        {"typescript", 63, 10},
        {"go", 29, 22},
        {"kotlin", 62, 0},
        {"zig", 51, 24},
        {"dart", 66, 11},
        {"elixir", 38, 0},
        {"gleam", 19, 0},
        {"julia", 36, 0},
        {"scala", 45, 0},
        {"haskell", 25, 0},
        {"ocaml", 52, 0},
        {"solidity", 49, 10},
        {"nix", 13, 0},
        {"hcl", 21, 0},
        {"graphql", 19, 0},
        {"protobuf", 20, 15},
        {"dockerfile", 19, 0},
        {"makefile", 13, 0},
        {"powershell", 33, 0},
        {"c", 38, 0},
        {"cpp", 73, 5},
        {"objective-c", 66, 0},
        {"java", 58, 0},
        {"groovy", 62, 0},
        {"csharp", 86, 0},
        {"php", 61, 0},
        {"perl", 50, 0},
        {"ruby", 47, 0},
        {"lua", 22, 0},
        {"r", 18, 0},
        {"matlab", 22, 0},
        {"erlang", 27, 0},
        {"lisp", 39, 0},
        {"fortran", 42, 0},
        {"pascal", 58, 0},
        {"basic", 61, 0},
        {"assembly", 0, 0},
        {"shell", 29, 0},
        {"sql", 68, 21},
        {"json", 3, 0},
        {"yaml", 7, 0},
        {"toml", 2, 0},
        {"css", 6, 0},
        {"html", 0, 0},
        {"diff", 0, 0},
    };
    const auto& table = Syntax::languages();
    // With the 49 different names below all found, this count also proves that the table holds no
    // language beyond them.
    EXPECT_EQ(table.size(), 49);
    for (const Case& c : cases) {
        // Stops at a missing name, so the failure names the language instead of reporting a wrong
        // count for it.
        ASSERT_TRUE(table.contains(text(c.name))) << c.name;
        const Syntax::Language& language = table[text(c.name)];
        EXPECT_EQ(language.keywords.size(), c.keywords) << c.name;
        EXPECT_EQ(language.types.size(), c.types) << c.name;
    }
}

TEST(CodeLanguages, CarryTheirCommentsQuotesAndSwitches)
{
    const auto& table = Syntax::languages();
    const Syntax::Language& lua = table[text("lua")];
    // An assertion and not an expectation, because the next lines dereference the optional.
    ASSERT_TRUE(lua.blockComment);
    EXPECT_EQ(lua.blockComment->first, u"--[[");
    EXPECT_EQ(lua.blockComment->second, u"]]");
    EXPECT_EQ(lua.lineComments, std::vector<QString>{text("--")});

    const Syntax::Language& assembly = table[text("assembly")];
    // Compared as a vector, so the order of the marks counts as well.
    EXPECT_EQ(assembly.lineComments, (std::vector<QString>{text(";"), text("#"), text("//")}));
    EXPECT_FALSE(assembly.blockComment);
    EXPECT_TRUE(assembly.keys);

    const Syntax::Language& javascript = table[text("javascript")];
    EXPECT_EQ(javascript.quotes, (QSet<QChar>{u'"', u'\'', u'`'}));
    // All three marks open a string, but only the backtick's may run over several lines.
    EXPECT_EQ(javascript.multilineQuotes, QSet<QChar>{u'`'});
    EXPECT_TRUE(javascript.capitalizedTypes && javascript.attributes && !javascript.tripleQuotes);

    EXPECT_EQ(table[text("pascal")].quotes, QSet<QChar>{u'\''});
    EXPECT_TRUE(table[text("html")].markup);
    EXPECT_TRUE(table[text("diff")].diff);
    EXPECT_TRUE(table[text("sql")].caseInsensitive);
    // The list holds the word in lower case, although SQL is matched without regard to case.
    // Python's False below keeps its capital.
    EXPECT_TRUE(table[text("sql")].keywords.contains(text("select")));
    EXPECT_TRUE(table[text("objective-c")].keywords.contains(text("@interface")));
    EXPECT_TRUE(table[text("python")].keywords.contains(text("False")));
    EXPECT_TRUE(table[text("cpp")].types.contains(text("size_t")));
}

TEST(LanguageAliases, NameLanguagesDirectly)
{
    const auto& aliases = Syntax::languageAliases();
    const auto& table = Syntax::languages();
    EXPECT_EQ(aliases.size(), 144);
    for (auto it = aliases.begin(); it != aliases.end(); ++it) {
        // This check and the next together mean that an alias never leads to another alias: its
        // target is a language and its own name is not. One lookup is therefore enough.
        EXPECT_TRUE(table.contains(it.value())) << it.key().toStdString();
        EXPECT_FALSE(table.contains(it.key())) << it.key().toStdString();
        // Keys are stored in lower case, so a name such as "Py" has to be lowered before it is
        // looked up.
        EXPECT_EQ(it.key(), it.key().toLower());
    }
    struct Case {
        const char* alias;
        const char* language;
    };
    // Aliases may hold dots, signs and even an emoji, written here as its UTF-8 bytes.
    const Case cases[] = {
        {"objc", "objective-c"}, {"h", "c"}, {"cc", "cpp"}, {"py", "python"}, {"yml", "yaml"},
        {"xml", "html"}, {"\xF0\x9F\x94\xA5", "python"}, {"vb.net", "basic"}, {"f#", "ocaml"},
        {"containerfile", "dockerfile"}, {"gemfile", "ruby"},
    };
    // For an unknown alias value() returns an empty string, which matches no language here, so a
    // missing entry fails too.
    for (const Case& c : cases)
        EXPECT_EQ(aliases.value(text(c.alias)), text(c.language)) << c.alias;
    // Languages without aliases.
    for (const char* name : {"swift", "zig", "dart", "gleam", "java", "php", "lua"})
        EXPECT_TRUE(aliases.keys(text(name)).isEmpty()) << name;
}
