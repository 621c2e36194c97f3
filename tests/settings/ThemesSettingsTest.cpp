// The Themes pane over a temporary theme library: the list and the chosen
// theme, its page, copies, themes from copied text, deletion; and grabs of
// every pane of the settings window.

#include "Verrin/settings/FormSection.h"
#include "Verrin/settings/SettingsWindow.h"
#include "Verrin/settings/ThemesSettings.h"
#include "Verrin/themes/ThemeLibrary.h"
#include "base/Settings.h"

#include "tests/settings/SettingsFakes.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// A pane over a real library in a temporary folder. The members build on one another in this
// order: the library needs the folder and the settings, the pane needs the library and the host.
// Moving one up would hand out a reference to an object not yet constructed.
struct ThemesRig {
    test::TempFolder folder;
    Settings settings{folder.file(u"settings.json"_qs)};
    ThemeLibrary library{folder.file(u"Themes"_qs), settings, ThemeLibrary::Deletion::remove};
    test::FakeSettingsHost host;
    ThemesSettings pane{library, host};

    // Empty when no theme was ever chosen, even though the pane then marks the standard one.
    QString chosen() const { return settings.value(ThemeLibrary::chosenThemeKey).toString(); }
    // Searched for at each call, because drawing the pane again can change its buttons. Null when
    // there is no such button.
    QPushButton* button(const QString& name) const { return pane.findChild<QPushButton*>(name); }
    // The pane is drawn again on the next turn of the loop.
    void settle() const { QTest::qWait(1); }
    // The texts of the warnings not hidden, whether or not the pane itself is on screen.
    QStringList problems() const
    {
        QStringList texts;
        for (const WarningLabel* label : pane.findChildren<WarningLabel*>())
            if (!label->isHidden())
                texts.append(label->text());
        return texts;
    }
};

TEST(ThemesSettings, TheChosenThemeIsMarkedAndOffersItsActions)
{
    ThemesRig rig;
    rig.pane.show();
    ASSERT_EQ(rig.pane.chosenEntry()->id, u"standard");
    EXPECT_TRUE(rig.button(u"theme:standard"_qs)->isChecked());
    EXPECT_FALSE(rig.button(u"theme:paper"_qs)->isChecked());
    EXPECT_EQ(rig.button(u"pageButton"_qs)->text(), u"Show Theme File");
    EXPECT_EQ(rig.button(u"copyButton"_qs)->text(), u"New Theme from “Standard”");
    // The button is missing altogether for a theme that comes with the program, not just disabled.
    EXPECT_FALSE(rig.button(u"deleteButton"_qs));

    rig.button(u"pageButton"_qs)->click();
    rig.button(u"helpButton"_qs)->click();
    ASSERT_EQ(rig.host.opened.size(), 2u);
    EXPECT_EQ(rig.host.opened[0].toString(), u"about:themes/Standard");
    // The blank in the page's name is escaped as “%20”.
    EXPECT_EQ(rig.host.opened[1].toString(), u"about:themes/Writing%20Themes");

    rig.button(u"theme:paper"_qs)->click();
    // The click stores the choice at once, but the marks and titles change only when the pane is
    // drawn again, hence settle() after this.
    EXPECT_EQ(rig.chosen(), u"paper");
    rig.settle();
    EXPECT_TRUE(rig.button(u"theme:paper"_qs)->isChecked());
    EXPECT_EQ(rig.button(u"copyButton"_qs)->text(), u"New Theme from “Paper”");
}

TEST(ThemesSettings, AStoredThemeThatIsGoneShowsTheFirstAndKeepsTheSetting)
{
    ThemesRig rig;
    // Written straight to the settings, past the pane, which has to notice the change itself.
    rig.settings.setValue(ThemeLibrary::chosenThemeKey, u"Gone.md"_qs);
    rig.settle();
    EXPECT_EQ(rig.pane.chosenEntry()->id, u"standard");
    EXPECT_TRUE(rig.button(u"theme:standard"_qs)->isChecked());
    EXPECT_EQ(rig.chosen(), u"Gone.md");
}

