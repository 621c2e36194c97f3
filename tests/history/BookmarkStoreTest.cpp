// The bookmark store on real files in a temporary folder: every operation
// on a table of trees, each result written and read back; the first run;
// the file's exact form and its escaping; damaged and unreadable files set
// aside before anything replaces them; failed writes.

#include "Verrin/history/BookmarkStore.h"
#include "Verrin/history/BookmarksFile.h"

#include "tests/history/TreeText.h"
#include "tests/support/Addresses.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace verrin {
namespace {

using test::tree;
using test::treeText;

// A fixed moment, so that names made from the time are known.
const QDateTime fixedNow = QDateTime(QDate(2026, 12, 14), QTime(5, 12, 9), Qt::UTC);

using verrin::test::fileContents;

using verrin::test::address;

// Every store made here works on the same path, so calling store() again reads back what an
// earlier one wrote.
struct BookmarkRig {
    test::TempFolder folder;
    QString path = folder.file(u"bookmarks.opml"_qs);

    std::unique_ptr<BookmarkStore> store() const
    {
        // The store takes its time from this function, which fixes the dates of new items and the
        // names of set-aside copies.
        return std::make_unique<BookmarkStore>(path, [] { return fixedNow; });
    }
    // A store holding `text`, written to the file.
    std::unique_ptr<BookmarkStore> storeWith(const QString& text) const
    {
        // With no file yet, making the store already writes the default tree; setItems() then
        // replaces it as a whole.
        auto made = store();
        made->setItems(tree(text));
        made->saveBookmarks();
        return made;
    }
    // Sorted by name, so a test can compare the whole list and notice a copy or another file left
    // behind. Hidden files are not listed.
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }
};

// Trees are written as text: Title=address is a link, Title[...] a folder with its children, and *
// marks the favorites folder.
struct OperationCase {
    const char* name;
    const char* before;
    std::function<void(BookmarkStore&)> operation;
    const char* after;
};

class Operations : public testing::TestWithParam<OperationCase> {};

TEST_P(Operations, ChangeTheTreeAndTheFileAlike)
{
    const OperationCase& example = GetParam();
    BookmarkRig rig;
    auto store = rig.storeWith(QString::fromUtf8(example.before));
    example.operation(*store);
    EXPECT_EQ(treeText(store->items()), QString::fromUtf8(example.after));
    // Every operation saves: a new store reads back the same tree.
    EXPECT_EQ(treeText(rig.store()->items()), QString::fromUtf8(example.after));
    // Checked last: the change must have reached the file without a write error.
    EXPECT_FALSE(store->writeError());
}

// The ids of a tree are not known when the table is built, so a case names a title and the id is
// looked up when the operation runs. The pointer is kept, not the text, so the title has to be a
// string literal or live as long as the function.
std::function<void(BookmarkStore&)> byTitle(const char* title, std::function<void(BookmarkStore&, const QUuid&)> apply)
{
    return [title, apply](BookmarkStore& store) { apply(store, test::idOf(store.items(), QString::fromUtf8(title))); };
}

