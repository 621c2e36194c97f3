/*
 * Checks how front matter fields become page metadata and how dates are read and shown.
 * `metadataOf` goes through `pageMetadata` with a page address, which relative addresses are
 * resolved against and which decides what a field may point to. `dated` skips that step and fills
 * in only a date and an author, for the tests of the short date, the long date and the byline.
 * Locale, time zone and current time are passed in as a `DateDisplay`, so results don't depend on
 * the machine or the day.
 */
#include "Verrin/loading/pages/PageMetadata.h"
#include "tests/support/Addresses.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

namespace verrin {
namespace {

using verrin::test::address;

PageMetadata metadataOf(QMap<QString, QString> fields, const char* page = "https://h.x/posts/a.md")
{
    MarkdownDocument document;
    document.frontMatter = std::move(fields);
    return pageMetadata(document, address(page));
}

using verrin::test::text;

// The fixed time makes 2024 the current year, which decides whether a short date shows its year.
const DateDisplay english{"en_US", text("Europe/Berlin"), QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC)};
const DateDisplay german{"de_DE", text("Europe/Berlin"), QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC)};

TEST(PageMetadata, ReadsEachKey)
{
    // An empty "date" does not hide "pubDate", which supplies the date. Relative values resolve
    // against /posts/a.md, so "z.md" becomes /posts/z.md and "/ann/" becomes /ann/ at the root.
    const PageMetadata metadata = metadataOf({
        {text("date"), {}},
        {text("pubDate"), text("2024-05-01")},
        {text("author.name"), text("Ann")},
        {text("author.url"), text("/ann/")},
        {text("generator"), text("gen 1")},
        {text("source.title"), text("Origin")},
        {text("source.url"), text("https://o.x/p")},
        {text("urlPrev"), text("z.md")},
        {text("urlNext"), text("mailto:a@b.x")},
        {text("enclosure"), text("talk.mp3")},
        {text("link"), text("https://h.x/posts/a.md#top")},
        {text("metaImage"), text("pic.png")},
    });
    EXPECT_EQ(metadata.dateText, text("2024-05-01"));
    EXPECT_TRUE(metadata.date);
    EXPECT_EQ(metadata.author, text("Ann"));
    EXPECT_EQ(metadata.authorURL, address("https://h.x/ann/"));
    EXPECT_EQ(metadata.generator, text("gen 1"));
    EXPECT_EQ(metadata.sourceTitle, text("Origin"));
    EXPECT_EQ(metadata.sourceURL, address("https://o.x/p"));
    EXPECT_EQ(metadata.previous, address("https://h.x/posts/z.md"));
    EXPECT_FALSE(metadata.next);  // not a web address
    EXPECT_EQ(metadata.enclosure, address("https://h.x/posts/talk.mp3"));
    EXPECT_FALSE(metadata.link);  // the page itself
    EXPECT_EQ(metadata.metaImage, address("https://h.x/posts/pic.png"));

    // With both keys present, "author" wins over "author.name".
    EXPECT_EQ(metadataOf({{text("author"), text("Bo")}, {text("author.name"), text("Ann")}}).author, text("Bo"));
    // A fragment alone does not make a link differ from its page, but a link to another page keeps
    // its fragment.
    EXPECT_EQ(metadataOf({{text("link"), text("/b.md#x")}}).link, address("https://h.x/b.md#x"));
    EXPECT_EQ(metadataOf({}), PageMetadata());
}

TEST(PageMetadata, LocalFilesMayNameFilesOnlyAsNeighbours)
{
    const auto fields = QMap<QString, QString>{
        {text("urlPrev"), text("file:///notes/a.md")},
        {text("link"), text("file:///notes/b.md")},
        {text("metaImage"), text("file:///notes/c.png")},
    };
    // A local page may name a local file as its previous page, but the same kind of address is
    // dropped for its link and its picture.
    const PageMetadata local = metadataOf(fields, "file:///notes/x.md");
    EXPECT_EQ(local.previous, address("file:///notes/a.md"));
    EXPECT_FALSE(local.link);
    EXPECT_FALSE(local.metaImage);
    EXPECT_FALSE(metadataOf(fields).previous);  // a web page may not name a file
}

TEST(PageMetadata, EnclosuresMustBeAudio)
{
    struct Case {
        const char* enclosure;
        const char* type;
        bool kept;
    };
    // A given type outweighs the extension: "a.mp3" is dropped as video/mp4, and "a.bin" is kept
    // as audio/ogg. With an empty type the extension decides, whatever its case. "folder.mp3/"
    // ends in a slash, so it has no file name to judge by.
    const Case cases[] = {
        {"a.mp3", "", true},
        {"a.MP3", "", true},
        {"a.mp3", "video/mp4", false},
        {"a.bin", "audio/ogg", true},
        {"a.ogv", "", false},
        {"folder.mp3/", "", false},
    };
    for (const Case& c : cases) {
        const PageMetadata metadata
            = metadataOf({{text("enclosure"), text(c.enclosure)}, {text("enclosureType"), text(c.type)}});
        EXPECT_EQ(metadata.enclosure.has_value(), c.kept) << c.enclosure << " " << c.type;
    }
}

