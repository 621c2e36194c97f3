// An address typed with a user name and password: the window's page is that
// address, while nothing the window shows or keeps holds them (the address
// field, the title, the history database, the session file, bookmarks, the
// page cache, shared links, the dragged address).

#include "Verrin/app/application/SessionFile.h"
#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/toolbar/AddressBar.h"
#include "Verrin/app/toolbar/AddressDrag.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/app/window/TabShare.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/StoredHistory.h"
#include "Verrin/history/BookmarkStore.h"
#include "Verrin/history/HistoryStore.h"
#include "Verrin/sharing/ShareMenu.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QClipboard>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

const QByteArray password = "s3cretWord";
const QString typed = u"http://reader:s3cretWord@a.test/private.md"_qs;
const QString shown = u"http://a.test/private.md"_qs;

// The files under `folder` that hold `secret`.
QStringList filesHolding(const QString& folder, const QByteArray& secret)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            found.append(file.fileName());
    }
    return found;
}

TEST(UserInfoInAWindow, APasswordTypedInTheAddressIsNeitherShownNorKept)
{
    test::BrowserRig rig;
    rig.plainA.setRoutes({test::route("/private.md", test::textAnswer("# Private notes\n\nFor the reader only.\n"))});
    {
        HistoryStore store(rig.folder.file(u"history.sqlite"_qs));
        StoredHistory visits(store, *rig.settings);
        BookmarkStore bookmarks(rig.folder.file(u"bookmarks.opml"_qs));
        BrowserServices services = rig.services();
        services.history = &visits;
        services.bookmarks = &bookmarks;
        WindowRegistry registry(SessionFile(rig.folder.file(u"session.json"_qs)), services);
        BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), test::address(u"about:blank"_qs)});
        BrowserWindow* window = tab->browserWindow();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(test::waitForLoad(tab->model()));

        tab->focusAddressField();
        QLineEdit* field = tab->addressBar()->field();
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] { return tab->model().windowTitle() == u"Private notes"_qs; }));
        // The window's page is the address as typed.
        EXPECT_EQ(tab->model().url(), test::address(typed));
        ASSERT_TRUE(test::waitForLoad(tab->model()));

        EXPECT_EQ(field->text(), shown);
        EXPECT_FALSE(window->windowTitle().contains(QString::fromLatin1(password)));
        // Bookmarked from the page.
        QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
        ASSERT_TRUE(test::waitUntil([&] { return bookmarks.isBookmarked(tab->model().url()); }));
        EXPECT_TRUE(bookmarks.isBookmarked(test::address(shown)));
        // Shared and dragged.
        tab->share()->menu()->copyLinkAction()->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), shown);
        tab->share()->menu()->copyMarkdownAction()->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u"[Private notes]("_qs + shown + u')');
        EXPECT_EQ(addressMimeData(tab->model().url(), tab->model().windowTitle())->text(), shown);

        registry.saveSession();
    }
    ASSERT_TRUE(QFile::exists(rig.folder.file(u"session.json"_qs)));
    ASSERT_TRUE(QFile::exists(rig.folder.file(u"bookmarks.opml"_qs)));
    EXPECT_EQ(filesHolding(rig.folder.path(), password), QStringList());
    EXPECT_EQ(filesHolding(rig.folder.path(), QByteArray("reader:")), QStringList());
}

}  // namespace
}  // namespace verrin