// A favorite's index counts positions before the move. Moving A of A B C to 2 means in front of C;
// once A is taken out that is position 1, giving B A C. An index past the end, such as 10,
// appends. An address that is already a favorite is moved with its own title, so "New" or "Other"
// is not used. Removing by address leaves folders it empties, as X[Y[]] shows, and does not touch
// the favorites; adding a page that is a favorite alone still makes a bookmark.
const OperationCase operationCases[] = {
    {"AddAppendsALink", "*F[] S=https://s.test/",
        [](BookmarkStore& s) { s.add(u"Page"_qs, address("http://p.test/")); },
        "*F[] S=https://s.test/ Page=http://p.test/"},
    {"AddOfAnAddressInAFolderDoesNothing", "*F[] X[Y[P=http://p.test/]]",
        [](BookmarkStore& s) { s.add(u"Page"_qs, address("http://p.test/")); }, "*F[] X[Y[P=http://p.test/]]"},
    {"AFavoriteAloneIsNotBookmarked", "*F[P=http://p.test/]",
        [](BookmarkStore& s) { s.add(u"Page"_qs, address("http://p.test/")); },
        "*F[P=http://p.test/] Page=http://p.test/"},
    {"RemoveDropsEveryLinkOutsideTheFavorites", "*F[A=http://a.test/] X[A=http://a.test/ Y[A=http://a.test/]] A=http://a.test/ B=http://b.test/",
        [](BookmarkStore& s) { s.remove(address("http://a.test/")); },
        "*F[A=http://a.test/] X[Y[]] B=http://b.test/"},
    {"RemoveOfAFavoriteOnlyChangesNothing", "*F[A=http://a.test/] B=http://b.test/",
        [](BookmarkStore& s) { s.remove(address("http://a.test/")); }, "*F[A=http://a.test/] B=http://b.test/"},
    {"ToggleRemovesABookmarkedPage", "*F[] A=http://a.test/",
        [](BookmarkStore& s) { s.toggle(u"A"_qs, address("http://a.test/")); }, "*F[]"},
    {"FavoriteMovesForward", "*F[A=http://a.test/ B=http://b.test/ C=http://c.test/]",
        [](BookmarkStore& s) { s.addFavorite(u"New"_qs, address("http://a.test/"), 2); },
        "*F[B=http://b.test/ A=http://a.test/ C=http://c.test/]"},
    {"FavoriteMovesBack", "*F[A=http://a.test/ B=http://b.test/ C=http://c.test/]",
        [](BookmarkStore& s) { s.addFavorite(u"New"_qs, address("http://c.test/"), 0); },
        "*F[C=http://c.test/ A=http://a.test/ B=http://b.test/]"},
    {"FavoriteWithoutIndexGoesLast", "*F[A=http://a.test/ B=http://b.test/ C=http://c.test/]",
        [](BookmarkStore& s) { s.addFavorite(u"New"_qs, address("http://c.test/")); },
        "*F[A=http://a.test/ B=http://b.test/ C=http://c.test/]"},
    {"FavoritePastTheEndIsAppended", "*F[A=http://a.test/]",
        [](BookmarkStore& s) { s.addFavorite(u"New"_qs, address("http://n.test/"), 10); },
        "*F[A=http://a.test/ New=http://n.test/]"},
    {"FavoriteMakesTheFolderFirst", "S=https://s.test/",
        [](BookmarkStore& s) { s.addFavorite(u"New"_qs, address("http://n.test/")); },
        "*Favorites[New=http://n.test/] S=https://s.test/"},
    {"AddToFolderTakesADirectFavorite", "*F[A=http://a.test/ B=http://b.test/] X[Y[]]",
        byTitle("Y", [](BookmarkStore& s, const QUuid& y) { s.addToFolder(u"Other"_qs, address("http://a.test/"), y); }),
        "*F[B=http://b.test/] X[Y[A=http://a.test/]]"},
    {"AddToFolderTwiceAddsOnce", "*F[] X[A=http://a.test/]",
        byTitle("X", [](BookmarkStore& s, const QUuid& x) { s.addToFolder(u"A"_qs, address("http://a.test/"), x); }),
        "*F[] X[A=http://a.test/]"},
    {"AddToALinkDoesNothing", "*F[] L=http://l.test/",
        byTitle("L", [](BookmarkStore& s, const QUuid& l) { s.addToFolder(u"A"_qs, address("http://a.test/"), l); }),
        "*F[] L=http://l.test/"},
    {"AddToAMissingFolderDoesNothing", "*F[]",
        [](BookmarkStore& s) { s.addToFolder(u"A"_qs, address("http://a.test/"), QUuid::createUuid()); }, "*F[]"},
    {"RenameTrimsTheTitle", "*F[] X[A=http://a.test/]",
        byTitle("A", [](BookmarkStore& s, const QUuid& a) { s.rename(a, u"  New\n"_qs); }), "*F[] X[New=http://a.test/]"},
    {"RenameToBlankChangesNothing", "*F[] A=http://a.test/",
        byTitle("A", [](BookmarkStore& s, const QUuid& a) { s.rename(a, u"   "_qs); }), "*F[] A=http://a.test/"},
    {"RemoveItemTakesTheSubtree", "*F[] X[Y[A=http://a.test/] B=http://b.test/]",
        byTitle("Y", [](BookmarkStore& s, const QUuid& y) { s.removeItem(y); }), "*F[] X[B=http://b.test/]"},
    {"RemoveItemKeepsTheFavoritesFolder", "*F[A=http://a.test/]",
        byTitle("F", [](BookmarkStore& s, const QUuid& f) { s.removeItem(f); }), "*F[A=http://a.test/]"},
};

