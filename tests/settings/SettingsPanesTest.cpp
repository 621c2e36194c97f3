// The panes of the settings window, each reading and writing its settings,
// and a grab of each pane for a person to look at.

#include "Verrin/settings/FollowSetting.h"
#include "Verrin/settings/GeneralSettings.h"
#include "Verrin/settings/HistorySettings.h"
#include "Verrin/settings/LanguageSetting.h"
#include "Verrin/settings/PrintingSettings.h"
#include "Verrin/settings/UpdateSettings.h"
#include "Verrin/loading/fetching/AcceptLanguage.h"
#include "base/Settings.h"

#include "tests/settings/SettingsFakes.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// What a pane needs, made anew for each test so that no stored value carries over. The order of
// the members matters: `settings` takes its path from `folder`, and is destroyed before it.
struct PaneRig {
    test::TempFolder folder;
    Settings settings{folder.file(u"settings.json"_qs)};
    test::FakeSettingsHost host;
    test::FakeHistory history;
};

QStringList itemTexts(const QComboBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts.append(box.itemText(i));
    return texts;
}

// Picks an entry as a person would. Setting the index from code does not emit activated(), so it
// is emitted by hand for sections that listen to it. A failed ASSERT_GE leaves only this helper;
// the calling test goes on.
void choose(QComboBox& box, const QString& text)
{
    const int index = box.findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box.setCurrentIndex(index);
    Q_EMIT box.activated(index);
}

// Answers the next message box with the button titled `answer`, or cancels
// it when there is no such button.
void answerNextMessageBox(const QString& answer)
{
    // Call this before the click that opens the box. The timer fires on the next turn of the event
    // loop, which may be the box's own; a box that blocks its caller would never let a later line
    // answer it.
    QTimer::singleShot(0, [answer] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            // Cancel is kept unless a title matches, so an empty `answer` cancels.
            QAbstractButton* chosen = box->button(QMessageBox::Cancel);
            for (QAbstractButton* button : box->buttons())
                if (button->text() == answer)
                    chosen = button;
            chosen->click();
        }
    });
}

TEST(LanguageSetting, APickedLanguageIsStoredAtOnceAndOffersARelaunch)
{
    PaneRig rig;
    // The region is not needed for a match: “fr-CA” shows as “Français”.
    rig.settings.setValue(languagesSettingKey, QJsonArray{u"fr-CA"_qs, u"en"_qs});
    int relaunches = 0;
    LanguageSetting section(rig.settings, [&] { ++relaunches; });
    EXPECT_EQ(section.picker()->currentText(), u"Français");
    EXPECT_EQ(itemTexts(*section.picker()),
        (QStringList{u"Same as the System"_qs, u"English"_qs, u"Français"_qs, u"Español"_qs, u"日本語"_qs, u"简体中文"_qs}));
    // The section is never shown here, so isVisible() would be false for every part of it.
    // isHidden() tells whether the button itself was hidden.
    EXPECT_TRUE(section.relaunchButton()->isHidden());

    // Changing the index is enough for this picker; no activated() is needed. The whole stored
    // array is replaced, so the “en” that stood second goes too.
    section.picker()->setCurrentIndex(section.picker()->findText(u"Español"_qs));
    EXPECT_EQ(rig.settings.value(languagesSettingKey), QJsonValue(QJsonArray{u"es"_qs}));
    EXPECT_FALSE(section.relaunchButton()->isHidden());
    // The first entry, “Same as the System”, removes the key. The relaunch stays on offer after
    // it.
    section.picker()->setCurrentIndex(0);
    EXPECT_FALSE(rig.settings.contains(languagesSettingKey));
    EXPECT_FALSE(section.relaunchButton()->isHidden());
    section.relaunchButton()->click();
    EXPECT_EQ(relaunches, 1);
}

TEST(LanguageSetting, AnUnknownStoredLanguageStaysUntilAnotherIsPicked)
{
    PaneRig rig;
    rig.settings.setValue(languagesSettingKey, QJsonArray{u"de"_qs});
    LanguageSetting section(rig.settings, [] {});
    // “de” is not among the languages offered, so the picker falls back to its first entry.
    EXPECT_EQ(section.picker()->currentIndex(), 0);
    // Selecting the index already shown is no change for the box and sends no signal, so “de” is
    // not overwritten.
    section.picker()->setCurrentIndex(0);
    EXPECT_TRUE(rig.settings.contains(languagesSettingKey));
}

