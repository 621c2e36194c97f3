#include "base/UnicodeText.h"

#include <gtest/gtest.h>

#include <vector>

using namespace verrin;

TEST(UnicodeText, DecodesInvalidUTF8AsReplacementCharacters)
{
    EXPECT_EQ(decodeUTF8("a\xff" "b"), QString::fromUtf8("a\xEF\xBF\xBD" "b"));
    EXPECT_EQ(decodeUTF8("\xC3\xA9"), QString(QChar(0xE9)));
    EXPECT_FALSE(decodeUTF8("\xE2\x82").contains(QChar(0x20AC)));
    EXPECT_TRUE(decodeUTF8("\xE2\x82").contains(QChar(0xFFFD)));
}

TEST(UnicodeText, CharacterProperties)
{
    EXPECT_TRUE(isWhiteSpace(U' '));
    EXPECT_TRUE(isWhiteSpace(0x3000));
    EXPECT_TRUE(isWhiteSpace(0x85));
    EXPECT_FALSE(isWhiteSpace(0x200B));  // zero width space is not White_Space
    EXPECT_TRUE(isAlphabetic(U'ß'));
    EXPECT_TRUE(isAlphabetic(0x10400));  // Deseret, outside the BMP
    EXPECT_FALSE(isAlphabetic(U'2'));
    EXPECT_TRUE(hasNumericType(U'2'));
    EXPECT_TRUE(hasNumericType(0x00BD));  // vulgar fraction one half
    EXPECT_FALSE(hasNumericType(U'x'));
    EXPECT_TRUE(isSpaceSeparator(0x00A0));
    EXPECT_FALSE(isSpaceSeparator(U'\t'));
    // The white space of regular expressions: not the vertical tab or NEL,
    // which are White_Space, but the line and paragraph separators.
    for (const char32_t space : {U'\t', U'\n', U'\f', U'\r', U' ', char32_t(0xA0), char32_t(0x2028), char32_t(0x2029)})
        EXPECT_TRUE(isPatternSpace(space)) << std::hex << unsigned(space);
    for (const char32_t other : {char32_t(0x0B), char32_t(0x85), char32_t(0x200B), U'x'})
        EXPECT_FALSE(isPatternSpace(other)) << std::hex << unsigned(other);
}

TEST(UnicodeText, CharacterNames)
{
    EXPECT_EQ(characterName(U'a'), u"LATIN SMALL LETTER A");
    EXPECT_EQ(characterName(0x211D), u"DOUBLE-STRUCK CAPITAL R");
    EXPECT_EQ(characterName(0x1D465), u"MATHEMATICAL ITALIC SMALL X");
    EXPECT_EQ(characterName(0x0378), QString());  // unassigned
}

TEST(UnicodeText, LowercasesWithFullMapping)
{
    EXPECT_EQ(lowercased(u"ÜBER Größen"), u"über größen");
    // U+0130 lowercases to "i" and a combining dot above under the full mapping.
    EXPECT_EQ(lowercased(QString(QChar(0x130))), QStringLiteral("i\u0307"));
    EXPECT_EQ(lowercased(u""), u"");
}

TEST(UnicodeText, CanonicallyEquivalentStringsAreEqualAndHashAlike)
{
    const QString composed = QStringLiteral("caf\u00E9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    EXPECT_TRUE(unicodeEqual(composed, decomposed));
    EXPECT_EQ(unicodeHash(composed), unicodeHash(decomposed));
    EXPECT_FALSE(unicodeEqual(composed, QStringLiteral("cafe")));
    EXPECT_TRUE(isNFC(composed));
    EXPECT_FALSE(isNFC(decomposed));
    EXPECT_EQ(normalizedNFC(decomposed), composed);
}

TEST(UnicodeText, CompatibilityFormsComposeToTheirPlainLetters)
{
    EXPECT_EQ(normalizedNFKC(u"\uFF21\uFF22\uFF23 \uFB01"), u"ABC fi");
    EXPECT_EQ(normalizedNFKC(u""), u"");
    // U+FDFA becomes eighteen letters: ten of them outgrow the first buffer.
    const QString ligatures(10, QChar(0xFDFA));
    const QString expanded = normalizedNFKC(ligatures);
    EXPECT_EQ(expanded.size(), 180);
    EXPECT_EQ(expanded, normalizedNFKC(QString(QChar(0xFDFA))).repeated(10));
}

TEST(UnicodeText, IteratesUserPerceivedCharacters)
{
    const QString text = QStringLiteral("e\u0301\r\n\U0001F44D\U0001F3FDx");
    Characters characters(text);
    std::vector<Character> seen;
    Character character;
    while (characters.next(character))
        seen.push_back(character);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].length, 2);
    EXPECT_EQ(seen[0].first, U'e');
    EXPECT_EQ(seen[1].length, 2);  // CR LF is one character
    EXPECT_EQ(seen[2].first, char32_t(0x1F44D));
    EXPECT_EQ(seen[2].length, 4);  // thumbs up with a skin tone
    EXPECT_EQ(seen[3].start, 8);
}

TEST(UnicodeText, TellsEmojiFromTextStyleCharacters)
{
    const struct {
        const char16_t* character;
        bool emoji;
    } cases[] = {
        {u"\U0001F680", true},        // rocket: an emoji by default
        {u"\u2764\uFE0F", true},      // heart with the emoji selector
        {u"1\uFE0F\u20E3", true},     // keycap one
        {u"\U0001F469\u200D\U0001F4BB", true},  // a joined sequence
        {u"\u2764", false},            // heart alone shows as text
        {u"\u00A9", false},            // copyright sign
        {u"7", false},                 // a digit has the Emoji property too
        {u"A", false},
        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isEmojiCharacter(QString::fromUtf16(c.character)), c.emoji) << QString::fromUtf16(c.character).toStdString();
}

TEST(UnicodeText, TrimsUnicodeWhiteSpace)
{
    EXPECT_EQ(trimmedWhiteSpace(u"\u3000 a b\t\u00A0"), u"a b");
    EXPECT_EQ(endTrimmedWhiteSpace(u"  a  "), u"  a");
    EXPECT_EQ(trimmedWhiteSpace(u" \t "), u"");
}

TEST(UnicodeText, FindsTheFirstOfSomeCharacters)
{
    const struct {
        const char16_t* text;
        const char16_t* characters;
        qsizetype index;
    } cases[] = {
        {u"host/path?query#part", u"/?#", 4},
        {u"path?query#part", u"/?#", 4},
        {u"a#b?c", u"?#", 1},
        {u"no delimiter", u"/?#", 12},
        {u"", u"/?#", 0},
        {u"abc", u"", 3},
        {u"a.b:c-0", u"/", 7},
        {u"x@y]z", u"]", 3},  // a code unit past the first 64
        {u"caf\u00e9 \u2028 line", u"\u2028@", 5},
        {u"\u2028\u2029", u"\u2029", 1},
        {u"?", u"\u00e9?", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(indexOfAny(c.text, c.characters), c.index) << QString::fromUtf16(c.text).toStdString();
}