INSTANTIATE_TEST_SUITE_P(BookmarkStore, Operations, testing::ValuesIn(operationCases),
    test::ByCaseName());

TEST(BookmarkStore, AMovedFavoriteKeepsItsIdentityTitleAndDate)
{
    BookmarkRig rig;
    auto store = rig.storeWith(u"*F[A=http://a.test/ B=http://b.test/]"_qs);
    // A copy, because the list changes with the move.
    const Bookmark before = store->favorites()[0];
    store->addFavorite(u"Other title"_qs, address("http://a.test/"), 2);
    // Index 2 was the end of a list of two; with A taken out first, it lands at 1.
    const Bookmark after = store->favorites()[1];
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.title, u"A"_qs);
    EXPECT_EQ(after.created, before.created);
    // A new favorite is dated now, in whole seconds, and reads back equal.
    store->addFavorite(u"N"_qs, address("http://n.test/"));
    // The file keeps whole seconds, and fixedNow has no fraction, so the date read back can be
    // equal.
    EXPECT_EQ(store->favorites().back().created, fixedNow);
    EXPECT_EQ(rig.store()->favorites().back().created, fixedNow);
}

TEST(BookmarkStore, ItemsNotifyOnlyOnChange)
{
    BookmarkRig rig;
    auto store = rig.storeWith(u"*F[] A=http://a.test/"_qs);
    int changes = 0;
    // Connected after the tree is set up, so that change is not counted.
    QObject::connect(store.get(), &BookmarkStore::itemsChanged, [&] { ++changes; });
    store->setItems(store->items());
    // The address is bookmarked already, so add() leaves the tree as it is and must stay silent.
    store->add(u"A"_qs, address("http://a.test/"));
    EXPECT_EQ(changes, 0);
    store->remove(address("http://a.test/"));
    EXPECT_EQ(changes, 1);
}

TEST(BookmarkStore, FirstRunWritesTheDefaultTree)
{
    BookmarkRig rig;
    auto store = rig.store();
    // A missing file is a first run, not damage; an empty or unreadable one is treated
    // differently, as the tests further down show.
    EXPECT_FALSE(store->damaged());
    const QString expected = u"*Favorites[] CommonMark spec=https://raw.githubusercontent.com/commonmark/commonmark-spec/master/spec.txt"_qs;
    // Titles may hold spaces, which the tree text does not read, so compare its output.
    EXPECT_EQ(treeText(store->items()), expected);
    const QList<QByteArray> lines = fileContents(rig.path).split('\n');
    // Twelve lines and the empty piece after the last line break. It asserts because the checks
    // below index up to 12.
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[0], R"(<?xml version="1.0" encoding="UTF-8"?>)");
    EXPECT_EQ(lines[1], R"(<opml version="2.0">)");
    EXPECT_EQ(lines[3], R"(    <title>Verrin Bookmarks</title>)");
    // The date between the tags is written in the local time zone, so its text is not compared
    // here.
    EXPECT_TRUE(lines[4].startsWith("    <dateModified>") && lines[4].endsWith("</dateModified>"));
    EXPECT_EQ(lines[5], "  </head>");
    EXPECT_EQ(lines[7], R"(    <outline text="Favorites" type="favorites">)");
    EXPECT_EQ(lines[8], "    </outline>");
    EXPECT_EQ(lines[9],
        R"(    <outline text="CommonMark spec" type="link" url="https://raw.githubusercontent.com/commonmark/commonmark-spec/master/spec.txt"/>)");
    EXPECT_EQ(lines[10], "  </body>");
    EXPECT_EQ(lines[11], "</opml>");
    EXPECT_EQ(lines[12], "");

    const auto later = rig.store();
    EXPECT_EQ(treeText(later->items()), expected);
    // The default link carries no date, and reading the file does not invent one.
    EXPECT_FALSE(later->items()[1].created);
}