TEST(ThemesSettings, CopiesAndDeletionOfUserThemes)
{
    ThemesRig rig;
    const QString dusk = rig.library.newTheme(u"---\ntitle: My Theme 4\ndescription: Evening light.\n---\n"
                                              u"Page\n- color: #333344\n- colour: red\n"_qs,
        std::nullopt);
    rig.pane.choose(dusk);
    rig.settle();
    EXPECT_EQ(rig.button(u"pageButton"_qs)->text(), u"Edit Theme File");
    ASSERT_TRUE(rig.button(u"deleteButton"_qs));
    // Its summary and the problems of its page, by line.
    const QList<QLabel*> labels = rig.pane.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) { return label->text() == u"Evening light."; }));
    ASSERT_EQ(rig.problems().size(), 1);
    EXPECT_TRUE(rig.problems().front().startsWith(u"Line 7: "));
    rig.button(u"pageButton"_qs)->click();
    EXPECT_EQ(rig.host.opened.back(), rig.library.entry(dusk)->url);

    rig.button(u"copyButton"_qs)->click();
    // The copy does not count on from its original: “My Theme 4” gives “My Theme 2.md”. It is also
    // chosen at once, so it is the one the delete button now means.
    EXPECT_EQ(rig.chosen(), u"My Theme 2.md");
    ASSERT_TRUE(rig.library.entry(u"My Theme 2.md"_qs));

    // Deleting the chosen theme chooses the standard one first.
    rig.settle();
    // Queued before the click, to run once the confirmation is open. If no button has this title
    // nothing is pressed, so the text must match the pane's exactly.
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == u"Move to Trash")
                        button->click();
    });
    rig.button(u"deleteButton"_qs)->click();
    // The entry may go some turns of the loop after the click, so the test waits for it.
    EXPECT_TRUE(test::waitUntil([&] { return !rig.library.entry(u"My Theme 2.md"_qs); }));
    EXPECT_EQ(rig.chosen(), u"standard");

    // Deleting another theme leaves the choice.
    rig.pane.choose(u"amber"_qs);
    // Called directly, this asks for no confirmation, and the entry is gone when it returns.
    rig.pane.deleteTheme(*rig.library.entry(dusk));
    EXPECT_FALSE(rig.library.entry(dusk));
    EXPECT_EQ(rig.chosen(), u"amber");
}

TEST(ThemesSettings, NewThemesFromCopiedText)
{
    ThemesRig rig;
    rig.pane.show();
    // Neither text makes a theme: the first has no settings, the second only one that is not
    // known. The library keeps the four entries it had.
    rig.pane.newThemeFromText(u"Just some words, and no settings at all.\n"_qs);
    rig.pane.newThemeFromText(u"Page\n- colour: red\n"_qs);
    EXPECT_TRUE(rig.pane.problem().startsWith(u"The copied text isn't a theme"));
    EXPECT_EQ(rig.library.entries().size(), 4u);
    rig.settle();
    // Two refusals leave one message, not two.
    EXPECT_EQ(rig.problems(), QStringList{rig.pane.problem()});

    // The problem stays while other themes are chosen.
    rig.pane.choose(u"paper"_qs);
    rig.settle();
    EXPECT_FALSE(rig.pane.problem().isEmpty());

    // The text is indented by four blanks, as when copied out of a Markdown code block. The colour
    // read back at the end shows that the indentation does no harm.
    QGuiApplication::clipboard()->setText(u"    Page\n    - color: #102030\n"_qs);
    rig.settle();
    ASSERT_TRUE(rig.button(u"pasteButton"_qs)->isEnabled());
    rig.button(u"pasteButton"_qs)->click();
    // Text without a title is filed as “My Theme.md” and chosen, and the success clears the
    // problem left from before.
    EXPECT_EQ(rig.chosen(), u"My Theme.md");
    EXPECT_TRUE(rig.pane.problem().isEmpty());
    EXPECT_TRUE(rig.library.entry(u"My Theme.md"_qs)->theme.sheet.themeValue(ThemeSheet::Element::page, u"color"_qs));
}