TEST(PageMetadata, ParsesDatesInEachForm)
{
    const QString berlin = text("Europe/Berlin");
    struct Case {
        const char* text;
        QDateTime expected;  // UTC
    };
    // An offset is subtracted to reach UTC: 10:20:30+02:00 is 08:20:30. A bare date means midnight
    // in the user's zone, so 2024-05-01 in Berlin is 22:00 UTC on the day before.
    const Case cases[] = {
        {"2024-05-01T10:20:30Z", QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC)},
        {"2024-05-01T10:20:30+02:00", QDateTime(QDate(2024, 5, 1), QTime(8, 20, 30), Qt::UTC)},
        {"Wed, 1 May 2024 10:20:30 GMT", QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC)},
        {"1 May 2024 10:20:30 GMT", QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC)},
        {"Wed, 1 May 2024 10:20 GMT", QDateTime(QDate(2024, 5, 1), QTime(10, 20), Qt::UTC)},
        {"2024-05-01 10:20:30 +0100", QDateTime(QDate(2024, 5, 1), QTime(9, 20, 30), Qt::UTC)},
        // Forms without a zone are read in the user's zone (summer time in Berlin).
        {"2024-05-01 10:20:30", QDateTime(QDate(2024, 5, 1), QTime(8, 20, 30), Qt::UTC)},
        {"2024-05-01T10:20:30", QDateTime(QDate(2024, 5, 1), QTime(8, 20, 30), Qt::UTC)},
        {"2024-05-01T10:20", QDateTime(QDate(2024, 5, 1), QTime(8, 20), Qt::UTC)},
        {"2024-05-01", QDateTime(QDate(2024, 4, 30), QTime(22, 0), Qt::UTC)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageMetadata::parseDate(text(c.text), berlin), c.expected) << c.text;
    // The whole text must fit a form. A readable date with words after it is refused, and so is a
    // thirteenth month.
    for (const char* unreadable : {"Summer 2024", "2024-13-01", "2024-05-01 and more", ""})
        EXPECT_FALSE(PageMetadata::parseDate(text(unreadable), berlin)) << unreadable;
}

// `dateText` is set even when the text cannot be read as a date, and `date` is then empty. The
// byline test relies on this with "Summer 2024".
PageMetadata dated(const char* dateText, const char* author = nullptr)
{
    PageMetadata metadata;
    metadata.dateText = text(dateText);
    metadata.date = PageMetadata::parseDate(*metadata.dateText, text("Europe/Berlin"));
    if (author)
        metadata.author = text(author);
    return metadata;
}

TEST(PageMetadata, ShowsDatesInTheUsersLocale)
{
    struct Case {
        const char* dateText;
        const DateDisplay* display;
        const char* shortDate;
        const char* longDate;
    };
    // The short form leaves out the year if it is the current one, so 2024 is dropped and 2023
    // stays. The long form shows it in both cases. In the last row 08:20 UTC becomes 10:20, as
    // Berlin is two hours ahead in May.
    const Case cases[] = {
        {"2024-05-01", &english, "May 1", "May 1, 2024"},
        {"2023-05-01", &english, "May 1, 2023", "May 1, 2023"},
        {"2024-05-01", &german, "1. Mai", "1. Mai 2024"},
        {"2023-05-01", &german, "1. Mai 2023", "1. Mai 2023"},
        // A time in the text gives a time in the long form, in the user's zone.
        {"2024-05-01T08:20:00Z", &german, "1. Mai", "1. Mai 2024 um 10:20"},
    };
    for (const Case& c : cases) {
        const PageMetadata metadata = dated(c.dateText);
        EXPECT_EQ(metadata.shortDate(*c.display), text(c.shortDate)) << c.dateText;
        EXPECT_EQ(metadata.longDate(*c.display), text(c.longDate)) << c.dateText;
    }
    // The text names no zone, so it is read and shown in Berlin time and 10:20 comes back
    // unchanged. Only the parts are compared, which leaves open what the locale puts between and
    // after them.
    const auto englishWithTime = dated("2024-05-01 10:20:00").longDate(english);
    ASSERT_TRUE(englishWithTime);
    EXPECT_TRUE(englishWithTime->startsWith(text("May 1, 2024"))) << englishWithTime->toStdString();
    EXPECT_TRUE(englishWithTime->contains(text("10:20"))) << englishWithTime->toStdString();

    // The calendar comes from the locale's name: the Buddhist year is 543 ahead, so 2023 shows as
    // 2566. A past year is used because the short form would leave out the current one.
    const DateDisplay buddhist{"th_TH@calendar=buddhist", text("Asia/Bangkok"), english.now};
    EXPECT_TRUE(dated("2023-05-01").shortDate(buddhist)->contains(text("2566")));
}

TEST(PageMetadata, BylineJoinsAuthorAndDate)
{
    EXPECT_EQ(dated("2024-05-01", "Ann").byline(english), text("Ann \u00B7 May 1"));
    // A date that cannot be read appears in the short form and the byline just as written. The
    // long form has nothing to offer for it, and with neither author nor date there is no byline
    // at all.
    EXPECT_EQ(dated("Summer 2024", "Ann").byline(english), text("Ann \u00B7 Summer 2024"));
    EXPECT_FALSE(dated("Summer 2024").longDate(english));
    EXPECT_EQ(dated("Summer 2024").shortDate(english), text("Summer 2024"));
    EXPECT_FALSE(PageMetadata().byline(english));
}

}  // namespace
}  // namespace verrin
