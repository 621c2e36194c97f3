// Which address verrin-share finds among the items it is given: the first
// web address in their order, from addresses, link files and a uri-list.

#include "VerrinShare/SharedItems.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace verrin::share {
namespace {

// Notes.md holds a web address as well, so a case that starts from it shows whether its text is
// searched. Relative names are looked up in folder.path(), which is how plain "bird.url" leads to
// the link file.
TEST(SharedItems, TheFirstWebAddressInTheItemsOrderWins)
{
    test::TempFolder folder;
    folder.write(u"bird.url"_qs, "[Other]\r\nURL=https://wrong.test/\r\n[InternetShortcut]\r\nURL=https://a.test/bird.md\r\n");
    folder.write(u"notes.md"_qs, "https://c.test/inside-a-page.md\n");
    const QString linkFile = folder.file(u"bird.url"_qs);
    struct Case {
        const char* name;
        QStringList items;
        std::optional<QString> found;
    };
    const Case cases[] = {
        {"one address", {u"https://a.test/page.md"_qs}, u"https://a.test/page.md"_qs},
        {"file and mailto passed over", {u"file:///etc/hosts"_qs, u"mailto:reader@a.test"_qs, u"http://b.test/x"_qs},
            u"http://b.test/x"_qs},
        {"the first of two", {u"https://a.test/1"_qs, u"https://a.test/2"_qs}, u"https://a.test/1"_qs},
        {"capitals kept as written", {u"HTTP://A.test/Page.md"_qs}, u"HTTP://A.test/Page.md"_qs},
        {"a link file by path", {u"notes.md"_qs, linkFile}, u"https://a.test/bird.md"_qs},
        {"a link file by file address", {u"file://"_qs + linkFile}, u"https://a.test/bird.md"_qs},
        {"a link file, relative", {u"bird.url"_qs}, u"https://a.test/bird.md"_qs},
        {"a page's own text is not read", {u"notes.md"_qs}, std::nullopt},
        {"nothing on the web", {u"ftp://a.test/"_qs, u"about:blank"_qs, u"missing.url"_qs}, std::nullopt},
        {"no items", {}, std::nullopt},
    };
    for (const Case& test : cases)
        EXPECT_EQ(firstWebAddress(test.items, folder.path()), test.found) << test.name;
}

TEST(SharedItems, StandardInputIsReadOnlyWhenTheCommandLineHadNoWebAddress)
{
    // Standard input is handed over as a function, so it can be left uncalled: the count stays 0
    // while an argument gives an address and becomes 1 when only mailto is there.
    int reads = 0;
    const auto input = [&reads] {
        ++reads;
        return QByteArray("# from a drop\r\nfile:///tmp/x\r\nhttps://a.test/dropped.md\r\n");
    };
    EXPECT_EQ(firstWebAddress({u"https://a.test/argument.md"_qs}, {}, input), u"https://a.test/argument.md"_qs);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(firstWebAddress({u"mailto:reader@a.test"_qs}, {}, input), u"https://a.test/dropped.md"_qs);
    EXPECT_EQ(reads, 1);
}

TEST(SharedItems, ALinkFileLargerThanAListOfLinksIsNotRead)
{
    test::TempFolder folder;
    // A valid entry of 39 bytes stands before maxListBytes newlines, so the file is 39 bytes over
    // the limit and the empty answer comes from its size, not from a missing address.
    const QString path
        = folder.write(u"huge.url"_qs, "[InternetShortcut]\nURL=https://a.test/\n" + QByteArray(maxListBytes, '\n'));
    EXPECT_EQ(firstWebAddress({path}, folder.path()), std::nullopt);
}

}  // namespace
}  // namespace verrin::share