// A failed creation is told under the buttons.
TEST(ThemesSettings, AFailingNewThemeShowsWhy)
{
    ThemesRig rig;
    // The filling alone is as long as the limit allows, and the 18 bytes before it push the text
    // over, whatever the limit is.
    rig.pane.newThemeFromText(u"Page\n- color: red\n"_qs + QString(ThemeLibrary::maxThemeFileBytes, u'x'));
    EXPECT_TRUE(rig.pane.problem().contains(u"longer than"));
    // Nothing was stored, so a failed creation does not touch the choice.
    EXPECT_EQ(rig.chosen(), u"");
}

// Every pane of the window, grabbed for a person to look at.
TEST(SettingsWindow, GrabsOfEachPane)
{
    ThemesRig rig;
    rig.library.newTheme(u"---\ntitle: Dusk\ndescription: A theme for the evening.\n---\n"
                         u"Page\n- background: #1d1b2e\n- color: #e0d8c8\n- glow: yes\n"_qs,
        std::nullopt);
    // The identifier is the file's name, which newTheme() took from the title “Dusk”.
    rig.settings.setValue(ThemeLibrary::chosenThemeKey, u"Dusk.md"_qs);
    test::FakeHistory history;
    SettingsWindow window({rig.settings, rig.library, rig.host, SystemPackageUpdates::shared(), &history,
        rig.folder.file(u"history.sqlite"_qs)});
    window.show();
    QTabWidget& tabs = *window.tabs();
    ASSERT_EQ(tabs.count(), 5);
    // In the order of the tabs, since each name is compared by index and also names the picture
    // saved.
    const QStringList names{u"General"_qs, u"Themes"_qs, u"Printing"_qs, u"History"_qs, u"Updates"_qs};
    for (int i = 0; i < tabs.count(); ++i) {
        EXPECT_EQ(tabs.tabText(i), names[i]);
        tabs.setCurrentIndex(i);
        // Gives the pane just selected time to be laid out and drawn before it is grabbed.
        QTest::qWait(20);
        const QImage shot = window.grab().toImage();
        // A grab is measured in device pixels: at a ratio of 2 it is twice as wide as the window.
        EXPECT_EQ(shot.width(), window.width() * window.devicePixelRatio());
        // Saved in the directory the test runs in, replacing the picture of an earlier run.
        EXPECT_TRUE(shot.save(QDir::current().filePath(u"Settings-"_qs + names[i] + u".png"_qs)));
    }
}

// The window shows all five tabs whole, and Ctrl+W and Escape close it as
// they close other windows of the desktop.
TEST(SettingsWindow, ShowsEveryTabAndClosesWithItsKeys)
{
    // Each key gets a window of its own, as the first one closes it.
    for (const QKeyCombination keys : {Qt::ControlModifier | Qt::Key_W, QKeyCombination(Qt::Key_Escape)}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        ThemesRig rig;
        test::FakeHistory history;
        SettingsWindow window({rig.settings, rig.library, rig.host, SystemPackageUpdates::shared(), &history,
            rig.folder.file(u"history.sqlite"_qs)});
        window.show();
        window.activateWindow();
        // The keys may be handled as shortcuts, which Qt matches only in the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QTabBar& bar = *window.tabs()->tabBar();
        EXPECT_GE(window.width(), SettingsWindow::narrowestWidth);
        EXPECT_GE(bar.width(), bar.sizeHint().width());
        // The right edge of the last tab must lie inside the bar, or it would be cut off.
        EXPECT_LE(bar.tabRect(bar.count() - 1).right(), bar.width());
        // Scroll arrows would be shown only for tabs that do not fit.
        for (const QWidget* arrow : bar.findChildren<QToolButton*>())
            EXPECT_FALSE(arrow->isVisible());

        // Sent to the pane inside the window, where the focus would be, so the keys must work from
        // there too.
        QTest::keyClick(window.tabs()->currentWidget(), keys.key(), keys.keyboardModifiers());
        EXPECT_TRUE(test::waitUntil([&] { return !window.isVisible(); }));
    }
}

}  // namespace
}  // namespace verrin
