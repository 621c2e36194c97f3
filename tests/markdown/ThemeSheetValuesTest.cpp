/*
 * Checks that the text of a theme setting becomes the typed value expected for its kind, or a
 * problem with an exact message. The small builders in the unnamed namespace make the expected
 * values, so a table row needs little more than a text and its result. A loop passes the text to
 * parseValue, asserts which side of the returned variant is held, and then compares the content.
 * The later tests look at what stands beside that parser: the named colours, the colour functions
 * called directly, the keys of elements, normalised keys and the choices listed for a kind.
 */
#include "markdown/NamedColors.h"
#include "markdown/ThemeSheetValues.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using Kind = ThemeSheet::Kind;
using Value = ThemeSheet::Value;
using RGBA = ThemeSheet::RGBA;

// Takes 0xRRGGBB and scales each byte to the range 0 to 1: 0x663399 gives 102, 51 and 153 over
// 255, that is 0.4, 0.2 and 0.6. Alpha isn't part of the number and is opaque unless given.
RGBA rgb(quint32 value, double alpha = 1)
{
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, alpha};
}

Value color(quint32 light, quint32 dark)
{
    return ThemeSheet::Color{rgb(light), rgb(dark)};
}

// One colour fills both schemes, which is what a text without separate light and dark halves must
// give.
Value color(quint32 both)
{
    return color(both, both);
}

Value word(const char16_t* text)
{
    return ThemeSheet::Word{QString::fromUtf16(text)};
}

Value number(double value)
{
    return ThemeSheet::Number{value};
}

// A part left out stays nullopt, which isn't the same as 0: border(2) has a width and no colours,
// while border(0) is what “none” must read as.
Value border(std::optional<double> width, std::optional<quint32> light = {}, std::optional<quint32> dark = {})
{
    ThemeSheet::Border value{width, std::nullopt, std::nullopt};
    // Asks whether a colour was given, not what it is, so black (0x000000) still counts as set.
    if (light)
        value.light = rgb(*light);
    if (dark)
        value.dark = rgb(*dark);
    return value;
}

std::string show(const char16_t* text)
{
    return QString::fromUtf16(text).toStdString();
}

}  // namespace

