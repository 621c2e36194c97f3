/*
 * Checks themes from the parsed sheet up to the values that painting uses: colours, fonts,
 * weights, borders, spacing and bar contrast. Most cases write a few lines of theme page, build a
 * Theme from them through themeOf and compare the result with the standard theme, whose sheet
 * supplies settings a page leaves out. The rest cover the built-in pages in the resources and the
 * mapping between theme ids, about: addresses and resource files.
 */
#include "Verrin/rendering/Theme.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using Element = ThemeSheet::Element;

// Issues the parser reports are not looked at here, so a misspelt setting in a test page would
// quietly leave the default in place.
Theme themeOf(const char16_t* page)
{
    return Theme(QStringLiteral("test"), parseThemeSheet(QStringView(page)));
}

// The alpha comes first in this format: an opaque #102030 reads #ff102030.
std::string colorText(const QColor& color)
{
    return color.name(QColor::HexArgb).toStdString();
}

}  // namespace

TEST(Theme, BuiltInPagesParseWithoutIssues)
{
    // Five pages but four themes: "Writing Themes" is a page in the same folder that has no theme
    // id of its own.
    const QStringList pages{QStringLiteral("Standard"), QStringLiteral("Paper"), QStringLiteral("Green Phosphor"),
                            QStringLiteral("Amber"), QStringLiteral("Writing Themes")};
    for (const QString& page : pages) {
        QFile file(QStringLiteral(":/themes/") + page + QStringLiteral(".md"));
        // A page missing from the resources ends the test here, as there would be nothing to
        // parse.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        const ThemeSheet sheet = parseThemeSheet(QString::fromUtf8(file.readAll()));
        // The name read from the page must match its file name, because addresses are built from
        // that name.
        EXPECT_EQ(sheet.name, page);
        EXPECT_FALSE(sheet.summary.isEmpty()) << page.toStdString();
        for (const ThemeSheet::Issue& issue : sheet.issues)
            ADD_FAILURE() << page.toStdString() << " line " << issue.line << ": " << issue.message.toStdString();
    }
}

TEST(Theme, BuiltInThemesLookDifferent)
{
    const auto& themes = Theme::builtIn();
    ASSERT_EQ(themes.size(), 4u);
    QStringList texts;
    for (const auto& [id, theme] : themes) {
        EXPECT_EQ(theme.id, Theme::rawValue(id));
        // The background is optional and is dereferenced on the next line, so a theme without one
        // has to stop the test.
        ASSERT_TRUE(theme.background) << theme.id.toStdString();
        texts.append(theme.text.light.name() + theme.background->light.name());
    }
    // Each entry joins the light text and background colours, so two themes may share one of them
    // but not both. A shared pair would leave fewer than four entries.
    texts.removeDuplicates();
    EXPECT_EQ(texts.size(), 4);
    EXPECT_TRUE(themes.at(Theme::ID::phosphor).glow);
    EXPECT_TRUE(themes.at(Theme::ID::phosphor).scanlines);
    EXPECT_EQ(themes.at(Theme::ID::amber).colorScheme, ColorScheme::dark);
    // The standard theme fixes no scheme, unlike amber, which is dark.
    EXPECT_EQ(Theme::standard().colorScheme, std::nullopt);
}

TEST(Theme, StandardSetsEveryFallbackSetting)
{
    // These settings have no other source when a theme omits them, so removing one from the
    // standard page must fail here.
    const ThemeSheet& sheet = Theme::defaultSheet();
    const std::vector<std::pair<Element, const char*>> settings{
        {Element::page, "font-family"},       {Element::page, "line-height"},
        {Element::headings, "font-weight"},   {Element::headings, "margin-top"},
        {Element::headings, "margin-bottom"}, {Element::headings, "text-align"},
        {Element::headings, "border-bottom"}, {Element::paragraph, "margin-bottom"},
        {Element::paragraph, "text-align"},   {Element::code, "font-family"},
        {Element::codeBlock, "font-family"},  {Element::codeBlock, "syntax-colors"},
        {Element::quote, "font-style"},       {Element::quote, "border-left"},
        {Element::list, "marker"},            {Element::caption, "font-style"},
        {Element::caption, "text-align"},     {Element::link, "text-decoration"},
    };
    for (const auto& [element, key] : settings)
        EXPECT_TRUE(sheet.themeValue(element, QString::fromLatin1(key)))
            << ThemeSheet::rawValue(element).toStdString() << " " << key;
}

