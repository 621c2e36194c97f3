/*
 * Checks three editor dialogs: one that turns typed text into a link's target, one that names a
 * new page and one that lists a file's earlier versions. The rules behind each are tried first
 * through static functions, which need no window, mostly from tables of cases. The dialogs are
 * then built with callbacks that append to local vectors and are driven by key presses and clicks.
 * What a dialog decided is read from those vectors, and whether it closed is read from its
 * visibility. The clipboard is shared by the whole process, so tests that depend on it set or
 * clear it before building a sheet.
 */
#include "Verrin/app/editor/LinkAddressSheet.h"
#include "Verrin/app/editor/NewPageSheet.h"
#include "Verrin/app/editor/VersionsSheet.h"

#include "tests/support/Addresses.h"
#include "tests/support/LinkRuleCases.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using verrin::test::address;

TEST(LinkAddressSheet, TakesWebMailAndSiteAddressesAndRefusesOtherSchemes)
{
    const std::optional<URL> webPage = address("https://a.test/notes/today.md");
    const std::optional<URL> localPage = address("file:///home/ada/notes/today.md");
    const struct {
        const char* typed;
        std::optional<URL> page;
        std::optional<const char*> target;  // none: refused
        bool explained;                     // the refusal says why
    } cases[] = {
        {"https://b.test/x.md", webPage, "https://b.test/x.md", false},
        {"  http://b.test/  \t", webPage, "http://b.test/", false},
        {"HTTPS://b.test/", webPage, "HTTPS://b.test/", false},
        {"other.md", webPage, "https://a.test/notes/other.md", false},
        {"/root.md", webPage, "https://a.test/root.md", false},
        {"mailto:ada@a.test", webPage, "mailto:ada@a.test", false},
        {"javascript:alert(1)", webPage, std::nullopt, true},
        {"JavaScript:alert(1)", localPage, std::nullopt, true},
        {"data:text/html,<b>x</b>", webPage, std::nullopt, true},
        {"file:///etc/passwd", webPage, std::nullopt, true},
        {"file:///home/ada/other.md", localPage, "file:///home/ada/other.md", false},
        {"other.md", localPage, "file:///home/ada/notes/other.md", false},
        {"other.md", std::nullopt, std::nullopt, true},
        {"ftp://b.test/file", webPage, std::nullopt, true},
        {"   ", webPage, std::nullopt, false},
        {"", webPage, std::nullopt, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        const LinkAddressSheet::Target target = LinkAddressSheet::targetAddress(QString::fromUtf8(test.typed), test.page);
        if (test.target)
            EXPECT_EQ(target.address, address(*test.target));
        else
            EXPECT_EQ(target.address, std::nullopt);
        // A missing address and an explained refusal are separate results. Blank input gives
        // neither an address nor a reason, so the user is not scolded before typing anything.
        EXPECT_EQ(!target.refusal.isEmpty(), test.explained) << target.refusal.toStdString();
    }
}

// Runs the shared table of link cases through the sheet. Here a refusal must be empty exactly when
// the address is taken, so a blank input, which has neither, does not fit this table and belongs
// in the one above.
TEST(LinkAddressSheet, FollowsTheLinkRule)
{
    for (const test::LinkRuleCase& test : test::linkRuleCases) {
        SCOPED_TRACE(test.typed);
        const LinkAddressSheet::Target target =
            LinkAddressSheet::targetAddress(QString::fromUtf8(test.typed), test::linkRulePage(test));
        EXPECT_EQ(target.address.has_value(), test.taken);
        EXPECT_EQ(target.refusal.isEmpty(), test.taken);
    }
}

TEST(LinkAddressSheet, OpensWithAWebAddressFromTheClipboardOnly)
{
    // Surrounding white space is trimmed before the address is offered.
    EXPECT_EQ(LinkAddressSheet::prefill(u"\n  https://a.test/page.md \n"_qs), u"https://a.test/page.md"_qs);
    EXPECT_EQ(LinkAddressSheet::prefill(u"http://a.test/"_qs), u"http://a.test/"_qs);
    EXPECT_EQ(LinkAddressSheet::prefill(u"HTTPS://A.TEST/"_qs), QString());
    EXPECT_EQ(LinkAddressSheet::prefill(u"some words"_qs), QString());

    // Set before the sheet is built, because the field is expected to hold the address straight
    // after construction, without show().
    QApplication::clipboard()->setText(u" https://b.test/x.md\n"_qs);
    std::vector<std::pair<QString, URL>> linked;
    LinkAddressSheet sheet(u"the words"_qs, address("https://a.test/"),
        [&](const QString& words, const URL& target) { linked.emplace_back(words, target); });
    EXPECT_EQ(sheet.field()->text(), u"https://b.test/x.md"_qs);
    EXPECT_TRUE(sheet.linkButton()->isEnabled());
}

TEST(LinkAddressSheet, LinksOnlyATakenAddressAndOnce)
{
    // The test before leaves a web address on the clipboard. It would be prefilled here, and the
    // typed keys would be added to it instead of forming the whole address.
    QApplication::clipboard()->clear();
    std::vector<std::pair<QString, URL>> linked;
    LinkAddressSheet sheet(u"the words"_qs, address("https://a.test/dir/page.md"),
        [&](const QString& words, const URL& target) { linked.emplace_back(words, target); });
    // Needed for the visibility checks below: a child widget such as the refusal label does not
    // count as visible until its window is shown.
    sheet.show();
    ASSERT_TRUE(sheet.field()->text().isEmpty());
    EXPECT_FALSE(sheet.linkButton()->isEnabled());

    QTest::keyClicks(sheet.field(), u"javascript:alert(1)"_qs);
    EXPECT_FALSE(sheet.linkButton()->isEnabled());
    EXPECT_TRUE(sheet.refusalLabel()->isVisible());
    EXPECT_TRUE(sheet.refusalLabel()->text().contains(u"javascript:"_qs));
    // Return must obey the same rule as the disabled button: a refused address calls nothing back
    // and leaves the sheet open for correction.
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    EXPECT_TRUE(linked.empty());
    EXPECT_TRUE(sheet.isVisible());

    // keyClicks() adds to what is in the field, so the refused text has to go first.
    sheet.field()->clear();
    QTest::keyClicks(sheet.field(), u"next.md"_qs);
    EXPECT_TRUE(sheet.linkButton()->isEnabled());
    EXPECT_FALSE(sheet.refusalLabel()->isVisible());
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    // One Return gives one call, with the words the sheet was built with and the address already
    // resolved: "next.md" on /dir/page.md becomes /dir/next.md. Asserted because the entry is
    // indexed next.
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0].first, u"the words"_qs);
    EXPECT_EQ(linked[0].second, address("https://a.test/dir/next.md"));
    EXPECT_FALSE(sheet.isVisible());
}