TEST(ThemeSheetValues, ReadsEveryKind)
{
    struct Case {
        const char16_t* text;
        Kind kind;
        Value expected;
    };
    // The rows sit on the edges of what is read. A numeric weight changes its name at the half
    // hundred: 149 is thin, 150 and 249 are ultralight, 650 is bold; 1 and 1000 still find a name,
    // thin and black. A percentage is divided by 100, so 150% and 1.5 are the same factor. A
    // border can have its width last, and a width or colour that isn't written stays unset.
    const Case cases[] = {
        {u"Georgia", Kind::font, word(u"Georgia")},
        {u"Iowan Old Style, serif", Kind::font, word(u"Iowan Old Style, serif")},
        {u"16px", Kind::length, number(16)},
        {u"16 PX", Kind::length, number(16)},
        {u"16", Kind::length, number(16)},
        {u"0", Kind::length, number(0)},
        {u"4000", Kind::length, number(4000)},
        {u"12.5px", Kind::length, number(12.5)},
        {u"1.5", Kind::factor, number(1.5)},
        {u"150%", Kind::factor, number(1.5)},
        {u"0.5", Kind::factor, number(0.5)},
        {u"50%", Kind::factor, number(0.5)},
        {u"5", Kind::factor, number(5)},
        {u"700", Kind::weight, word(u"bold")},
        {u"Bold", Kind::weight, word(u"bold")},
        {u"normal", Kind::weight, word(u"regular")},
        {u"extralight", Kind::weight, word(u"ultralight")},
        {u"extrabold", Kind::weight, word(u"heavy")},
        {u"1", Kind::weight, word(u"thin")},
        {u"149", Kind::weight, word(u"thin")},
        {u"150", Kind::weight, word(u"ultralight")},
        {u"249", Kind::weight, word(u"ultralight")},
        {u"650", Kind::weight, word(u"bold")},
        {u"1000", Kind::weight, word(u"black")},
        {u"Oblique", Kind::style, word(u"italic")},
        {u"normal", Kind::style, word(u"normal")},
        {u"start", Kind::align, word(u"left")},
        {u"END", Kind::align, word(u"right")},
        {u"justify", Kind::align, word(u"justify")},
        {u"light dark", Kind::scheme, word(u"normal")},
        {u"Dark", Kind::scheme, word(u"dark")},
        {u"underline", Kind::decoration, word(u"underline")},
        {u"none", Kind::decoration, word(u"none")},
        {u"YES", Kind::flag, ThemeSheet::Flag{true}},
        {u"on", Kind::flag, ThemeSheet::Flag{true}},
        {u"true", Kind::flag, ThemeSheet::Flag{true}},
        {u"No", Kind::flag, ThemeSheet::Flag{false}},
        {u"off", Kind::flag, ThemeSheet::Flag{false}},
        {u"false", Kind::flag, ThemeSheet::Flag{false}},
        {u"1px solid #ccc", Kind::border, border(1, 0xcccccc, 0xcccccc)},
        {u"2px", Kind::border, border(2)},
        {u"silver", Kind::border, border(std::nullopt, 0xc0c0c0, 0xc0c0c0)},
        {u"3px light-dark(#000, #fff)", Kind::border, border(3, 0x000000, 0xffffff)},
        {u"solid RED 1PX", Kind::border, border(1, 0xff0000, 0xff0000)},
        {u"none", Kind::border, border(0)},
        {u"0", Kind::border, border(0)},
    };
    for (const Case& c : cases) {
        // The kind decides the reading: “normal” gives regular as a weight but stays normal as a
        // style, and “none” is a border of width 0 or a decoration.
        const ParsedValue parsed = parseValue(QStringView(c.text), c.kind);
        // This has to end the test, since std::get on the other alternative would throw
        // std::bad_variant_access. The comparison after it only reports, so the later rows still
        // run.
        ASSERT_TRUE(std::holds_alternative<Value>(parsed)) << show(c.text);
        EXPECT_EQ(std::get<Value>(parsed), c.expected) << show(c.text);
    }
}

TEST(ThemeSheetValues, ReadsColoursInEveryForm)
{
    struct Case {
        const char16_t* text;
        Value expected;
    };
    // Three hex digits are doubled one by one (#ABC is aabbcc), and the last two of eight are
    // alpha, so 80 gives 128 / 255. The slash form needs no spaces around it and means the same as
    // light-dark(). “none” and “transparent” become NoColor, not a colour with alpha 0.
    const Case cases[] = {
        {u"AliceBlue", color(0xf0f8ff)},
        {u"rebeccapurple", color(0x663399)},
        {u"grey", color(0x808080)},
        {u"gray", color(0x808080)},
        {u"#ABC", color(0xaabbcc)},
        {u"#a1B2c3", color(0xa1b2c3)},
        {u"#ffffff80", ThemeSheet::Color{rgb(0xffffff, 128 / 255.0), rgb(0xffffff, 128 / 255.0)}},
        {u"#fff / #000", color(0xffffff, 0x000000)},
        {u"#fff/#000", color(0xffffff, 0x000000)},
        {u"light-dark(#fff, #000)", color(0xffffff, 0x000000)},
        {u"Light-Dark( Navy ,\tSnow )", color(0x000080, 0xfffafa)},
        {u"none", ThemeSheet::NoColor{}},
        {u"Transparent", ThemeSheet::NoColor{}},
    };
    for (const Case& c : cases) {
        const ParsedValue parsed = parseValue(QStringView(c.text), Kind::color);
        ASSERT_TRUE(std::holds_alternative<Value>(parsed)) << show(c.text);
        EXPECT_EQ(std::get<Value>(parsed), c.expected) << show(c.text);
    }
}