TEST(Theme, ColoursDeriveFromTheOwnPageColourOnly)
{
    const Theme own = themeOf(u"Page\n- color: #102030\n");
    EXPECT_EQ(colorText(own.text.light), "#ff102030");
    EXPECT_FALSE(own.text.isDynamic());
    // The weaker colours are the text colour at lower opacity: 0.68, 0.62 and 0.35. The fill is
    // the text colour itself.
    EXPECT_NEAR(own.secondary.light.alphaF(), 0.68, 0.01);
    EXPECT_NEAR(own.tertiary.light.alphaF(), 0.62, 0.01);
    EXPECT_NEAR(own.separator.light.alphaF(), 0.35, 0.01);
    EXPECT_EQ(own.fill, own.text);

    // The default sheet's page colour never reaches a user theme's text, but
    // its link, accent and background do.
    const Theme bare = themeOf(u"");
    // Writing none for the colour has to act like not setting it at all.
    const Theme none = themeOf(u"Page\n- color: none\n");
    EXPECT_EQ(bare.text, none.text);
    EXPECT_NE(bare.text, Theme::standard().text);
    EXPECT_EQ(bare.link, Theme::standard().link);
    EXPECT_EQ(bare.accent, Theme::standard().accent);
    EXPECT_EQ(bare.background, Theme::standard().background);
    EXPECT_TRUE(bare.text.isDynamic());

    // The first colour is for the light scheme and the second for the dark one; a single colour,
    // as above, is not dynamic.
    const Theme twoSchemes = themeOf(u"Page\n- color: #000 / #fff\n");
    EXPECT_TRUE(twoSchemes.text.isDynamic());
    EXPECT_EQ(colorText(twoSchemes.text.resolved(ColorScheme::dark)), "#ffffffff");
}

TEST(Theme, SettingsOfTheWrongKindGiveDefaults)
{
    const Theme theme = themeOf(u"Page\n- line-height: 2\n");
    const Theme standard = Theme::standard();
    // At 16 pixels a line height of 2 gives 32 and the standard 1.43 gives 22.88, so the spacings
    // differ by 9.12. Comparing the difference cancels whatever amount both themes share.
    EXPECT_NEAR(theme.lineSpacing() - standard.lineSpacing(), 32 - 16 * 1.43, 0.01);
    EXPECT_EQ(Theme::alignment(ThemeSheet::Value(ThemeSheet::Word{QStringLiteral("middle")})), Qt::AlignLeft);
    // Weights are given as words, so the number 700 yields nothing rather than bold.
    EXPECT_EQ(Theme::weight(ThemeSheet::Value(ThemeSheet::Number{700})), std::nullopt);
    EXPECT_EQ(Theme::weight(ThemeSheet::Value(ThemeSheet::Word{QStringLiteral("semibold")})), QFont::DemiBold);
    EXPECT_EQ(Theme::color(ThemeSheet::Value(ThemeSheet::Number{3})), std::nullopt);
    // A value that is no border at all gives width 0, so nothing is drawn. A border whose parts
    // are all left out takes the width and colour passed in, here 3 and red.
    const Theme::BorderStyle notBorder = Theme::border(ThemeSheet::Value(ThemeSheet::Flag{true}), QColor(Qt::red), 3);
    EXPECT_EQ(notBorder.width, 0);
    const Theme::BorderStyle widthOnly =
        Theme::border(ThemeSheet::Value(ThemeSheet::Border{std::nullopt, std::nullopt, std::nullopt}), QColor(Qt::red), 3);
    EXPECT_EQ(widthOnly.width, 3);
    EXPECT_EQ(widthOnly.color.light, QColor(Qt::red));
}

TEST(Theme, BolderWeights)
{
    Theme theme = themeOf(u"");
    // Without the bold text setting, weights pass through unchanged.
    EXPECT_EQ(theme.bolderWeight(QFont::Normal), QFont::Normal);
    theme.boldText = true;
    // Normal and medium both go to semibold, the later weights move one step up, and black stays,
    // being the heaviest.
    const std::vector<std::pair<QFont::Weight, QFont::Weight>> cases{
        {QFont::Normal, QFont::DemiBold}, {QFont::Medium, QFont::DemiBold}, {QFont::DemiBold, QFont::Bold},
        {QFont::Bold, QFont::ExtraBold},  {QFont::ExtraBold, QFont::Black}, {QFont::Black, QFont::Black},
    };
    for (const auto& [weight, bolder] : cases)
        EXPECT_EQ(theme.bolderWeight(weight), bolder) << int(weight);
}

