/*
 * Checks the Markdown page written for a folder, mostly by reading it back instead of comparing
 * its text. The tests fill a temporary folder, call folderListing() and pass the result to
 * parsedListing(), which runs it through the app's Markdown parser and returns the heading and one
 * Item per entry. A name that broke out of its link would therefore show as a wrong item or a
 * wrong count. Only the closing notes and the readme are compared as plain text.
 */
#include "Verrin/editing/FolderListing.h"
#include "Verrin/editing/LocalFiles.h"
#include "Verrin/editing/LocalPages.h"
#include "markdown/MarkdownParser.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace verrin;
using namespace verrin::test;

namespace {

QByteArray folderPath(const TempFolder& folder, const QString& name = {})
{
    return QFile::encodeName(name.isEmpty() ? folder.path() : folder.file(name));
}

// Creates a file by the bytes of its name, which need not be UTF-8.
void writeNamed(const QByteArray& path, const QByteArray& bytes)
{
    // The ASSERTs leave this function alone: after a failure the calling test carries on.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

QString inlineText(const Inlines& inlines)
{
    QString text;
    for (const Inline& span : inlines) {
        // Any span other than text or code becomes "<other>", so a file name that turned into
        // emphasis, a link or HTML no longer matches the name expected.
        if (const auto* plain = span.as<Inline::Text>())
            text += plain->text;
        else if (const auto* code = span.as<Inline::Code>())
            text += code->code;
        else
            text += u"<other>"_qs;
    }
    return text;
}

// One entry of a parsed listing: the link's text and destination, and what
// follows the link in its item.
struct Item {
    QString text;
    QString destination;
    QString after;
};

// The listing's heading and items, read back through the Markdown parser;
// an item that is anything but one link (and its file name) fails the test.
std::pair<QString, QList<Item>> parsedListing(const QString& listing)
{
    const MarkdownDocument document = MarkdownParser::parse(listing, MarkdownParser::Macros::keep);
    std::pair<QString, QList<Item>> result;
    for (const Block& block : document.blocks) {
        // A readme placed below the listing brings a heading of its own and would fail here, which
        // is why the readme test looks at the listing's text instead.
        if (const auto* heading = block.as<Block::Heading>()) {
            EXPECT_TRUE(result.first.isEmpty()) << "a second heading in\n" << listing.toStdString();
            result.first = inlineText(heading->inlines);
            continue;
        }
        // Paragraphs and rules are passed over, among them the note counting the files not shown.
        const auto* list = block.as<Block::List>();
        if (!list)
            continue;
        for (const ListItem& item : list->items) {
            // Only EXPECT and ADD_FAILURE can be used here, since ASSERT needs a function
            // returning void. The code therefore has to carry on without a paragraph or a link.
            EXPECT_EQ(item.blocks.size(), 1u) << listing.toStdString();
            const auto* paragraph = item.blocks.empty() ? nullptr : item.blocks[0].as<Block::Paragraph>();
            const Inline::Link* link = nullptr;
            qsizetype linkIndex = 0;
            for (qsizetype i = 0; paragraph && i < qsizetype(paragraph->inlines.size()); ++i) {
                if ((link = paragraph->inlines[size_t(i)].as<Inline::Link>())) {
                    linkIndex = i;
                    break;
                }
            }
            if (!link) {
                ADD_FAILURE() << "an item without a link in\n" << listing.toStdString();
                continue;
            }
            // What follows the first link, normally nothing or " · " and the file name. A second
            // link would show in it as "<other>".
            const Inlines after(paragraph->inlines.begin() + linkIndex + 1, paragraph->inlines.end());
            result.second.append({inlineText(link->children), link->destination, inlineText(after)});
        }
    }
    return result;
}

}  // namespace

TEST(FolderListing, SubfoldersFirstThenFilesInTheFileManagersOrder)
{
    TempFolder folder;
    for (const QString& name : {u"zeta"_qs, u"Alpha"_qs})
        QDir(folder.path()).mkdir(name);
    // Numbers in names compare by value, so 9 comes before 10, and case is ignored, so "aardvark"
    // comes before "Apple". Comparing plain characters would reverse both pairs.
    folder.write(u"note 10.md"_qs, "no heading\n");
    folder.write(u"note 9.md"_qs, "");
    folder.write(u"Apple.txt"_qs, "");
    folder.write(u"aardvark.markdown"_qs, "");
    // Neither this file nor the .git folder appears in the expected order: names beginning with a
    // dot are left out.
    folder.write(u".hidden.md"_qs, "# Hidden\n");
    QDir(folder.path()).mkdir(u".git"_qs);
    const auto [heading, items] = parsedListing(folderListing(folderPath(folder)));
    EXPECT_EQ(heading, QFileInfo(folder.path()).fileName());
    QStringList order;
    for (const Item& item : items)
        order.append(item.text);
    EXPECT_EQ(order, (QStringList{u"Alpha/"_qs, u"zeta/"_qs, u"aardvark.markdown"_qs, u"Apple.txt"_qs,
                         u"note 9.md"_qs, u"note 10.md"_qs}));
    EXPECT_EQ(items[0].destination, u"Alpha/"_qs);
}

TEST(FolderListing, TitlesOfTheFiles)
{
    TempFolder folder;
    // A title in the front matter wins over the heading, and an empty one falls back to it. Only a
    // heading of level one counts. Just the beginning of a file is searched, so 5000 bytes ahead
    // of the title hide it and the file name is shown instead.
    const struct {
        QString name;
        QByteArray text;
        QString linkText;
        // The file name follows only when the title says something else. "TRIP" matches trip.md
        // but for case, so nothing follows, while "Trip to Rome" is followed by " · rome.md".
        QString fileAfter;
    } cases[] = {
        {u"rome.md"_qs, "Intro\n\n# Trip to Rome\n", u"Trip to Rome"_qs, u" · rome.md"_qs},
        {u"trip.md"_qs, "# TRIP\n", u"TRIP"_qs, {}},
        {u"empty-title.md"_qs, "---\ntitle: \n---\n# From the heading\n", u"From the heading"_qs, u" · empty-title.md"_qs},
        {u"front.md"_qs, "---\ntitle: From the front\n---\n# Heading\n", u"From the front"_qs, u" · front.md"_qs},
        {u"long-front.md"_qs, "---\nnote: " + QByteArray(5000, 'x') + "\n---\n# Late\n", u"long-front.md"_qs, {}},
        {u"level-two.md"_qs, "## Not a title\n", u"level-two.md"_qs, {}},
        {u"indented.md"_qs, "  # Indented  \n", u"Indented"_qs, {}},
        {u"shifted.md"_qs, "  # Shifted away  \n", u"Shifted away"_qs, u" · shifted.md"_qs},
        {u"far-down.md"_qs, QByteArray(5000, '\n') + "# Too far\n", u"far-down.md"_qs, {}},
    };
    for (const auto& test : cases)
        folder.write(test.name, test.text);
    const auto [heading, items] = parsedListing(folderListing(folderPath(folder)));
    // Equal counts, together with finding each case below, rule out entries beyond those written.
    ASSERT_EQ(items.size(), qsizetype(std::size(cases)));
    for (const auto& test : cases) {
        // Items come in the order of their names, not of the cases, so each is looked up by its
        // destination.
        const auto item = std::find_if(
            items.begin(), items.end(), [&](const Item& found) { return found.destination == test.name; });
        ASSERT_NE(item, items.end()) << test.name.toStdString();
        EXPECT_EQ(item->text, test.linkText) << test.name.toStdString();
        EXPECT_EQ(item->after, test.fileAfter) << test.name.toStdString();
    }
}

TEST(FolderListing, WhatIsLeftOutAndTheReadme)
{
    TempFolder folder;
    QDir(folder.path()).mkdir(u"Empty"_qs);
    EXPECT_EQ(folderListing(folderPath(folder, u"Empty"_qs)), u"# Empty\n\n*No Markdown files here.*\n"_qs);

    TempFolder pictures;
    // Four files are written but the note counts three, as the hidden one is not mentioned.
    for (const QString& name : {u"a.png"_qs, u"b.jpg"_qs, u"c.gif"_qs, u".d.png"_qs})
        pictures.write(name, "x");
    EXPECT_TRUE(folderListing(folderPath(pictures))
                    .endsWith(u"*No Markdown files here.*\n\n*3 other files not shown.*\n"_qs));

    TempFolder site;
    // Both names can serve as the folder's readme, and index.md wins. Its body comes last, after a
    // rule and without its front matter. Both files are listed as well, so the picture alone
    // counts as not shown.
    site.write(u"index.md"_qs, "---\ntitle: Index\n---\n# Index body\n");
    site.write(u"README.md"_qs, "---\ntitle: Read me\n---\n# Readme body\n\nText.\n");
    site.write(u"picture.png"_qs, "x");
    const QString listing = folderListing(folderPath(site));
    EXPECT_TRUE(listing.endsWith(u"\n*1 other files not shown.*\n\n---\n\n# Index body\n"_qs)) << listing.toStdString();

    TempFolder invalid;
    // The byte 0xFF cannot occur in UTF-8. Such a readme is not added below the listing, so the
    // rule that would introduce it is missing too.
    invalid.write(u"readme.md"_qs, "# Bad \xff bytes\n");
    EXPECT_FALSE(folderListing(folderPath(invalid)).contains(u"---"));
}

TEST(FolderListing, HostileNamesStayInertText)
{
    TempFolder folder;
    const QList<QByteArray> names{
        "a [b] (c).md",
        "*star* _under_ `tick` <b>html<\\b> &amp; $x$ ~~s~~ | pipe.md",
        "line\nbreak\n# heading\n- item.md",
        "carriage\rreturn.md",
        "# leading hash.md",
        "1. numbered.md",
        "what?#and%20that.md",
        "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.md",
        "not \xff utf-8 \xfe.md",
        "](javascript:alert(1)).md",
        "``` fence.md",
        "back\\slash\\.md",
        "right\xe2\x80\xaeleft.md",
        "- dash.md",
    };
    // The text has no heading, so each link must fall back to the file's name, which is what this
    // test compares.
    for (const QByteArray& name : names)
        writeNamed(folderPath(folder) + '/' + name, "no title here\n");
    QDir(folder.path()).mkdir(u"sub [dir] #1"_qs);

    const QString listing = folderListing(folderPath(folder));
    const auto [heading, items] = parsedListing(listing);
    // Fourteen files and one folder make 15 items. A line break or list mark taken from a name
    // would split an item or add one.
    ASSERT_EQ(items.size(), names.size() + 1) << listing.toStdString();
    // The final "/" matters: without it a relative destination would resolve beside the folder
    // instead of inside it.
    const URL folderAddress = fileAddress(folderPath(folder), true);
    QSet<QByteArray> reached;
    for (const Item& item : items) {
        // Each link leads to the very entry it names, by its bytes.
        const std::optional<URL> link = URL::parse(item.destination);
        ASSERT_TRUE(link) << item.destination.toStdString();
        // Destinations are relative; a scheme would mean that part of a name had been read as one.
        EXPECT_FALSE(link->scheme) << item.destination.toStdString();
        const QByteArray target = localPath(link->resolved(folderAddress));
        EXPECT_TRUE(fileStatus(target)) << target.toStdString();
        const QByteArray name = lastSegment(target);
        reached.insert(name);
        // And its text is the name as shown, nothing made of it.
        const QString shown = displayName(name);
        // The folder is the one entry beginning with "sub ", and a folder is shown with a "/"
        // after its name.
        EXPECT_EQ(item.text, name.startsWith("sub ") ? shown + u'/' : shown) << listing.toStdString();
        EXPECT_FALSE(item.text.contains(u'\n'));
    }
    // A set drops duplicates, so the full count shows that no two links lead to the same entry.
    EXPECT_EQ(reached.size(), names.size() + 1);
    // Names that are not UTF-8 are beyond what the temporary folder can remove.
    for (const QByteArray& name : names)
        ::unlink((folderPath(folder) + '/' + name).constData());
}

TEST(FolderListing, AFolderOfTenThousandFiles)
{
    TempFolder folder;
    constexpr int count = 10'000;
    for (int i = 0; i < count; ++i) {
        // Each tenth file is a picture, which leaves 9000 files to list and 1000 to count. Page 0
        // is a picture, so the list begins with page 1.
        const QByteArray name = "page " + QByteArray::number(i) + (i % 10 == 0 ? ".png" : ".md");
        writeNamed(folderPath(folder) + '/' + name, i % 3 == 0 ? "# Page " + QByteArray::number(i) + "\n" : "");
    }
    const QString listing = folderListing(folderPath(folder));
    const auto [heading, items] = parsedListing(listing);
    ASSERT_EQ(items.size(), count - count / 10);
    EXPECT_EQ(items.first().destination, u"page%201.md"_qs);
    EXPECT_EQ(items.last().destination, u"page%209999.md"_qs);
    // The third item is page 3, since pages 1 to 9 are all listed. It is also the first item with
    // a heading, as 3 is divisible by 3.
    EXPECT_EQ(items[2].text, u"Page 3"_qs);
    EXPECT_TRUE(listing.endsWith(u"*1000 other files not shown.*\n"_qs));
    // Through the page loader, the folder's address ends in "/" so that the
    // links resolve inside it.
    const LoadedPage page = loadLocalPage(fileAddress(folderPath(folder)));
    EXPECT_EQ(page.source, listing);
    EXPECT_TRUE(page.url.path.endsWith(u'/'));
}

TEST(FolderListing, AFolderThatCannotBeReadFails)
{
    TempFolder folder;
    // Caught by hand instead of with EXPECT_THROW, because the kind and the system's error number
    // are checked as well.
    try {
        folderListing(folderPath(folder, u"missing"_qs));
        ADD_FAILURE() << "a missing folder was listed";
    } catch (const LocalFileError& error) {
        EXPECT_EQ(error.kind(), LocalFileError::Kind::read);
        EXPECT_EQ(error.systemError(), ENOENT);
    }
}