TEST(ThemeSheetValues, RefusesWithTheKindsMessage)
{
    // The order in which the message lists the weights isn't that of the numbers: 149 reads as
    // thin and 150 as ultralight, yet ultralight comes first.
    const QString weights = QStringLiteral("ultralight, thin, light, regular, medium, semibold, bold, heavy, black");
    struct Case {
        const char16_t* text;
        Kind kind;
        QString message;
    };
    // A message quotes the text as it was written, so “1EM” keeps its capitals; an empty font has
    // nothing to quote and gets a sentence of its own. Several rows lie one step past an accepted
    // value: 4001 after 4000, 0.4 below 0.5, weights 0 and 1001 around 1 to 1000, and “light
    // dark” with two spaces instead of one.
    const Case cases[] = {
        {u"", Kind::font, QStringLiteral("a font's name is missing")},
        {u"4001", Kind::length, QStringLiteral("“4001” isn't a length (16px)")},
        {u"-1", Kind::length, QStringLiteral("“-1” isn't a length (16px)")},
        {u"1em", Kind::length, QStringLiteral("“1em” isn't a length (16px)")},
        {u"1EM", Kind::length, QStringLiteral("“1EM” isn't a length (16px)")},
        {u"px", Kind::length, QStringLiteral("“px” isn't a length (16px)")},
        {u"1,5px", Kind::length, QStringLiteral("“1,5px” isn't a length (16px)")},
        {u"nan", Kind::length, QStringLiteral("“nan” isn't a length (16px)")},
        {u"0.4", Kind::factor, QStringLiteral("“0.4” isn't a line height (1.5)")},
        {u"600%", Kind::factor, QStringLiteral("“600%” isn't a line height (1.5)")},
        {u"abc%", Kind::factor, QStringLiteral("“abc%” isn't a line height (1.5)")},
        {u"150 %", Kind::factor, QStringLiteral("“150 %” isn't a line height (1.5)")},
        {u"#abcd", Kind::color, QStringLiteral("“#abcd” isn't a colour (#rrggbb, a CSS name, or light / dark)")},
        {u"#fff / #000 / red", Kind::color,
         QStringLiteral("“#fff / #000 / red” isn't a colour (#rrggbb, a CSS name, or light / dark)")},
        {u"#GGG", Kind::color, QStringLiteral("“#GGG” isn't a colour (#rrggbb, a CSS name, or light / dark)")},
        {u"#+ff", Kind::color, QStringLiteral("“#+ff” isn't a colour (#rrggbb, a CSS name, or light / dark)")},
        {u"currentColor", Kind::color,
         QStringLiteral("“currentColor” isn't a colour (#rrggbb, a CSS name, or light / dark)")},
        {u"light-dark(red)", Kind::color,
         QStringLiteral("“light-dark(red)” isn't a colour (#rrggbb, a CSS name, or light / dark)")},
        {u"bolder", Kind::weight, QStringLiteral("“bolder” isn't one of ") + weights},
        {u"0", Kind::weight, QStringLiteral("“0” isn't one of ") + weights},
        {u"1001", Kind::weight, QStringLiteral("“1001” isn't one of ") + weights},
        {u"light  dark", Kind::scheme, QStringLiteral("“light  dark” isn't one of normal, light, dark")},
        {u"centre", Kind::align, QStringLiteral("“centre” isn't one of left, center, right, justify")},
        {u"1", Kind::flag, QStringLiteral("“1” isn't yes or no")},
        {u"Maybe", Kind::flag, QStringLiteral("“Maybe” isn't yes or no")},
        {u"solid", Kind::border, QStringLiteral("“solid” isn't a border (1px solid #ccc, or none)")},
        {u"1px 2px", Kind::border, QStringLiteral("“1px 2px” isn't a border (1px solid #ccc, or none)")},
        {u"1px dashed red", Kind::border,
         QStringLiteral("“1px dashed red” isn't a border (1px solid #ccc, or none)")},
    };
    for (const Case& c : cases) {
        const ParsedValue parsed = parseValue(QStringView(c.text), c.kind);
        ASSERT_TRUE(std::holds_alternative<ThemeSheet::Problem>(parsed)) << show(c.text);
        EXPECT_EQ(std::get<ThemeSheet::Problem>(parsed).message, c.message) << show(c.text);
    }
}