TEST(GeneralSettings, AskingAndTheHomePage)
{
    PaneRig rig;
    GeneralSettings pane(rig.settings, rig.host);
    pane.show();
    // Asking is on as long as nothing is stored.
    EXPECT_TRUE(pane.askElsewhere()->isChecked());
    pane.askElsewhere()->click();
    EXPECT_EQ(rig.settings.value(u"openElsewhere.warn"_qs), QJsonValue(false));

    // Nothing stored is the start page: the field is empty, the buttons off.
    EXPECT_EQ(pane.homePageField()->text(), u"");
    EXPECT_FALSE(pane.useStartPage()->isEnabled());
    EXPECT_FALSE(pane.useCurrentPage()->isEnabled());

    QTest::keyClicks(pane.homePageField(), u"example.com/start.md"_qs);
    QTest::keyClick(pane.homePageField(), Qt::Key_Return);
    EXPECT_EQ(rig.settings.value(u"homePage"_qs).toString(), u"https://example.com/start.md");
    EXPECT_EQ(pane.homePageField()->text(), u"https://example.com/start.md");
    EXPECT_TRUE(pane.homePageWarning()->isHidden());
    EXPECT_TRUE(pane.useStartPage()->isEnabled());

    // A refused address stays in the field beside the warning, to be corrected, and the page
    // stored before it is untouched.
    pane.homePageField()->setText(u"ftp://example.com/"_qs);
    pane.commit();
    EXPECT_FALSE(pane.homePageWarning()->isHidden());
    EXPECT_EQ(pane.homePageField()->text(), u"ftp://example.com/");
    EXPECT_EQ(rig.settings.value(u"homePage"_qs).toString(), u"https://example.com/start.md");
    // Typed but not committed: the field shows the stored page again.
    pane.hide();
    pane.show();
    EXPECT_EQ(pane.homePageField()->text(), u"https://example.com/start.md");

    // The start page open in the browser cannot be taken as the current page; it has a button of
    // its own.
    rig.host.showPage(URL::parse(u"about:home"));
    EXPECT_FALSE(pane.useCurrentPage()->isEnabled());
    // showPage() emits browserWindowsChanged(), and the button follows while the pane stays open.
    rig.host.showPage(URL::parse(u"https://example.com/reading.md"));
    ASSERT_TRUE(pane.useCurrentPage()->isEnabled());
    pane.useCurrentPage()->click();
    EXPECT_EQ(rig.settings.value(u"homePage"_qs).toString(), u"https://example.com/reading.md");

    // The start page is stored as “about:home”, yet the field shows it as empty text, the same as
    // when nothing is stored.
    pane.useStartPage()->click();
    EXPECT_EQ(rig.settings.value(u"homePage"_qs).toString(), u"about:home");
    EXPECT_EQ(pane.homePageField()->text(), u"");
    EXPECT_FALSE(pane.useStartPage()->isEnabled());
}