TEST(NewPageSheet, ShowsWhereThePathLeadsAndCreatesWithReturn)
{
    // The rows pin down when ".md" is added: "new-page" and "/top" have no extension and get it,
    // "new-page.md" and "../up.txt" keep theirs, and "folder/" stays a folder because of its
    // closing slash.
    const std::optional<URL> page = address("https://a.test/notes/today.md");
    const struct {
        const char* path;
        std::optional<const char*> resolved;
    } cases[] = {
        {"new-page", "https://a.test/notes/new-page.md"},
        {"new-page.md", "https://a.test/notes/new-page.md"},
        {"/top", "https://a.test/top.md"},
        {"folder/", "https://a.test/notes/folder/"},
        {"../up.txt", "https://a.test/up.txt"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        // The expected address is dereferenced without a check, so each row must have one. The
        // case without an address, a relative path with no page, stands on its own after the loop.
        EXPECT_EQ(NewPageSheet::resolvedAddress(QString::fromUtf8(test.path), page), address(*test.resolved));
    }
    EXPECT_EQ(NewPageSheet::resolvedAddress(u"relative"_qs, std::nullopt), std::nullopt);

    std::vector<std::pair<QString, bool>> created;
    // The last value says whether the current page can take the link. With true the check box can
    // be changed; the next test passes false and finds it disabled.
    NewPageSheet sheet({page, u"Today"_qs, true},
        [&](const QString& path, bool link) { created.emplace_back(path, link); });
    sheet.show();
    EXPECT_EQ(sheet.pathField()->text(), u"new-page.md"_qs);
    EXPECT_TRUE(sheet.linkFromHere()->isChecked());
    EXPECT_TRUE(sheet.linkFromHere()->isEnabled());
    EXPECT_EQ(sheet.linkFromHere()->text(), u"Add a link to it on \u201CToday\u201D"_qs);
    // The label follows the field at once and shows the full address, while the callback further
    // down receives the path as typed, "ideas", without the ".md" or the site.
    sheet.pathField()->setText(u"ideas"_qs);
    EXPECT_EQ(sheet.resolvedLabel()->text(), u"https://a.test/notes/ideas.md"_qs);
    sheet.linkFromHere()->setChecked(false);
    QTest::keyClick(sheet.pathField(), Qt::Key_Return);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0], std::make_pair(u"ideas"_qs, false));
    EXPECT_FALSE(sheet.isVisible());
}

TEST(NewPageSheet, EscapeCreatesNothingAndAPageWithoutPutCannotGetTheLink)
{
    std::vector<QString> created;
    NewPageSheet sheet({address("https://a.test/read-only.md"), u"Read only"_qs, false},
        [&](const QString& path, bool) { created.push_back(path); });
    sheet.show();
    // The box stays checked while it is disabled, so its check mark alone does not tell whether a
    // link can be added.
    EXPECT_TRUE(sheet.linkFromHere()->isChecked());
    EXPECT_FALSE(sheet.linkFromHere()->isEnabled());
    QTest::keyClick(sheet.pathField(), Qt::Key_Escape);
    EXPECT_TRUE(created.empty());
    EXPECT_FALSE(sheet.isVisible());
}

