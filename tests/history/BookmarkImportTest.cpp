// Importing an OPML file chosen by the user: what it adds, what it leaves
// out, and files too large, too deep or not OPML at all, which change nothing.

#include "Verrin/history/BookmarkStore.h"

#include "tests/history/TreeText.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::treeText;

// The folder is declared before the store, whose file lies in it.
struct Rig {
    test::TempFolder folder;
    BookmarkStore store{folder.file(u"bookmarks.opml"_qs)};
    QByteArray fileBefore;

    Rig()
    {
        store.setItems(test::tree(u"*F[A=http://a.test/] B=http://b.test/"_qs));
        store.saveBookmarks();
        // Read after saving, so it holds the exact bytes a refused import has to leave in place.
        fileBefore = bookmarksFile();
    }
    QByteArray bookmarksFile() const
    {
        QFile file(store.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString write(const QByteArray& data) const { return folder.write(u"chosen.opml"_qs, data); }
};

// The body goes in as it is, unescaped, so a case can also pass outlines that are not closed.
QByteArray opml(const QByteArray& body)
{
    return "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><head><title>Export</title></head><body>" + body
        + "</body></opml>\n";
}

TEST(BookmarkImport, AppendsThePlainTreeAndLeavesOutOtherSchemes)
{
    Rig rig;
    const QString path = rig.write(opml(R"opml(
        <outline text="Folder">
          <outline text="One" url="https://one.test/"/>
          <outline text="Two" type="rss" xmlUrl="http://two.test/feed"/>
          <outline text="Script" url="javascript:alert(1)"/>
          <outline text="Mail" url="mailto:someone@one.test"/>
        </outline>
        <outline text="Marked" type="favorites"><outline text="Local" url="file:///home/user/notes.md"/></outline>
        <outline text="Data" url="data:text/html,hello"><outline text="Inside" url="http://inside.test/"/></outline>
        <outline text="Broken" url="no address at all"/>)opml"));
    const BookmarkStore::Imported imported = rig.store.importFile(path);
    // One, Two and Local; the feed is taken by its xmlUrl.
    EXPECT_EQ(imported.links, 3);
    // Script, Mail, Data and Broken. Inside goes with its parent Data and is counted neither as a
    // link nor as skipped.
    EXPECT_EQ(imported.skipped, 4);
    // A favorites folder of the file arrives as an ordinary folder.
    EXPECT_EQ(treeText(rig.store.items()),
        u"*F[A=http://a.test/] B=http://b.test/ Folder[One=https://one.test/ Two=http://two.test/feed] "
        u"Marked[Local=file:///home/user/notes.md]"_qs);
    // A new store on the same path reads the same tree, so the import was saved and not just held
    // in memory.
    EXPECT_EQ(treeText(BookmarkStore(rig.store.filePath()).items()), treeText(rig.store.items()));
}

TEST(BookmarkImport, ALargeFileIsTakenWhole)
{
    Rig rig;
    QByteArray body;
    for (int folder = 0; folder < 200; ++folder) {
        body += "<outline text=\"Folder " + QByteArray::number(folder) + "\">";
        for (int link = 0; link < 200; ++link)
            body += "<outline text=\"Page\" url=\"https://site" + QByteArray::number(folder) + ".test/"
                + QByteArray::number(link) + "\"/>\n";
        body += "</outline>";
    }
    const BookmarkStore::Imported imported = rig.store.importFile(rig.write(opml(body)));
    // 200 folders of 200 links each. The 202 top-level items below are these folders and the two
    // the store had before.
    EXPECT_EQ(imported.links, 40'000);
    EXPECT_EQ(imported.skipped, 0);
    ASSERT_EQ(rig.store.items().size(), 202u);
    EXPECT_EQ(rig.store.items().back().children.size(), 200u);
    EXPECT_EQ(BookmarkStore(rig.store.filePath()).items().size(), 202u);
}

// The file is given as a function, so the large ones are built when their test runs. An empty
// function stands for a file that does not exist.
struct RefusedCase {
    const char* name;
    std::function<QByteArray()> file;
    BookmarkImportError::Kind kind;
};

class RefusedImport : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedImport, ChangesNothing)
{
    Rig rig;
    const QString path = GetParam().file ? rig.write(GetParam().file()) : rig.folder.file(u"missing.opml"_qs);
    try {
        rig.store.importFile(path);
        // Reached only if importFile() throws nothing; without it an accepted file would go
        // unnoticed here.
        ADD_FAILURE() << "imported";
    } catch (const BookmarkImportError& error) {
        EXPECT_EQ(error.kind(), GetParam().kind);
        // The message names the file without its folder, in curly quotes.
        EXPECT_TRUE(error.localizedDescription().contains(QChar(0x201C) + QFileInfo(path).fileName() + QChar(0x201D)));
    }
    EXPECT_EQ(treeText(rig.store.items()), u"*F[A=http://a.test/] B=http://b.test/"_qs);
    EXPECT_EQ(rig.bookmarksFile(), rig.fileBefore);
}

// Apart from the missing file, each case is `corrupt`. The limits lie above what
// ALargeFileIsTakenWhole imports: its 40,200 outlines, two levels deep, pass, while 100,001
// outlines or 1000 levels are refused.
const RefusedCase refusedCases[] = {
    {"Missing", {}, BookmarkImportError::Kind::unreadable},
    {"PlainText", [] { return QByteArray("These are my bookmarks:\nhttp://a.test/\n"); },
        BookmarkImportError::Kind::corrupt},
    {"CutOff", [] { return opml("<outline text=\"A\" url=\"http://a.test/\"/><outline text=\"B\">"); },
        BookmarkImportError::Kind::corrupt},
    {"TooDeep",
        [] { return opml(QByteArray("<outline text=\"x\">").repeated(1000) + QByteArray("</outline>").repeated(1000)); },
        BookmarkImportError::Kind::corrupt},
    {"TooManyOutlines", [] { return opml(QByteArray("<outline text=\"x\" url=\"http://x.test/\"/>").repeated(100'001)); },
        BookmarkImportError::Kind::corrupt},
    {"EntitiesThatMultiply",
        [] {
            QByteArray doctype = "<?xml version=\"1.0\"?><!DOCTYPE opml [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
            char previous = 'a';
            // Each entity from b to i repeats the one before it ten times, so a file of well under
            // two kilobytes would expand &i; to 10^8 copies of the text of a.
            for (char name = 'b'; name <= 'i'; ++name, ++previous)
                doctype += "<!ENTITY " + QByteArray(1, name) + " \"" + QByteArray("&" + QByteArray(1, previous) + ";").repeated(10) + "\">";
            return doctype + "]><opml><body><outline text=\"&i;\"/></body></opml>";
        },
        BookmarkImportError::Kind::corrupt},
    {"LargerThanTheReadersBound",
        [] {
            // 1019 bytes for each of 17,408 outlines make about 17.7 million bytes. The number of
            // outlines is far below the 40,200 accepted above, so it is the size that refuses this
            // file.
            return opml(QByteArray("<outline text=\"" + QByteArray(1000, 'x') + "\"/>\n").repeated(17 * 1024));
        },
        BookmarkImportError::Kind::corrupt},
};

INSTANTIATE_TEST_SUITE_P(BookmarkImport, RefusedImport, testing::ValuesIn(refusedCases),
    test::ByCaseName());

TEST(BookmarkImport, AFileWithoutOutlinesAddsNothing)
{
    Rig rig;
    const BookmarkStore::Imported imported = rig.store.importFile(rig.write(opml("")));
    // A complete OPML file with an empty body is no error, unlike the refused files.
    EXPECT_EQ(imported.links, 0);
    EXPECT_EQ(treeText(rig.store.items()), u"*F[A=http://a.test/] B=http://b.test/"_qs);
}

}  // namespace
}  // namespace verrin
