/*
 * Checks how a window gets its colours: windowBar turns a theme's page background into a bar
 * colour with a dark flag, and two palette functions recolour the system palette for a scheme or
 * for a bar. Themes are parsed from short sheets and no window is created. The results are
 * compared with values worked out from the same inputs.
 */
#include "Verrin/app/window/WindowLook.h"
#include "Verrin/rendering/SystemAppearance.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

// The appearance is set on the finished theme; it decides which half of a light / dark pair
// applies.
Theme themeOf(const QString& page, ColorScheme appearance)
{
    Theme theme(u"test"_qs, parseThemeSheet(page));
    theme.appearance = appearance;
    return theme;
}

}  // namespace

TEST(WindowLook, TheBarTakesThePageBackgroundInTheWindowsScheme)
{
    struct Case {
        const char* name;
        QString sheet;
        ColorScheme appearance;
        // The bar's colour before it is made to contrast; none for no bar.
        std::optional<QColor> background;
    };
    // In a pair the light colour comes first: #f0f0f0 / #202020 gives #f0f0f0 in light and #202020
    // in dark. A color-scheme line in the sheet overrides the appearance, so the forced row
    // expects #202020 under light.
    const QList<Case> cases{
        {"a plain colour", u"Page\n- background: #336699\n"_qs, ColorScheme::light, QColor(0x33, 0x66, 0x99)},
        {"the light part", u"Page\n- background: #f0f0f0 / #202020\n"_qs, ColorScheme::light, QColor(0xf0, 0xf0, 0xf0)},
        {"the dark part", u"Page\n- background: #f0f0f0 / #202020\n"_qs, ColorScheme::dark, QColor(0x20, 0x20, 0x20)},
        {"a forced scheme", u"Page\n- background: #f0f0f0 / #202020\n- color-scheme: dark\n"_qs, ColorScheme::light,
            QColor(0x20, 0x20, 0x20)},
        {"no background: the Standard's", u"Page\n- color: #333333\n"_qs, ColorScheme::light, QColor(0xff, 0xff, 0xff)},
        {"no colour", u"Page\n- background: none\n"_qs, ColorScheme::light, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<Theme::Bar> bar = windowBar(themeOf(test.sheet, test.appearance));
        // Once both sides agree on whether there is a bar, a missing one ends the row, and the
        // expected colour can be dereferenced below.
        ASSERT_EQ(bar.has_value(), test.background.has_value());
        if (!bar)
            continue;
        const QColor color = *test.background;
        // The table holds the plain colour, and the expected bar goes through the same contrasting
        // step, so the rows need not repeat its arithmetic.
        const Theme::Bar expected = Theme::Bar::contrasting(color.redF(), color.greenF(), color.blueF());
        EXPECT_EQ(bar->dark, expected.dark);
        EXPECT_NEAR(bar->color.red, expected.color.red, 1e-6);
        EXPECT_NEAR(bar->color.green, expected.color.green, 1e-6);
        EXPECT_NEAR(bar->color.blue, expected.color.blue, 1e-6);
    }
}

TEST(WindowLook, PalettesFollowTheSchemeAndTheBar)
{
    const QPalette system = QApplication::palette();
    const ColorScheme systemScheme = SystemAppearance::schemeOf(system);
    // The opposite scheme is derived from the system's, so the test works on a light or a dark
    // desktop.
    const ColorScheme other = systemScheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
    EXPECT_EQ(schemePalette(system, systemScheme), system);
    EXPECT_EQ(SystemAppearance::schemeOf(schemePalette(system, other)), other);

    EXPECT_EQ(barPalette(system, PageBarBackground{}), system);
    // The colour stays the same while the flag changes, which shows that the palette's scheme
    // follows the flag and not the brightness of the colour.
    for (const bool dark : {false, true}) {
        const Theme::Bar bar{{0.5, 0.25, 0.75, 1}, dark};
        const QPalette painted = barPalette(system, PageBarBackground{bar});
        EXPECT_EQ(painted.color(QPalette::Window), QColor::fromRgbF(0.5f, 0.25f, 0.75f));
        EXPECT_EQ(SystemAppearance::schemeOf(painted), dark ? ColorScheme::dark : ColorScheme::light)
            << "the bar's content is drawn in its scheme";
    }
}
