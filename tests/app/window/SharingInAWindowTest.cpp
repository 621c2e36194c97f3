// Sharing a page in a real window on loopback sites: the toolbar's Share
// button and the File menu's Share open the share menu, whose items put the
// page's link on the clipboard, as Markdown, or in an email made by the
// desktop's xdg-email (a fake one in a temporary PATH, recording its
// arguments).

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/toolbar/ToolbarItems.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/app/window/TabShare.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/sharing/ShareMenu.h"

#include "tests/app/window/ShownTab.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TestPictures.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;

// The title has what a shell would act on, had the email's arguments gone through one.
const QByteArray pageText = "# Notes & \"Birds\"; $(touch shell-ran) 'x'\n\nA page about birds.\n";
// A page that names a picture of itself, larger than a share hands over.
const QByteArray picturedText = "---\nmetaImage: /picture.png\n---\n# Pictured\n\nA page with a picture.\n";

// PATH set to `folder` for the life of this value.
class PathOverride {
public:
    // The old value is read in the initializer list, before the body overwrites it. The
    // environment belongs to the whole process, so the tests declare this after their ShareRig:
    // PATH is then put back before the rig's windows and folder go.
    explicit PathOverride(const QString& folder) : m_saved(qgetenv("PATH")) { qputenv("PATH", folder.toUtf8()); }
    ~PathOverride() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

// The loopback site, a folder for fake tools and the windows of one test. The registry is declared
// last because it is built on the services of `browser`.
struct ShareRig {
    test::BrowserRig browser;
    test::TempFolder tools;
    std::unique_ptr<WindowRegistry> registry;

    ShareRig()
    {
        test::Answer slow = test::textAnswer("# Slow\n");
        // Held for good: still on its way when the test shares, however
        // slow the machine.
        slow.gate = std::make_shared<test::AnswerGate>();
        // The picture is 1600 by 800, so a shared copy of 1200 by 600 shows both that it was
        // scaled down and that its proportions were kept.
        browser.plainA.setRoutes({
            {"GET", "/page.md", std::nullopt, test::textAnswer(pageText), {}},
            {"GET", "/slow.md", std::nullopt, slow, {}},
            {"GET", "/pictured.md", std::nullopt, test::textAnswer(picturedText), {}},
            {"GET", "/picture.png", std::nullopt, test::textAnswer(test::pngBytes(1600, 800), "image/png"), {}},
        });
        // The routes already stand here, so no window can ask for a page before its answer is set.
        registry = std::make_unique<WindowRegistry>(std::nullopt, browser.services());
    }
    // The windows go while `browser` and `tools` still exist, whatever order the members are
    // declared in.
    ~ShareRig() { registry.reset(); }

    // Returns once the page has loaded and the window is active. Both waits are only EXPECTs in
    // openShownTab, so a tab comes back even when one of them fails.
    BrowserTab* open(const QString& text)
    {
        return test::openShownTab(*registry, address(text));
    }

    // A fake xdg-email that writes its arguments, each ended by a NUL, to
    // "arguments" once it has them all.
    bool pictureAskedFor() const
    {
        // Looks at the requests that have come so far and waits for none: false means only "not
        // yet".
        const QList<test::HttpRequest> requests = browser.plainA.requests();
        return std::any_of(
            requests.begin(), requests.end(), [](const test::HttpRequest& request) { return request.path() == "/picture.png"; });
    }

