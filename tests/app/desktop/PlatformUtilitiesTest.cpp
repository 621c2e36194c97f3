/*
 * Checks small desktop helpers: colors that depend on the appearance, copying an address to the
 * clipboard, showing a file in its folder, and where themes are kept. The tests share no fixture,
 * but the clipboard and the environment they write to belong to the whole process.
 */
#include "Verrin/app/desktop/AppearanceColors.h"
#include "Verrin/app/desktop/DesktopActions.h"

#include "base/ApplicationDataFolder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace verrin {
namespace {

TEST(AppearanceColors, ResolvePerAppearance)
{
    const QColor black(Qt::black), white(Qt::white), yellow(Qt::yellow), blue(Qt::blue);
    // The dark color is the first argument and the light one the second. Without a high contrast
    // variant, the high contrast appearances use the plain colors.
    const DynamicColor text = colorForAppearance(white, black);
    EXPECT_EQ(text.resolved(Appearance::light), black);
    EXPECT_EQ(text.resolved(Appearance::dark), white);
    EXPECT_EQ(text.resolved(Appearance::highContrastDark), white);

    // The first argument serves the normal appearances and the second the high contrast ones,
    // again with dark before light.
    const DynamicColor strong = highContrastColor(text, colorForAppearance(yellow, blue));
    EXPECT_EQ(strong.resolved(Appearance::light), black);
    EXPECT_EQ(strong.resolved(Appearance::highContrastLight), blue);
    EXPECT_EQ(strong.resolved(Appearance::highContrastDark), yellow);

    // Both are pure red, one given as HSV at half opacity and one as opaque CMYK, so the
    // components have to be converted to RGB first.
    const DynamicColor translucent = colorForAppearance(QColor::fromHsvF(0, 1, 1, 0.5), QColor::fromCmykF(0, 1, 1, 0));
    const std::array<float, 4> dark = rgbaComponents(translucent, true);
    EXPECT_EQ((std::array{dark[0], dark[1], dark[2]}), (std::array<float, 3>{1, 0, 0}));
    // QColor keeps alpha as a 16-bit integer, so 0.5 comes back as about 0.500008 and needs a
    // tolerance.
    EXPECT_NEAR(dark[3], 0.5, 0.001);
    EXPECT_EQ(rgbaComponents(translucent, false), (std::array<float, 4>{1, 0, 0, 1}));
    // A color that was never set resolves to opaque black.
    EXPECT_EQ(rgbaComponents(DynamicColor{}, false), (std::array<float, 4>{0, 0, 0, 1}));
}

TEST(DesktopActions, CopyingAnAddressLeavesItsURLAndTextOnly)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Rich text is put on the clipboard first, so that the last check can tell replacing the
    // content from adding to it. The clipboard takes ownership of the data, hence the release().
    auto old = std::make_unique<QMimeData>();
    old->setHtml(QStringLiteral("<b>old</b>"));
    clipboard->setMimeData(old.release());

    // The %20 must survive in both forms: decoding it in the text would give an address that
    // breaks at the space.
    copyURLToClipboard(*URL::parse(u"https://h.x/a%20b?q=1"));
    const QMimeData* data = clipboard->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl(QStringLiteral("https://h.x/a%20b?q=1"))});
    EXPECT_EQ(data->text(), QStringLiteral("https://h.x/a%20b?q=1"));
    EXPECT_FALSE(data->hasHtml());
}

TEST(DesktopActions, WithoutAFileManagerTheFolderIsOpened)
{
    // No session bus: the file manager cannot answer, whatever runs on the machine.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/verrin-test-bus");
    QUrl opened;
    // The callback must have run by the time the call returns, as nothing waits for it here. It
    // gets the file's folder, not the file.
    showInFileManager(QStringLiteral("/tmp/some folder/file.md"), [&](const QUrl& folder) { opened = folder; });
    EXPECT_EQ(opened, QUrl::fromLocalFile(QStringLiteral("/tmp/some folder")));
}

TEST(DesktopActions, ThemesLiveInTheDataFolder)
{
    EXPECT_EQ(themesFolder(), appDataFolder() + QStringLiteral("/Themes"));
}

}  // namespace
}  // namespace verrin