TEST(FollowSetting, ChoicesAndTheAddressOfOnesOwn)
{
    PaneRig rig;
    // Set before the section is made and shown, so the readers are there when it asks for them.
    rig.host.apps = {u"org.example.Feeds.desktop"_qs};
    FollowSetting section(rig.settings, rig.host);
    section.show();
    EXPECT_EQ(itemTexts(*section.picker()),
        (QStringList{u"Ask the First Time"_qs, u"org.example.Feeds Reader"_qs, u"Copy Feed Address"_qs,
            u"My Own Address"_qs}));
    EXPECT_EQ(section.picker()->currentIndex(), 0);
    // isVisibleTo() asks whether the field would show inside the section, apart from the state of
    // the section's own window.
    EXPECT_FALSE(section.addressField()->isVisibleTo(&section));

    choose(*section.picker(), u"My Own Address"_qs);
    EXPECT_EQ(rig.settings.value(FeedReader::readerKey).toString(), u"custom");
    // “Ask the First Time” is an entry only while there is no choice; storing one takes it away.
    EXPECT_EQ(section.picker()->findText(u"Ask the First Time"_qs), -1);
    EXPECT_TRUE(section.addressField()->isVisibleTo(&section));
    EXPECT_FALSE(section.addressWarning()->isHidden());
    // Each of these fails for its own reason: no “%@” in it, a script scheme, and a scheme that is
    // neither a web page's nor feed:.
    for (const QString& typed : {u"https://reader.example/add"_qs, u"javascript:go(%@)"_qs, u"myreader://add?url=%@"_qs}) {
        section.addressField()->clear();
        QTest::keyClicks(section.addressField(), typed);
        EXPECT_FALSE(section.addressWarning()->isHidden()) << typed.toStdString();
    }
    section.addressField()->clear();
    QTest::keyClicks(section.addressField(), u" https://reader.example/add?url=%@"_qs);
    EXPECT_TRUE(section.addressWarning()->isHidden());
    // The template is stored just as typed, leading blank included. followURL() drops the blanks
    // when it builds an address, so the warning stays hidden.
    EXPECT_EQ(rig.settings.value(FeedReader::templateKey).toString(), u" https://reader.example/add?url=%@");

    // A reader stored elsewhere that is gone reads as no choice; the stored
    // text stays.
    rig.settings.setValue(FeedReader::readerKey, u"feedApp:gone.desktop"_qs);
    // The section follows the changed setting by itself; nothing here asks it to read again.
    EXPECT_EQ(section.picker()->currentText(), u"Ask the First Time");
    EXPECT_EQ(rig.settings.value(FeedReader::readerKey).toString(), u"feedApp:gone.desktop");
}

TEST(FollowSetting, AnInstalledReaderIsShownBeforeTheReadersAreKnown)
{
    PaneRig rig;
    // `apps` stays empty and the section is not shown, so the stored reader is known only through
    // isAppInstalled().
    rig.host.installed = {u"org.example.Other.desktop"_qs};
    rig.settings.setValue(FeedReader::readerKey, u"feedApp:org.example.Other.desktop"_qs);
    FollowSetting section(rig.settings, rig.host);
    // The stored reader comes first under its own name. The general entry for feed: links stands
    // in for the list of readers not yet known.
    EXPECT_EQ(itemTexts(*section.picker()),
        (QStringList{u"org.example.Other Reader"_qs, u"The app that opens feed: links"_qs, u"Copy Feed Address"_qs,
            u"My Own Address"_qs}));
    EXPECT_EQ(section.picker()->currentIndex(), 0);
}

TEST(PrintingSettings, FlagsReadAsStoredAndWriteAtOnce)
{
    PaneRig rig;
    // The text “NO” must read as off, just like a JSON false.
    rig.settings.setValue(u"print.date"_qs, u"NO"_qs);
    rig.settings.setValue(u"print.url"_qs, false);
    PrintingSettings pane(rig.settings);
    // Each box carries its settings key as its object name, so renaming either one breaks this
    // lookup.
    const auto box = [&](const QString& key) { return pane.findChild<QCheckBox*>(key); };
    EXPECT_TRUE(box(u"print.title"_qs)->isChecked());
    EXPECT_FALSE(box(u"print.date"_qs)->isChecked());
    EXPECT_FALSE(box(u"print.url"_qs)->isChecked());
    EXPECT_TRUE(box(u"print.pageNumbers"_qs)->isChecked());
    box(u"print.pageNumbers"_qs)->click();
    box(u"print.date"_qs)->click();
    EXPECT_EQ(rig.settings.value(u"print.pageNumbers"_qs), QJsonValue(false));
    // The click replaces the text “NO” with a real boolean.
    EXPECT_EQ(rig.settings.value(u"print.date"_qs), QJsonValue(true));
    // Showing a default does not store it: a box nobody clicked leaves no key behind.
    EXPECT_FALSE(rig.settings.contains(u"print.title"_qs));
}