    // A fake xdg-email that fails as the real one does, with `code`.
    void failingEmailTool(int code) const
    {
        // The script ignores its arguments; the app learns of the failure from the exit code and
        // the error output alone.
        const QString script = tools.write(u"xdg-email"_qs,
            "#!/bin/sh\necho \"xdg-email: no method available for opening 'mailto:'\" >&2\nexit "
                + QByteArray::number(code) + "\n");
        // Without the execute permission the script could not be started by its name from PATH.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The path returned names a file that does not exist until the tool has run, so a test waits
    // for the file to appear and then reads it.
    QString fakeEmailTool() const
    {
        const QString out = tools.file(u"arguments"_qs);
        // The arguments go to a ".part" file that is renamed when complete, so a test that sees
        // the final name never reads half a list. mv is called by its full path because PATH holds
        // nothing but the tools folder by then; printf is built into the shell.
        const QString script = tools.write(u"xdg-email"_qs,
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + out.toUtf8() + ".part'\n/bin/mv '"
                + out.toUtf8() + ".part' '" + out.toUtf8() + "'\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return out;
    }
};

// Relies on the menu bar having a MenuBarCommands among its children: findChild gives null
// otherwise, and the call on it would crash.
QAction* fileMenuShare(BrowserWindow& window)
{
    return window.menuBar()->findChild<MenuBarCommands*>()->action(Command::share);
}

QAction* shareButton(BrowserTab& tab)
{
    return tab.toolbar()->action(ToolbarItem::share);
}

TEST(SharingInAWindow, TheShareButtonCopiesThePagesLinkWithItsTitle)
{
    ShareRig rig;
    BrowserTab* tab = rig.open(u"http://a.test/page.md"_qs);
    const QString title = tab->model().windowTitle();
    // The heading must arrive as the title unchanged, or the escaped forms compared below would
    // have another starting point.
    ASSERT_EQ(title.toStdString(), "Notes & \"Birds\"; $(touch shell-ran) 'x'");
    ShareMenu& menu = *tab->share()->menu();

    ASSERT_TRUE(shareButton(*tab)->isEnabled());
    // A real click on the button's widget, where the other tests mostly trigger the action
    // directly.
    QTest::mouseClick(tab->toolbar()->widgetForAction(shareButton(*tab)), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return menu.isVisible(); }));
    // Triggering an action from code does not close the menu as a user's choice would, hence the
    // hide() after it.
    menu.copyLinkAction()->trigger();
    menu.hide();

    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    // A text/uri-list ends its lines with CR LF, while the plain text below is the bare address.
    EXPECT_EQ(copied->data(u"text/uri-list"_qs), QByteArray("http://a.test/page.md\r\n"));
    EXPECT_EQ(copied->text(), u"http://a.test/page.md"_qs);
    // In HTML the ampersand and the double quotes of the title are escaped; the dollar sign and
    // the apostrophes stay as they are.
    EXPECT_EQ(copied->html(),
        u"<a href=\"http://a.test/page.md\">Notes &amp; &quot;Birds&quot;; $(touch shell-ran) 'x'</a>"_qs);

    // The File menu's Share opens the same menu.
    QAction* fileShare = fileMenuShare(*tab->browserWindow());
    ASSERT_TRUE(fileShare->isEnabled());
    // The menu was hidden above, so the wait that follows can only succeed if this trigger shows
    // that same menu again.
    fileShare->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return menu.isVisible(); }));
    menu.copyMarkdownAction()->trigger();
    menu.hide();
    // Markdown needs other escapes than HTML: the dollar sign gets a backslash, and the quotes and
    // the ampersand stay.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
        u"[Notes & \"Birds\"; \\$(touch shell-ran) 'x'](http://a.test/page.md)"_qs);
}

TEST(SharingInAWindow, EmailLinkRunsXdgEmailWithTheTitleAndTheAddressAsArguments)
{
    ShareRig rig;
    const QString recorded = rig.fakeEmailTool();
    // Set before the window opens, so whenever the app looks for xdg-email in PATH, it finds the
    // fake one and not an installed one.
    const PathOverride path(rig.tools.path());
    BrowserTab* tab = rig.open(u"http://a.test/page.md"_qs);
    ShareMenu& menu = *tab->share()->menu();

    shareButton(*tab)->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return menu.isVisible(); }));
    ASSERT_TRUE(menu.emailAction()->isVisible());
    menu.emailAction()->trigger();
    menu.hide();

    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(recorded); }));
    QFile file(recorded);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Joined piece by piece, since a NUL written inside one literal would end the QByteArray made
    // from it. The NULs show where each argument ends: the title, with its spaces and quotes, must
    // be a single one.
    const QByteArray expected = QByteArray("--utf8") + '\0' + "--subject" + '\0' + "Notes & \"Birds\"; $(touch shell-ran) 'x'"
        + '\0' + "--body" + '\0' + "http://a.test/page.md" + '\0';
    EXPECT_EQ(file.readAll(), expected);
    EXPECT_FALSE(QFile::exists(rig.tools.file(u"shell-ran"_qs)));
}