TEST(VersionsSheet, ListsNewestFirstWithUndatedVersionsLast)
{
    // Times on one fixed day, without a time zone given, so that the expected order and wording do
    // not depend on when the test runs.
    const auto at = [](int hour) { return QDateTime(QDate(2026, 3, 2), QTime(hour, 0)); };
    const FileVersion ten{address("file:///v/1.md"), at(10)};
    const FileVersion undated{address("file:///v/2.md"), std::nullopt};
    const FileVersion noon{address("file:///v/3.md"), at(12)};
    const FileVersion otherTen{address("file:///v/4.md"), at(10)};
    // Noon comes before the two versions of ten o'clock, which keep the order they were given in,
    // so the sort has to be stable. The version without a date goes last, although it was passed
    // second.
    EXPECT_EQ(VersionsSheet::sorted({ten, undated, noon, otherTen}), (QList<FileVersion>{noon, ten, otherTen, undated}));
    EXPECT_EQ(VersionsSheet::dateLine(undated), u"\u2014"_qs);
    EXPECT_TRUE(VersionsSheet::dateLine(ten).contains(u"10:00:00"_qs));
    // The version's time comes first and the present second. From 10:00 to 13:00 is "3 hours ago",
    // and exactly one day later reads "yesterday" instead of a number of hours.
    EXPECT_EQ(VersionsSheet::relativeLine(at(10), at(13)), u"3 hours ago"_qs);
    EXPECT_EQ(VersionsSheet::relativeLine(at(10), at(10).addDays(1)), u"yesterday"_qs);
}

TEST(VersionsSheet, ViewsAVersionAndRestoresOnlyWhenConfirmed)
{
    test::TempFolder folder;
    // A real file, since the sheet is handed only the version's address and has to read the text
    // itself when View is clicked.
    const URL version = *urlFromQUrl(QUrl::fromLocalFile(folder.write(u"000001.md"_qs, "# Older\n")));
    const URL page = address("file:///home/ada/notes.md");
    std::vector<SourceRequest> shown;
    std::vector<FileVersion> restored;
    // The three callbacks list the versions of a page, show a source and restore a version. The
    // first one also checks that it is asked about the page and not about a version's file.
    VersionsSheet sheet({{page, u"Notes"_qs, u"text/markdown"_qs}},
        {[&](const URL& of) {
             EXPECT_EQ(of, page);
             return QList<FileVersion>{{version, QDateTime(QDate(2026, 3, 2), QTime(9, 30, 15))}};
         },
            [&](const SourceRequest& request) { shown.push_back(request); },
            [&](const FileVersion& chosen) { restored.push_back(chosen); }});
    sheet.show();
    ASSERT_EQ(sheet.viewButtons().size(), 1);

    QTest::mouseClick(sheet.viewButtons()[0], Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].source, u"# Older\n"_qs);
    // The request carries the page's address with the old version's text, so the source is shown
    // as the page's own and not as the stored file's. The byte count of 8 is "# Older" plus its
    // newline.
    EXPECT_EQ(shown[0].url, page);
    EXPECT_TRUE(shown[0].title.startsWith(u"Notes \u2014 "_qs));
    EXPECT_TRUE(shown[0].title.contains(u"9:30"_qs)) << shown[0].title.toStdString();
    EXPECT_EQ(shown[0].byteCount, 8);
    EXPECT_TRUE(sheet.isVisible());

    QTest::mouseClick(sheet.restoreButtons()[0], Qt::LeftButton);
    // The question is up when the click returns, so it must not run a blocking loop of its own:
    // mouseClick() would then wait for an answer that this test gives only afterwards.
    ASSERT_TRUE(sheet.restoreQuestion());
    EXPECT_EQ(sheet.restoreQuestion()->windowModality(), Qt::WindowModal);
    sheet.restoreQuestion()->button(QMessageBox::Cancel)->click();
    EXPECT_TRUE(restored.empty());

    // Cancelling must leave the row usable, so the same button has to bring up a question a second
    // time.
    QTest::mouseClick(sheet.restoreButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(sheet.restoreQuestion());
    // The confirming button is found by its label, whereas Cancel above is a standard button and
    // has an enum value to ask for.
    for (QAbstractButton* button : sheet.restoreQuestion()->buttons())
        if (button->text() == u"Restore"_qs)
            button->click();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].url, version);
}

TEST(VersionsSheet, SaysSoWhenThereIsNoEarlierVersion)
{
    // The callbacks for viewing and restoring can stay empty because a list without versions
    // offers no row that would call them.
    VersionsSheet sheet({{address("https://a.test/page.md"), u"Page"_qs, u"text/markdown"_qs}},
        {[](const URL&) { return QList<FileVersion>{}; }, {}, {}});
    const QList<QLabel*> labels = sheet.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) { return label->text() == u"No earlier version yet."_qs; }));
    EXPECT_TRUE(sheet.viewButtons().isEmpty());
    // An exact count of push buttons also catches a row button that viewButtons() would not
    // report.
    EXPECT_EQ(sheet.findChildren<QPushButton*>().size(), 1);
}

}  // namespace
}  // namespace verrin