TEST(Theme, FontFamilies)
{
    // Families are tried in order, without regard to case, and the font reports the name as
    // installed. A family that is missing gives way to the next in the list.
    const QFont named = Theme::fontForFamilies(QStringLiteral("dejavu serif, monospace"), 16, QFont::Normal);
    EXPECT_EQ(named.family(), u"DejaVu Serif");
    const QFont missing = Theme::fontForFamilies(QStringLiteral("No Such Family, monospace"), 16, QFont::Normal);
    EXPECT_EQ(missing.family(), u"monospace");
    const QFont quoted = Theme::fontForFamilies(QStringLiteral("'DejaVu Sans Mono'"), 16, QFont::Normal);
    EXPECT_EQ(quoted.family(), u"DejaVu Sans Mono");
    const QFont system = Theme::fontForFamilies(QStringLiteral("-apple-system"), 13, QFont::Bold);
    EXPECT_EQ(system.family(), u"sans-serif");
    EXPECT_EQ(system.weight(), QFont::Bold);
    // Sizes are passed in page pixels but set in points, hence the factor.
    EXPECT_DOUBLE_EQ(system.pointSizeF(), 13 * fontPointsPerPagePixel);

    const Theme theme = themeOf(u"Page\n- font-family: DejaVu Sans\n");
    EXPECT_EQ(theme.font(std::nullopt, false, 16, QFont::Normal).family(), u"DejaVu Sans");
    EXPECT_TRUE(theme.font(std::nullopt, true, 16, QFont::Normal).italic());
    EXPECT_FALSE(theme.font(std::nullopt, false, 16, QFont::Normal).italic());
}

TEST(Theme, BarContrasting)
{
    const Theme::Bar white = Theme::Bar::contrasting(1, 1, 1);
    EXPECT_EQ(white, (Theme::Bar{{1, 1, 1, 1}, false}));
    // Grey 0.5 has a luminance of about 0.21, a contrast of 5.3 with black and 4.0 with white.
    // Black wins but falls short of 7, so the bar is lightened until it gets there.
    const Theme::Bar grey = Theme::Bar::contrasting(0.5, 0.5, 0.5);
    EXPECT_FALSE(grey.dark);
    EXPECT_GT(grey.color.red, 0.5);
    EXPECT_GE((relativeLuminance(grey.color.red, grey.color.green, grey.color.blue) + 0.05) / 0.05, 7);
    // Grey 0.4 has a luminance of about 0.13, which gives 5.7 with white and 3.7 with black, so
    // this bar is darkened instead. White and 0.1 pass 7 already and keep their colour.
    const Theme::Bar darkGrey = Theme::Bar::contrasting(0.4, 0.4, 0.4);
    EXPECT_TRUE(darkGrey.dark);
    EXPECT_LT(darkGrey.color.red, 0.4);
    EXPECT_GE(1.05 / (relativeLuminance(darkGrey.color.red, darkGrey.color.green, darkGrey.color.blue) + 0.05), 7);
    const Theme::Bar nearBlack = Theme::Bar::contrasting(0.1, 0.1, 0.1);
    EXPECT_EQ(nearBlack, (Theme::Bar{{0.1, 0.1, 0.1, 1}, true}));
}

TEST(Theme, IDsAndAddresses)
{
    EXPECT_EQ(Theme::idNamed(u"phosphor"), Theme::ID::phosphor);
    // Ids are matched exactly: the capitalised page name is not one.
    EXPECT_EQ(Theme::idNamed(u"Standard"), std::nullopt);
    EXPECT_EQ(Theme::displayName(Theme::ID::phosphor), u"Green Phosphor");

    const auto resource = builtInThemeURL(*URL::parse(u"about:themes/Green%20Phosphor"));
    ASSERT_TRUE(resource);
    // The escaped space stays escaped on its way into the resource address.
    EXPECT_EQ(resource->toString(), u"qrc:/themes/Green%20Phosphor.md");
    EXPECT_EQ(*resource, Theme::fileURL(Theme::ID::phosphor));
    EXPECT_TRUE(builtInThemeURL(*URL::parse(u"about:themes/Writing%20Themes")));
    EXPECT_FALSE(builtInThemeURL(*URL::parse(u"about:themes/Sepia")));
    // The scheme decides, not an about: further along in the path.
    EXPECT_FALSE(builtInThemeURL(*URL::parse(u"https://example.com/about:themes/Paper")));
    EXPECT_FALSE(builtInThemeURL(*URL::parse(u"about:blank")));

    // A page address can be made for any name, even one with no built-in page.
    EXPECT_EQ(Theme::pageURL(QStringLiteral("My Theme"))->toString(), u"about:themes/My%20Theme");
}