// The alert shown over `window`, once there is one.
QMessageBox* alertOver(QWidget& window)
{
    // Stays null when the wait runs out, so callers check the result before using it.
    QMessageBox* alert = nullptr;
    test::waitUntil([&] {
        // findChildren searches at all depths, so a box whose parent is a widget inside the window
        // is found too. Hidden boxes are passed over.
        for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
            if (box->isVisible())
                alert = box;
        }
        return alert != nullptr;
    });
    return alert;
}

TEST(SharingInAWindow, EmailLinkTellsWhenNoMailProgramTakesTheMessage)
{
    // xdg-email's own codes: 3 when it finds no mail program, 4 when the one it found failed.
    const std::pair<int, QString> failures[] = {
        {3, u"No mail program is set up on this computer."_qs},
        {4, u"The mail program could not open a message for this link."_qs},
    };
    // Each code gets its own rig, PATH and window, so no alert or script of the first round
    // reaches the second. The trace names the code in a failure message.
    for (const auto& [code, told] : failures) {
        SCOPED_TRACE(code);
        ShareRig rig;
        rig.failingEmailTool(code);
        const PathOverride path(rig.tools.path());
        BrowserTab* tab = rig.open(u"http://a.test/page.md"_qs);
        ShareMenu& menu = *tab->share()->menu();
        shareButton(*tab)->trigger();
        ASSERT_TRUE(test::waitUntil([&] { return menu.isVisible(); }));
        menu.emailAction()->trigger();
        menu.hide();

        QMessageBox* alert = alertOver(*tab->browserWindow());
        ASSERT_TRUE(alert);
        // Only the beginning is compared; the alert may say more after it.
        EXPECT_TRUE(alert->text().startsWith(told)) << alert->text().toStdString();
        // Closes the alert before the window it belongs to is destroyed at the end of the round.
        alert->accept();
    }
}

TEST(SharingInAWindow, CopyLinkAddsThePagesPictureOnceItCame)
{
    ShareRig rig;
    BrowserTab* tab = rig.open(u"http://a.test/pictured.md"_qs);
    ShareMenu& menu = *tab->share()->menu();
    QTest::mouseClick(tab->toolbar()->widgetForAction(shareButton(*tab)), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return menu.isVisible(); }));
    // Showing the button and the menu fetches nothing.
    EXPECT_FALSE(rig.pictureAskedFor());

    menu.copyLinkAction()->trigger();
    menu.hide();
    // The link is on the clipboard at once, without waiting for the picture, which joins it later.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->text(), u"http://a.test/pictured.md"_qs);
    ASSERT_TRUE(test::waitUntil([] { return QGuiApplication::clipboard()->mimeData()->hasFormat(u"image/png"_qs); }));
    // Asked for again after the wait: the clipboard's data was replaced when the picture came, and
    // a pointer taken earlier could be dangling.
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->data(u"text/uri-list"_qs), QByteArray("http://a.test/pictured.md\r\n"));
    EXPECT_EQ(copied->html(), u"<a href=\"http://a.test/pictured.md\">Pictured</a>"_qs);
    // 1600 by 800 times 0.75 gives 1200 by 600.
    EXPECT_EQ(QImage::fromData(copied->data(u"image/png"_qs), "PNG").size(), QSize(1200, 600));
}

