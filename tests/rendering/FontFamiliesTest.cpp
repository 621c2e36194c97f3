// The one font lookup of the renderer and the style editor.

#include "Verrin/rendering/FontFamilies.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace verrin {
namespace {

TEST(FontFamilies, FamiliesAreListedOnceWithoutHiddenNames)
{
    const QStringList families = fontFamilies();
    // Stops the test on an empty list, over which the loop below would pass without having checked
    // a name.
    ASSERT_FALSE(families.isEmpty());
    for (const QString& family : families) {
        EXPECT_FALSE(family.startsWith(u'.')) << family.toStdString();
        EXPECT_EQ(families.count(family), 1) << family.toStdString();
    }
}

TEST(FontFamilies, WeightsGoToTheNearestNamedOneTiesToTheLighter)
{
    // The named weights lie 100 apart, from Thin at 100 to Black at 900. So 150 is 50 from both
    // Thin and ExtraLight and goes to Thin, while 151 is nearer to 200. 1 and 1000 lie outside
    // that range and go to its ends.
    const std::pair<int, QFont::Weight> cases[] = {
        {1, QFont::Thin},
        {150, QFont::Thin},
        {151, QFont::ExtraLight},
        {400, QFont::Normal},
        {450, QFont::Normal},
        {451, QFont::Medium},
        {650, QFont::DemiBold},
        {1000, QFont::Black},
    };
    for (const auto& [css, weight] : cases)
        EXPECT_EQ(nearestNamedWeight(css), weight) << css;
}

TEST(FontFamilies, FamilyFontFindsInstalledFamiliesIgnoringCase)
{
    // Taking whichever family is listed first keeps the test independent of particular fonts, but
    // needs a list that is not empty.
    const QString installed = fontFamilies().front();
    const auto font = familyFont(installed.toUpper(), 13, QFont::Bold);
    ASSERT_TRUE(font);
    // The font carries the name as the list spells it, not the upper-case one asked for.
    EXPECT_EQ(font->family(), installed);
    EXPECT_EQ(font->pointSizeF(), 13);
    EXPECT_EQ(font->weight(), QFont::Bold);

    EXPECT_EQ(installedFamily(installed.toLower()), installed);
    EXPECT_FALSE(installedFamily(QStringLiteral("No Such Family 1234")));
    EXPECT_FALSE(familyFont(QStringLiteral("No Such Family 1234"), 12, QFont::Normal));

    const QFont both = fontWithTraits(*font, true, true);
    EXPECT_TRUE(both.italic());
    EXPECT_TRUE(both.bold());
    // False leaves a trait as it was instead of removing it: the font stays bold.
    EXPECT_EQ(fontWithTraits(*font, false, false), *font);
}

// The generic names give the desktop's own fonts, and "rounded", which has
// no design of its own here, gives the same font as "system".
TEST(FontFamilies, GenericNamesGiveTheDesktopsFonts)
{
    const auto system = familyFont(QStringLiteral("system"), 12, QFont::Normal);
    const auto rounded = familyFont(QStringLiteral("Rounded"), 12, QFont::Normal);
    const auto serif = familyFont(QStringLiteral("serif"), 12, QFont::Normal);
    const auto monospace = familyFont(QStringLiteral("monospace"), 12, QFont::Normal);
    ASSERT_TRUE(system && rounded && serif && monospace);
    // QFontInfo tells which family is really used after matching; QFont::family() would only
    // repeat the one requested.
    EXPECT_EQ(QFontInfo(*rounded).family(), QFontInfo(*system).family());
    EXPECT_NE(QFontInfo(*serif).family(), QFontInfo(*system).family());
    EXPECT_TRUE(QFontInfo(*monospace).fixedPitch());
    EXPECT_TRUE(installedFamily(QFontInfo(*system).family()));
}

}  // namespace
}  // namespace verrin