TEST(BookmarkStore, DatesAreWrittenAsRFC822)
{
    const QByteArray file = writeOPML(tree(u"A=http://a.test/"_qs), u"T"_qs, fixedNow);
    EXPECT_TRUE(file.contains("<dateModified>" + rfc822Date(fixedNow).toUtf8() + "</dateModified>"));
    EXPECT_EQ(parseRFC822Date(rfc822Date(fixedNow)), fixedNow);
    EXPECT_TRUE(rfc822Date(fixedNow).startsWith(u"Mon, 14 Dec 2026 "));
    // In turn: ISO form, a date without a time, text after the offset, and nothing at all.
    for (const char16_t* other : {u"2026-12-14T05:12:09Z", u"Mon, 14 Dec 2026", u"Mon, 14 Dec 2026 05:12:09 +0100 x", u""})
        EXPECT_FALSE(parseRFC822Date(other)) << QString::fromUtf16(other).toStdString();
    // 06:12:09 at one hour ahead of UTC is 05:12:09 UTC, the same moment as fixedNow.
    EXPECT_EQ(parseRFC822Date(u"Mon, 14 Dec 2026 06:12:09 +0100"), fixedNow);
}

// The date is written in the local time zone, its offset signed and in
// hours and minutes, and read back to the same moment; POSIX zone rules
// need no time zone database.
TEST(BookmarkStore, DatesFollowTheLocalTimeZone)
{
    struct Zone {
        const char* rule;
        const char16_t* written;
    };
    // POSIX rules count hours west of UTC, so their sign is the opposite of the written offset:
    // CET-1 gives +0100 and EST5 gives -0500. HST10 takes 05:12 back ten hours to 19:12 of the day
    // before, so the weekday and the date change as well.
    const Zone zones[] = {
        {"UTC0", u"Mon, 14 Dec 2026 05:12:09 +0000"},
        {"CET-1", u"Mon, 14 Dec 2026 06:12:09 +0100"},
        {"EST5", u"Mon, 14 Dec 2026 00:12:09 -0500"},
        {"HST10", u"Sun, 13 Dec 2026 19:12:09 -1000"},
        {"IST-5:30", u"Mon, 14 Dec 2026 10:42:09 +0530"},
        {"NPT-5:45", u"Mon, 14 Dec 2026 10:57:09 +0545"},
    };
    const QByteArray before = qgetenv("TZ");
    // qgetenv() gives an empty value both for an unset and for an empty variable; this tells them
    // apart, so that TZ can be put back exactly.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    for (const Zone& zone : zones) {
        // TZ holds for the whole process. The checks in the loop are EXPECT, not ASSERT, so a
        // failing one does not leave the test before TZ is restored.
        qputenv("TZ", zone.rule);
        EXPECT_EQ(rfc822Date(fixedNow), QString::fromUtf16(zone.written)) << zone.rule;
        // The offset in the text decides, whatever the local zone is.
        EXPECT_EQ(parseRFC822Date(zone.written), fixedNow) << zone.rule;
    }
    if (hadZone)
        qputenv("TZ", before);
    else
        qunsetenv("TZ");
}

// Only the form the file is written in is read: English names, two-digit
// fields, a numeric offset; a date that does not exist is no date.
TEST(BookmarkStore, OtherDateFormsAreNotRead)
{
    // Most of these differ from a readable date in one detail: a German month or weekday, a named
    // zone, a one-digit hour, 31 February, hour 24, an offset of 60 minutes, a line break at the
    // end.
    for (const char16_t* other : {u"Mon, 14 Dez 2026 05:12:09 +0000", u"Mo, 14 Dec 2026 05:12:09 +0000",
             u"Mon, 14 Dec 2026 05:12:09 GMT", u"Mon, 14 Dec 2026 5:12:09 +0000", u"Mon, 31 Feb 2026 05:12:09 +0000",
             u"Mon, 14 Dec 2026 24:12:09 +0000", u"Mon, 14 Dec 2026 05:12:09 +0060", u"Mon, 14 Dec 2026 05:12:09 +0000\n"})
        EXPECT_FALSE(parseRFC822Date(other)) << QString::fromUtf16(other).toStdString();
}