TEST(HistorySettings, ClearingAfterTheConfirmation)
{
    PaneRig rig;
    const QString file = rig.folder.file(u"history.sqlite"_qs);
    HistorySettings pane(rig.settings, rig.host, &rig.history, file);
    pane.show();
    pane.findChild<QPushButton*>(u"showInFileManager"_qs)->click();
    EXPECT_EQ(rig.host.shownFiles, std::vector<QString>{file});
    EXPECT_TRUE(pane.findChild<QCheckBox*>(u"history.archive"_qs)->isChecked());

    // Cancelled: nothing is cleared.
    answerNextMessageBox({});
    // The wait gives the timer its turn to cancel the box. It is also longer than the fake's 10
    // ms, so a clearing started by mistake would have ended by now.
    pane.clearButton()->click();
    QTest::qWait(50);
    EXPECT_EQ(rig.history.clears, 0);

    // Connected before the click, and never reset: the second clearing below is awaited as a count
    // of 2.
    QSignalSpy ended(&pane, &HistorySettings::clearingEnded);
    answerNextMessageBox(u"Clear History"_qs);
    pane.clearButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return ended.count() == 1; }));
    EXPECT_EQ(rig.history.clears, 1);
    EXPECT_EQ(rig.history.iconsForgotten, 1);
    EXPECT_EQ(pane.clearLabel()->text(), u"History cleared");
    EXPECT_TRUE(pane.failure()->isHidden());

    rig.history.succeeds = false;
    // Called directly, this skips the confirmation, so no answer is queued for it.
    pane.clearHistory();
    ASSERT_TRUE(test::waitUntil([&] { return ended.count() == 2; }));
    // Still 1 from the first clearing: the icons are forgotten only after the history was really
    // cleared.
    EXPECT_EQ(rig.history.iconsForgotten, 1);
    EXPECT_FALSE(pane.failure()->isHidden());
    // The message of the earlier success must not stay beside the failure.
    EXPECT_NE(pane.clearLabel()->text(), u"History cleared");
}

TEST(HistorySettings, WithoutTheStoreTheButtonIsDisabled)
{
    PaneRig rig;
    // A null history is allowed and means there is no store to clear.
    HistorySettings pane(rig.settings, rig.host, nullptr, rig.folder.file(u"history.sqlite"_qs));
    EXPECT_FALSE(pane.clearButton()->isEnabled());
}

TEST(UpdateSettings, UpdatesByTheSystemsPackagesOfferNothingToChange)
{
    UpdateSettings pane(SystemPackageUpdates::shared());
    EXPECT_FALSE(pane.checks()->isEnabled());
    EXPECT_FALSE(pane.installs()->isEnabled());
    // Without a service to set, the boxes are unchecked as well as disabled.
    EXPECT_FALSE(pane.checks()->isChecked());
    EXPECT_FALSE(pane.findChild<QPushButton*>(u"checkForUpdates"_qs)->isEnabled());
    EXPECT_TRUE(pane.findChild<QLabel*>(u"footer"_qs)->text().contains(u"system's packages"));
}

TEST(UpdateSettings, AServiceThatManagesItselfIsSetFromThePane)
{
    test::FakeUpdates updates;
    UpdateSettings pane(updates);
    auto* check = pane.findChild<QPushButton*>(u"checkForUpdates"_qs);
    EXPECT_FALSE(check->isEnabled());
    // The button follows canCheckChanged(), which the fake emits from setCanCheck().
    updates.setCanCheck(true);
    ASSERT_TRUE(check->isEnabled());
    check->click();
    EXPECT_EQ(updates.checkRequests, 1);
    // Opening the pane wrote nothing.
    EXPECT_EQ(updates.writes, 0);
    EXPECT_TRUE(pane.installs()->isEnabled());
    // Installing depends on checking. Turning checks off disables the second box but keeps both
    // its mark and its stored value, so turning them on again brings back the old choice.
    pane.checks()->click();
    EXPECT_FALSE(updates.checks);
    EXPECT_FALSE(pane.installs()->isEnabled());
    EXPECT_TRUE(pane.installs()->isChecked());
    EXPECT_TRUE(updates.installs);
    pane.checks()->click();
    EXPECT_TRUE(pane.installs()->isEnabled());
    pane.installs()->click();
    EXPECT_FALSE(updates.installs);
}

}  // namespace
}  // namespace verrin
