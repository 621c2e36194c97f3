// A page's front matter, as any server may write it: the page's metadata
// (dates read through ICU, addresses resolved against the page) and the
// dates and byline shown from it must never crash, and no address that a web
// page names may lead anywhere but to "http" or "https" addresses, nor back
// to the page itself.

#include "Verrin/loading/pages/PageMetadata.h"
#include "fuzz/FuzzCheck.h"
#include "markdown/MarkdownParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace verrin;

namespace {

// Only a local page may link to local files.
enum class FileLinks { refused, allowed };

bool hasScheme(const URL& url, std::initializer_list<QStringView> schemes)
{
    const QString scheme = url.scheme.value_or(QString()).toLower();
    return std::find(schemes.begin(), schemes.end(), QStringView(scheme)) != schemes.end();
}

void checkAddresses(const PageMetadata& metadata, const std::optional<URL>& page, FileLinks files)
{
    for (const std::optional<URL>& address :
         {metadata.authorURL, metadata.sourceURL, metadata.previous, metadata.next, metadata.enclosure}) {
        if (address)
            FUZZ_CHECK(files == FileLinks::allowed ? hasScheme(*address, {u"http", u"https", u"file"})
                                          : hasScheme(*address, {u"http", u"https"}));
    }
    for (const std::optional<URL>& address : {metadata.link, metadata.metaImage}) {
        if (address)
            FUZZ_CHECK(hasScheme(*address, {u"http", u"https"}));
    }
    if (metadata.link && page)
        FUZZ_CHECK(metadata.link->withoutFragment() != page->withoutFragment());
}

// The dates as a reader in two calendars sees them.
void checkDates(const PageMetadata& metadata)
{
    static const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-01T12:00:00Z"), Qt::ISODate);
    for (const DateDisplay& display : {DateDisplay{"en_US", QStringLiteral("UTC"), now},
                                       DateDisplay{"th_TH@calendar=buddhist", QStringLiteral("Asia/Bangkok"), now}}) {
        const std::optional<QString> shortDate = metadata.shortDate(display);
        FUZZ_CHECK(shortDate.has_value() == metadata.dateText.has_value() && (!shortDate || !shortDate->isEmpty()));
        (void)metadata.longDate(display);
        (void)metadata.byline(display);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Dates without a zone are read in the user's: the same one on every machine.
    setenv("TZ", "UTC", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const URL webPage = *URL::parse(u"https://example.com/notes/page.md");
    static const URL filePage = *URL::parse(u"file:///home/reader/notes/page.md");
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const MarkdownDocument document = MarkdownParser::parse(text, MarkdownParser::Macros::expand);
    const PageMetadata metadata = pageMetadata(document, webPage);
    checkAddresses(metadata, webPage, FileLinks::refused);
    checkDates(metadata);
    checkAddresses(pageMetadata(document, filePage), filePage, FileLinks::allowed);
    checkAddresses(pageMetadata(document, std::nullopt), std::nullopt, FileLinks::refused);
    return 0;
}