TEST(BookmarkStore, EveryTitleComesBackFromTheFile)
{
    struct Title {
        QString written;
        QString read;
    };
    // XML 1.0 allows no control characters but tab, line feed and carriage return, and no U+FFFE,
    // U+FFFF or lone surrogates; these are dropped, while the spaces around them stay. The length
    // 24 is passed because the text has a nul in the middle. An XML reader turns a raw tab or line
    // break in an attribute into a space, so those three come back only when written as character
    // references.
    const QList<Title> titles{
        {u"Fish & \"Chips\" <b>"_qs, u"Fish & \"Chips\" <b>"_qs},
        {u"It's here"_qs, u"It's here"_qs},
        {u"tab\there, line\nbreak, return\r"_qs, u"tab\there, line\nbreak, return\r"_qs},
        {QString::fromUtf16(u"bell\u0007 nul\u0000 escape\u001B unit\u001F", 24), u"bell nul escape unit"_qs},
        {u"not \uFFFE \uFFFF characters"_qs, u"not   characters"_qs},
        {u"lone "_qs + QChar(0xD800) + u" surrogate"_qs, u"lone  surrogate"_qs},
        {u"Ça, 日本語 and \U0001F600"_qs, u"Ça, 日本語 and \U0001F600"_qs},
        {u"   spaces kept   "_qs, u"   spaces kept   "_qs},
    };
    BookmarkRig rig;
    auto store = rig.store();
    BookmarkList items;
    for (const Title& title : titles) {
        Bookmark link;
        link.title = title.written;
        // The address holds an & too, so it has to be escaped in its attribute like the titles.
        link.url = address("http://a.test/?q=1&r=\"2\"");
        items.push_back(link);
    }
    store->setItems(items);
    store->saveBookmarks();
    const QByteArray file = fileContents(rig.path);
    EXPECT_TRUE(file.contains("Fish &amp; &quot;Chips&quot; &lt;b&gt;"));
    EXPECT_TRUE(file.contains("It's here"));
    EXPECT_TRUE(OPML::parse(file).complete);
    const auto read = rig.store();
    EXPECT_FALSE(read->damaged());
    // The items were set without a favorites folder. The store read back has one in front, hence
    // one item more and the index i + 1 below.
    ASSERT_EQ(read->items().size(), std::size_t(titles.size()) + 1);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(read->items()[i + 1].title, titles[i].read) << i;
        EXPECT_EQ(read->items()[i + 1].url, items[i].url);
    }
}

struct ReadCase {
    const char* name;
    const char* body;
    const char* tree;
};

class FileReading : public testing::TestWithParam<ReadCase> {};

TEST_P(FileReading, GivesTheTree)
{
    BookmarkRig rig;
    const QByteArray file = QByteArray("<?xml version=\"1.0\"?><opml version=\"2.0\"><body>") + GetParam().body
        + "</body></opml>";
    // Written before the store is made, since the store reads its file on construction.
    rig.folder.write(u"bookmarks.opml"_qs, file);
    const auto store = rig.store();
    EXPECT_FALSE(store->damaged());
    EXPECT_EQ(treeText(store->items()), QString::fromUtf8(GetParam().tree));
}

// Most bodies carry a favorites folder of their own, so that none is added in front. The type is
// compared by case: "Favorites" leaves F an ordinary folder, and a new favorites folder appears
// before it. A link of that type stays a link, and a marked folder inside another is an ordinary
// one. An outline whose address has no scheme becomes a folder, here R[].
const ReadCase readCases[] = {
    {"AddressFromUrlThenHtmlUrlThenXmlUrl",
        R"(<outline type="favorites"/><outline text="A" xmlUrl="http://x.test/" htmlUrl="http://h.test/"/><outline text="B" xmlUrl="http://x.test/"/>)",
        "*Untitled[] A=http://h.test/ B=http://x.test/"},
    {"AnAddressAloneIsItsTitle", R"(<outline type="favorites" text="F"/><outline xmlUrl="http://x.test/feed"/>)",
        "*F[] http://x.test/feed=http://x.test/feed"},
    {"NoAttributesMakeAnUntitledFolder", R"(<outline type="favorites" text="F"/><outline/>)", "*F[] Untitled[]"},
    {"TitleAttributeWhenNoText", R"(<outline type="favorites" text="F"/><outline title="T" url="http://t.test/"/>)",
        "*F[] T=http://t.test/"},
    {"OnlyATopLevelFolderIsTheFavorites",
        R"(<outline type="favorites" text="F"><outline type="favorites" text="Inner"/></outline><outline type="favorites" text="L" url="http://l.test/"/>)",
        "*F[Inner[]] L=http://l.test/"},
    {"TheTypeIsCompared", R"(<outline type="Favorites" text="F"/>)", "*Favorites[] F[]"},
    {"AMissingFavoritesFolderIsAddedInFront", R"(<outline text="A" url="http://a.test/"/>)",
        "*Favorites[] A=http://a.test/"},
    {"AnAddressWithoutSchemeIsNoLink", R"(<outline type="favorites" text="F"/><outline text="R" url="just words"/>)",
        "*F[] R[]"},
};

