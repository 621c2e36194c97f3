// Clear History over real stores in a temporary folder: the history store
// empties, and the site icons go but those of the favorites.

#include "Verrin/app/application/StoreHistoryClearing.h"
#include "Verrin/history/BookmarkStore.h"
#include "Verrin/history/Favicons.h"
#include "Verrin/history/HistoryStore.h"
#include "Verrin/history/IconFetch.h"
#include "Verrin/loading/fetching/PageSession.h"

#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QDir>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using verrin::test::address;

// Members are built in this order and destroyed in reverse: the folder comes first because the
// stores' paths lie in it, and the session before the icons that are given it. The constructor
// leaves two icon files, for a.test and b.test, and a favorite on a.test alone.
struct ClearingRig {
    test::TempFolder folder;
    HistoryStore history{folder.file(u"history.sqlite"_qs)};
    BookmarkStore bookmarks{folder.file(u"bookmarks.opml"_qs)};
    PageSession session{PageSession::Options{}};
    Favicons icons{folder.file(u"Favicons"_qs), session};

    ClearingRig()
    {
        QDir().mkpath(icons.folder());
        for (const QString& origin : {u"https://a.test"_qs, u"https://b.test"_qs})
            folder.write(u"Favicons/"_qs + iconFileName(origin), "icon");
        bookmarks.addFavorite(u"A"_qs, address("https://a.test/favorite"));
    }

    QStringList iconFiles() const { return QDir(icons.folder()).entryList(QDir::Files); }
    // A failed search also gives an empty list, so a test must find its entry before clearing for
    // a later empty result to mean anything.
    QList<HistoryMatch> found(const QString& text)
    {
        return test::runTask(history.searchHistory(text, 8)).value_or(QList<HistoryMatch>{});
    }
};

TEST(StoreHistoryClearing, EmptiesTheHistoryThenKeepsOnlyTheFavoritesIcons)
{
    ClearingRig rig;
    ASSERT_TRUE(test::runTask(rig.history.recordVisit(
        {address("https://b.test/heron"), u"Herons"_qs, u"# Herons"_qs, u"Herons wade."_qs})).value_or(false));
    ASSERT_EQ(rig.found(u"herons"_qs).size(), 1);

    StoreHistoryClearing clearing(rig.history, &rig.icons, &rig.bookmarks);
    EXPECT_TRUE(test::runTask(clearing.clearHistory()).value_or(false));
    EXPECT_TRUE(rig.found(u"herons"_qs).isEmpty());
    // Clearing the history leaves both icon files; they go only by the separate call below.
    EXPECT_EQ(rig.iconFiles().size(), 2);

    clearing.forgetSiteIcons();
    // b.test has no favorite, so only its icon is gone.
    EXPECT_EQ(rig.iconFiles(), QStringList{iconFileName(u"https://a.test"_qs)});
}

TEST(StoreHistoryClearing, WithoutBookmarksEveryIconGoes)
{
    ClearingRig rig;
    // With no bookmark store passed, the rig's favorite on a.test protects nothing.
    StoreHistoryClearing clearing(rig.history, &rig.icons, nullptr);
    clearing.forgetSiteIcons();
    EXPECT_TRUE(rig.iconFiles().isEmpty());
}

TEST(StoreHistoryClearing, AStoreWithoutItsDatabaseReportsFailure)
{
    test::TempFolder folder;
    // The folder that should hold the database is a file.
    const QString blocker = folder.write(u"blocker"_qs, "x");
    HistoryStore history(blocker + u"/history.sqlite"_qs);
    StoreHistoryClearing clearing(history, nullptr, nullptr);
    // The fallback is true so that a task without a result fails the test too; only a reported
    // false passes.
    EXPECT_FALSE(test::runTask(clearing.clearHistory()).value_or(true));
}

}  // namespace
}  // namespace verrin