TEST(SharingInAWindow, EmailLinkAttachesThePagesPictureFromAPrivateFolder)
{
    ShareRig rig;
    const QString recorded = rig.fakeEmailTool();
    const PathOverride path(rig.tools.path());
    BrowserTab* tab = rig.open(u"http://a.test/pictured.md"_qs);
    ShareMenu& menu = *tab->share()->menu();

    shareButton(*tab)->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return menu.isVisible(); }));
    menu.emailAction()->trigger();
    menu.hide();

    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(recorded); }));
    QFile file(recorded);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Seven arguments are expected: --utf8, then --subject, --body and --attach with one value
    // each. That makes seven NULs and eight pieces.
    const QList<QByteArray> arguments = file.readAll().split('\0');
    // Each argument ends with a NUL: the last piece is empty.
    ASSERT_EQ(arguments.size(), 8);
    // The seventh argument, the picture's path, is not known beforehand, so it is checked by what
    // it leads to.
    EXPECT_EQ(arguments.mid(0, 6), (QList<QByteArray>{"--utf8", "--subject", "Pictured", "--body",
                                       "http://a.test/pictured.md", "--attach"}));
    const QFileInfo attached(QString::fromUtf8(arguments[6]));
    // A file that cannot be opened gives no bytes, hence a null image, whose size fails the
    // comparison.
    EXPECT_EQ(QImage::fromData([&] {
        QFile picture(attached.filePath());
        return picture.open(QIODevice::ReadOnly) ? picture.readAll() : QByteArray();
    }(), "PNG").size(), QSize(1200, 600));
    // attached.path() is the folder, not the picture. Without read or execute permission there,
    // the group and others can neither list it nor reach the file inside, whatever the file's own
    // permissions are.
    EXPECT_EQ(QFileInfo(attached.path()).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
        QFile::Permissions());
}

TEST(SharingInAWindow, WithoutXdgEmailTheMenuOffersNoEmail)
{
    ShareRig rig;
    // No tool was written to the folder, so xdg-email cannot be found even on a machine that has
    // it.
    const PathOverride path(rig.tools.path());
    BrowserTab* tab = rig.open(u"http://a.test/page.md"_qs);
    ShareMenu& menu = *tab->share()->menu();

    shareButton(*tab)->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return menu.isVisible(); }));
    EXPECT_FALSE(menu.emailAction()->isVisible());
    // Shows that the email item alone is left out, not the whole menu's content.
    EXPECT_TRUE(menu.copyLinkAction()->isVisible());
    menu.hide();
}

TEST(SharingInAWindow, AnAboutPageCannotBeShared)
{
    ShareRig rig;
    BrowserTab* tab = rig.open(u"about:blank"_qs);
    EXPECT_FALSE(shareButton(*tab)->isEnabled());
    EXPECT_FALSE(fileMenuShare(*tab->browserWindow())->isEnabled());
}

TEST(SharingInAWindow, WhileANewAddressLoadsTheNewAddressIsSharedWithoutTitle)
{
    ShareRig rig;
    BrowserTab* tab = rig.open(u"http://a.test/page.md"_qs);
    tab->model().open(address(u"http://a.test/slow.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
    // The click is held a moment for a quick answer, then the address changes.
    ASSERT_TRUE(test::waitUntil([&] { return rig.browser.clock.sleepers() > 0; }));
    // Only advanced once something sleeps on the rig's clock, so that the hold has begun and this
    // step ends it.
    rig.browser.clock.advance(BrowserModel::clickHold);
    ASSERT_TRUE(test::waitUntil([&] { return tab->model().url() == address(u"http://a.test/slow.md"_qs); }));
    // The earlier page is still shown although the address is already the new one. Its title must
    // not be shared with that address.
    ASSERT_TRUE(tab->model().page());

    tab->share()->menu()->copyLinkAction()->trigger();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), u"http://a.test/slow.md"_qs);
    // Without a title there is no HTML form of the link.
    EXPECT_FALSE(copied->hasHtml());
    tab->share()->menu()->copyMarkdownAction()->trigger();
    // With no title to show, the address serves as the link's text too.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"[http://a.test/slow.md](http://a.test/slow.md)"_qs);
}

}  // namespace
}  // namespace verrin