TEST(ThemeSheetValues, NamedColoursAreTheCSSSet)
{
    const QHash<QString, quint32>& colors = namedColors();
    EXPECT_EQ(colors.size(), 148);
    EXPECT_EQ(colors.value(QStringLiteral("darkslategray")), colors.value(QStringLiteral("darkslategrey")));
    EXPECT_EQ(colors.value(QStringLiteral("lightgoldenrodyellow")), 0xfafad2u);
    EXPECT_EQ(colors.value(QStringLiteral("yellowgreen")), 0x9acd32u);
    // These two words are missing from the table although CSS knows them: parseValue reads
    // “transparent” as NoColor and refuses “currentColor”.
    EXPECT_FALSE(colors.contains(QStringLiteral("transparent")));
    EXPECT_FALSE(colors.contains(QStringLiteral("currentcolor")));
    // Names are accepted in mixed case, such as “AliceBlue”, so a key with a capital in it would
    // be missed by a lookup in lower case.
    for (auto it = colors.begin(); it != colors.end(); ++it)
        EXPECT_EQ(it.key(), it.key().toLower());
}

TEST(ThemeSheetValues, ColourComponentsStandAlone)
{
    EXPECT_EQ(parseColorComponent(u"NAVY"), rgb(0x000080));
    EXPECT_EQ(parseColorComponent(u"#12345678"), rgb(0x123456, 0x78 / 255.0));
    // Seven digits fit no hex form, and six digits without # aren't a colour either.
    EXPECT_FALSE(parseColorComponent(u"#1234567"));
    EXPECT_FALSE(parseColorComponent(u"123456"));
    EXPECT_FALSE(parseColorComponent(u""));
    // A colour has at most two halves, and a lone slash leaves both of them empty.
    EXPECT_FALSE(parseColor(u"red / blue / green"));
    EXPECT_FALSE(parseColor(u"/"));
}

TEST(ThemeSheetValues, KeysOfElements)
{
    EXPECT_EQ(settingOrder().size(), 23);
    EXPECT_EQ(settingOrder().front(), u"font-family");
    EXPECT_EQ(settingOrder().back(), u"scanlines");
    using Element = ThemeSheet::Element;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(elementKeys(Element::list), (QMap<QString, Kind>{{QStringLiteral("marker"), Kind::color}}));
    // A single heading level takes the same keys as the headings together, so a key added to one
    // must be added to the other.
    EXPECT_EQ(elementKeys(Element::heading4), elementKeys(Element::headings));
    EXPECT_EQ(elementKeys(Element::page).size(), 10);
    EXPECT_EQ(elementKeys(Element::codeBlock).size(), 13);
    EXPECT_EQ(elementKeys(Element::codeBlock).value(QStringLiteral("keyword")), Kind::color);
    // “keyword” belongs to code blocks alone of these two: the element for code must not accept
    // it.
    EXPECT_FALSE(elementKeys(Element::code).contains(QStringLiteral("keyword")));
    EXPECT_EQ(elementKeys(Element::table).value(QStringLiteral("stripes")), Kind::flag);
}

TEST(ThemeSheetValues, NormalisesKeys)
{
    EXPECT_EQ(normalizedSettingKey(u"Font Family"), u"font-family");
    EXPECT_EQ(normalizedSettingKey(u"font_family"), u"font-family");
    // Case is lowered, a run of hyphens, underscores and spaces becomes one hyphen, and the ends
    // are trimmed: “--_” turns into a single “-”. A key made of separators only ends up empty, as
    // the next line shows.
    EXPECT_EQ(normalizedSettingKey(u" MARGIN--_top\t"), u"margin-top");
    EXPECT_EQ(normalizedSettingKey(u" - "), u"");
}

TEST(ThemeSheetValues, ChoicesInTheirOrder)
{
    EXPECT_EQ(settingChoices(Kind::weight).front(), u"ultralight");
    EXPECT_EQ(settingChoices(Kind::weight).size(), 9);
    // Only the resulting words are listed. “start” and “end” are read as left and right but aren't
    // choices.
    EXPECT_EQ(settingChoices(Kind::align).join(u' '), u"left center right justify");
    // Kinds without a fixed list of words give an empty list. A flag does take fixed words, but
    // its refusal says “yes or no” and lists no choices.
    EXPECT_TRUE(settingChoices(Kind::flag).isEmpty());
    EXPECT_TRUE(settingChoices(Kind::color).isEmpty());
}