INSTANTIATE_TEST_SUITE_P(BookmarkStore, FileReading, testing::ValuesIn(readCases),
    test::ByCaseName());

TEST(BookmarkStore, AnOtherDateFormIsDroppedOnTheWayThrough)
{
    BookmarkRig rig;
    rig.folder.write(u"bookmarks.opml"_qs,
        R"(<opml><body><outline type="favorites" text="F"/><outline text="A" url="http://a.test/" created="2026-12-14T05:12:09Z"/><outline text="B" url="http://b.test/" created="Mon, 14 Dec 2026 06:12:09 +0100"/></body></opml>)");
    auto store = rig.store();
    // The link is kept; just its date is lost, because the ISO form is not read.
    EXPECT_FALSE(store->items()[1].created);
    EXPECT_EQ(store->items()[2].created, fixedNow);
    store->saveBookmarks();
    const QByteArray file = fileContents(rig.path);
    EXPECT_TRUE(file.contains(R"(<outline text="A" type="link" url="http://a.test/"/>)"));
    // The date's text is left out of the comparison, as it is written in the local time zone.
    EXPECT_TRUE(file.contains(R"(<outline text="B" type="link" url="http://b.test/" created=")"));
}

TEST(BookmarkStore, AnEmptyFileIsSetAsideBeforeTheFirstChange)
{
    BookmarkRig rig;
    rig.folder.write(u"bookmarks.opml"_qs, "");
    auto store = rig.store();
    EXPECT_TRUE(store->damaged());
    // No default tree: an empty file may be what is left of a real one, so it does not count as a
    // first run.
    EXPECT_TRUE(store->items().empty());
    // Opening alone changes nothing on disk; the copy is made by the first change.
    EXPECT_EQ(rig.files(), QStringList{u"bookmarks.opml"_qs});

    store->add(u"A"_qs, address("http://a.test/"));
    // The name is the file's own with the UTC time of the copy, with hyphens where the time has
    // colons.
    const QString copy = u"bookmarks.opml.broken-2026-12-14T05-12-09Z"_qs;
    EXPECT_EQ(rig.files(), (QStringList{u"bookmarks.opml"_qs, copy}));
    EXPECT_EQ(store->brokenCopy(), rig.folder.file(copy));
    // Once the copy exists, the file has been replaced by a good one and the store is no longer
    // damaged.
    EXPECT_FALSE(store->damaged());
    EXPECT_EQ(fileContents(rig.folder.file(copy)), QByteArray());
    EXPECT_EQ(treeText(rig.store()->items()), u"*Favorites[] A=http://a.test/"_qs);
}

TEST(BookmarkStore, ACutOffFileKeepsWhatItHeldAndIsCopiedWhole)
{
    BookmarkRig rig;
    // The text ends inside the folder X, so neither X nor its link B is complete; A is.
    const QByteArray broken = R"(<opml><body><outline text="A" url="http://a.test/"/><outline text="X"><outline text="B" url="http://b.test/"/>)";
    rig.folder.write(u"bookmarks.opml"_qs, broken);
    // Copies made earlier at the same second.
    rig.folder.write(u"bookmarks.opml.broken-2026-12-14T05-12-09Z"_qs, "first");
    // The plain name and -2 are taken, so the new copy must become -3 and overwrite neither.
    rig.folder.write(u"bookmarks.opml.broken-2026-12-14T05-12-09Z-2"_qs, "second");
    auto store = rig.store();
    EXPECT_TRUE(store->damaged());
    // What was read before the break, without a favorites folder of its own.
    EXPECT_EQ(treeText(store->items()), u"A=http://a.test/"_qs);
    store->add(u"C"_qs, address("http://c.test/"));
    const QString copy = rig.folder.file(u"bookmarks.opml.broken-2026-12-14T05-12-09Z-3"_qs);
    EXPECT_EQ(store->brokenCopy(), copy);
    // Byte for byte, so X and B, which the store did not take over, can still be found in the
    // copy.
    EXPECT_EQ(fileContents(copy), broken);
    EXPECT_EQ(treeText(rig.store()->items()), u"*Favorites[] A=http://a.test/ C=http://c.test/"_qs);
}

TEST(BookmarkStore, AnUnreadableFileIsNeverReplacedWithoutACopy)
{
    // File modes do not stop root from reading, so the checks below make sense for an ordinary
    // user alone.
    if (test::ranUnprivileged())
        return;
    BookmarkRig rig;
    const QByteArray original = R"(<opml><body><outline text="A" url="http://a.test/"/></body></opml>)";
    rig.folder.write(u"bookmarks.opml"_qs, original);
    ::chmod(QFile::encodeName(rig.path).constData(), 0);
    auto store = rig.store();
    EXPECT_TRUE(store->damaged());
    // Neither the old links nor the default tree: what the file holds is unknown at this point.
    EXPECT_TRUE(store->items().empty());
    // The copy cannot read the file either: nothing is written, the change
    // lives in memory.
    store->add(u"B"_qs, address("http://b.test/"));
    // The damage stays noted as long as no copy exists, which makes the next change try again.
    EXPECT_TRUE(store->damaged());
    EXPECT_EQ(treeText(store->items()), u"B=http://b.test/"_qs);
    ::chmod(QFile::encodeName(rig.path).constData(), 0600);
    EXPECT_EQ(fileContents(rig.path), original);
    // The failed attempt leaves no partial copy behind.
    EXPECT_EQ(rig.files(), QStringList{u"bookmarks.opml"_qs});
    // Once it can be read, the next change copies it aside first.
    store->add(u"C"_qs, address("http://c.test/"));
    EXPECT_FALSE(store->damaged());
    ASSERT_TRUE(store->brokenCopy());
    EXPECT_EQ(fileContents(*store->brokenCopy()), original);
    // B, so far held in memory alone, is written together with C.
    EXPECT_EQ(treeText(rig.store()->items()), u"*Favorites[] B=http://b.test/ C=http://c.test/"_qs);
}

TEST(BookmarkStore, AFailedWriteKeepsTheOldFileAndTheTree)
{
    if (test::ranUnprivileged())
        return;
    BookmarkRig rig;
    auto store = rig.storeWith(u"*F[] A=http://a.test/"_qs);
    // Taken while the folder can still be written to. Mode 0500 then forbids new files in it but
    // not writing to the existing one, so the failure shows that saving goes through a new file.
    const QByteArray before = fileContents(rig.path);
    ::chmod(QFile::encodeName(rig.folder.path()).constData(), 0500);
    store->add(u"B"_qs, address("http://b.test/"));
    ::chmod(QFile::encodeName(rig.folder.path()).constData(), 0700);
    EXPECT_TRUE(store->writeError());
    // The tree keeps the change although the file does not have it; writeError() tells of the
    // difference.
    EXPECT_EQ(treeText(store->items()), u"*F[] A=http://a.test/ B=http://b.test/"_qs);
    EXPECT_EQ(fileContents(rig.path), before);
    // No half-written file remains next to the old one.
    EXPECT_EQ(rig.files(), QStringList{u"bookmarks.opml"_qs});
    // The next change writes the whole tree.
    store->add(u"C"_qs, address("http://c.test/"));
    // A successful save clears the earlier error, and the file catches up with both B and C.
    EXPECT_FALSE(store->writeError());
    EXPECT_EQ(treeText(rig.store()->items()), u"*F[] A=http://a.test/ B=http://b.test/ C=http://c.test/"_qs);
}

}  // namespace
}  // namespace verrin
