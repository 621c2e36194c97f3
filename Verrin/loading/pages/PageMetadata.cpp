/*
 * Turns a document's string front matter into typed metadata and writes its dates for display
 * through ICU. pageMetadata looks up each field, resolves addresses against the page and drops
 * those with schemes it does not accept. Dates are tried as strict ISO 8601 first, then against a
 * list of fixed patterns whose formatters are kept per thread, the only state held between calls.
 * The display methods instead open a fresh ICU format on each call, from the locale and zone in
 * DateDisplay.
 */
#include "Verrin/loading/pages/PageMetadata.h"

#include "Verrin/loading/addresses/WebAddress.h"

#include <QRegularExpression>

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/udatpg.h>

#include <array>
#include <memory>
#include <vector>

namespace verrin {
namespace {

// Nothing is copied: the pointer is good only while the viewed string lives. A view need not end
// in a null, so callers pass the length along.
const UChar* icuChars(QStringView text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

// unique_ptr skips the deleter when it holds null, so a failed open needs no special case.
struct DateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};
using DateFormat = std::unique_ptr<UDateFormat, DateFormatCloser>;

// Null for the user's zone, as ICU takes it.
const UChar* zoneOrDefault(const QString& timeZone, int32_t& length)
{
    length = timeZone.isEmpty() ? 0 : int32_t(timeZone.size());
    // Points into timeZone, which must therefore outlive the ICU call that uses it.
    return timeZone.isEmpty() ? nullptr : icuChars(timeZone);
}

// Passing UDAT_PATTERN for both styles makes ICU use the pattern text. Gives null when ICU refuses
// the pattern or the locale, and callers must check for that.
DateFormat patternFormat(const QString& pattern, const char* locale, const QString& timeZone)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t zoneLength = 0;
    const UChar* zone = zoneOrDefault(timeZone, zoneLength);
    DateFormat format(udat_open(UDAT_PATTERN, UDAT_PATTERN, locale, zone, zoneLength, icuChars(pattern),
        int32_t(pattern.size()), &status));
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

// Forms with "zzz" or "Z" take the zone from the text; the others use the zone the formatter was
// opened with.
constexpr std::array pageDatePatterns{
    u"EEE, d MMM yyyy HH:mm:ss zzz",
    u"d MMM yyyy HH:mm:ss zzz",
    u"EEE, d MMM yyyy HH:mm zzz",
    u"yyyy-MM-dd HH:mm:ss Z",
    u"yyyy-MM-dd HH:mm:ss",
    u"yyyy-MM-dd'T'HH:mm:ss",
    u"yyyy-MM-dd'T'HH:mm",
    u"yyyy-MM-dd",
};

// The fixed-form parsers for one time zone. ICU formatters may not be used by
// two threads at once, so each thread keeps its own set, made on first use.
const std::vector<DateFormat>& pageDateFormatters(const QString& timeZone)
{
    thread_local QString madeFor;
    thread_local std::vector<DateFormat> formatters;
    // One set is kept per thread, so a call with another zone closes and rebuilds all eight. The
    // returned reference then shows the new set, so it should not be held across calls.
    if (formatters.empty() || madeFor != timeZone) {
        formatters.clear();
        for (const char16_t* pattern : pageDatePatterns) {
            // A fixed locale, because month and day names in these forms are English whatever the
            // user's language.
            DateFormat format = patternFormat(QString::fromUtf16(pattern), "en_US_POSIX", timeZone);
            // Strict reading refuses "2024-02-30", which lenient reading would roll over to 1
            // March.
            if (format)
                udat_setLenient(format.get(), false);
            // A pattern that failed to open stays in the list as null, and parseDate skips it.
            formatters.push_back(std::move(format));
        }
        madeFor = timeZone;
    }
    return formatters;
}

// Demands a "T" and a zone, so text without a zone falls through to the patterns that apply the
// caller's. "2024-05-01T10:00:00+02:00" becomes 08:00 UTC.
std::optional<QDateTime> parseISO8601(QStringView text)
{
    // Date, "T", time and zone, as the ISO 8601 profile of the web writes them.
    static const QRegularExpression form(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    // The expression checks only the shape; a month 13 gets past it and is refused here.
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

// UDate is a floating-point count of milliseconds since 1970, and the cast drops any fraction.
QDateTime instantFromMilliseconds(UDate milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC);
}

QString formatted(const DateFormat& format, const QDateTime& date)
{
    if (!format)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    std::array<UChar, 256> buffer{};
    const int32_t length
        = udat_format(format.get(), UDate(date.toMSecsSinceEpoch()), buffer.data(), buffer.size(), nullptr, &status);
    // Text longer than the buffer sets a failure and gives an empty string, not a cut one. Exactly
    // 256 units only warn of the missing terminator, which is why the length is passed below.
    if (U_FAILURE(status))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), qMin(length, int32_t(buffer.size())));
}

// Null makes ICU use its default locale.
const char* localeOrDefault(const DateDisplay& display)
{
    return display.locale.isEmpty() ? nullptr : display.locale.constData();
}

// The calendar year (and era) of `date` in the display's calendar and zone.
std::pair<int32_t, int32_t> calendarYear(const QDateTime& date, const DateDisplay& display)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t zoneLength = 0;
    const UChar* zone = zoneOrDefault(display.timeZone, zoneLength);
    UCalendar* calendar = ucal_open(zone, zoneLength, localeOrDefault(display), UCAL_DEFAULT, &status);
    ucal_setMillis(calendar, UDate(date.toMSecsSinceEpoch()), &status);
    // The era is compared too, because year numbers restart in some calendars: year 6 occurs in
    // more than one Japanese era.
    const std::pair year{ucal_get(calendar, UCAL_ERA, &status), ucal_get(calendar, UCAL_YEAR, &status)};
    ucal_close(calendar);
    // ICU calls do nothing once the status holds a failure, so this one check covers the whole
    // sequence.
    return U_SUCCESS(status) ? year : std::pair{-1, -1};
}

// A skeleton names only the fields wanted; the generator puts them in the locale's order. "yMMMd"
// becomes "MMM d, y" for US English and "d. MMM y" for German.
DateFormat skeletonFormat(QStringView skeleton, const DateDisplay& display)
{
    UErrorCode status = U_ZERO_ERROR;
    UDateTimePatternGenerator* generator = udatpg_open(localeOrDefault(display), &status);
    std::array<UChar, 128> pattern{};
    const int32_t length = udatpg_getBestPattern(
        generator, icuChars(skeleton), int32_t(skeleton.size()), pattern.data(), pattern.size(), &status);
    udatpg_close(generator);
    // Also reached when the pattern does not fit into 128 units.
    if (U_FAILURE(status))
        return nullptr;
    return patternFormat(QString::fromUtf16(reinterpret_cast<const char16_t*>(pattern.data()), length),
        localeOrDefault(display), display.timeZone);
}

// An empty value counts as absent, so firstStringValue goes on to its second key for it.
std::optional<QString> stringValue(const QMap<QString, QString>& fields, const QString& key)
{
    const QString value = fields.value(key);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QString> firstStringValue(const QMap<QString, QString>& fields, const QString& key, const QString& other)
{
    if (auto value = stringValue(fields, key))
        return value;
    return stringValue(fields, other);
}

bool isLocalFile(const std::optional<URL>& address)
{
    return address && address->scheme && address->scheme->compare(u"file", Qt::CaseInsensitive) == 0;
}

// Resolves the value against the page and keeps only web addresses. A "file" address passes only
// on a page that is itself a local file, so a page from the web cannot point at the user's disk.
std::optional<URL> urlValue(const QMap<QString, QString>& fields, const QString& key, const std::optional<URL>& page)
{
    const auto text = stringValue(fields, key);
    if (!text)
        return std::nullopt;
    auto address = resolveLink(*text, page);
    if (!address || !address->scheme)
        return std::nullopt;
    const QString scheme = address->scheme->toLower();
    const bool allowed = scheme == u"http" || scheme == u"https" || (scheme == u"file" && isLocalFile(page));
    return allowed ? address : std::nullopt;
}

// Fragments are ignored on both sides, so a link to a heading of the same page is dropped as well.
// Without a page address every link is kept.
std::optional<URL> otherPageLink(const URL& link, const std::optional<URL>& page)
{
    if (page && link.withoutFragment() == page->withoutFragment())
        return std::nullopt;
    return link;
}

// A declared type decides alone, so "video/mp4" is refused even for a name ending in ".mp3". Only
// without one does the extension count, in any case: "talk.MP3" passes.
bool isAudioEnclosure(const URL& enclosure, const std::optional<QString>& type)
{
    if (type)
        return type->toLower().startsWith(u"audio/");
    static const QStringList audioExtensions{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
        QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("caf")};
    const QString name = enclosure.path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && audioExtensions.contains(name.mid(dot + 1).toLower());
}

}  // namespace

std::optional<QDateTime> PageMetadata::parseDate(QStringView text, const QString& timeZone)
{
    if (auto date = parseISO8601(text))
        return date;
    for (const DateFormat& format : pageDateFormatters(timeZone)) {
        if (!format)
            continue;
        UErrorCode status = U_ZERO_ERROR;
        int32_t position = 0;
        const UDate date = udat_parse(format.get(), icuChars(text), int32_t(text.size()), &position, &status);
        // The whole text must be used up. Otherwise "yyyy-MM-dd" would accept "2024-05-01 at noon"
        // after its first ten characters.
        if (U_SUCCESS(status) && position == text.size())
            return instantFromMilliseconds(date);
    }
    return std::nullopt;
}

QString formatDateSkeleton(const QDateTime& date, QStringView skeleton, const DateDisplay& display)
{
    return formatted(skeletonFormat(skeleton, display), date);
}

std::optional<QString> PageMetadata::shortDate(const DateDisplay& display) const
{
    // Falls back to the text as written, which is itself absent when the page gave no date.
    if (!date)
        return dateText;
    const QDateTime now = display.now.isValid() ? display.now : QDateTime::currentDateTimeUtc();
    // Compared in the display's zone: 23:30 UTC on 31 December already belongs to the next year in
    // zones further east.
    const bool thisYear = calendarYear(*date, display) == calendarYear(now, display);
    // With the present in 2024, 1 May 2024 reads "May 1" in US English and 1 May 2023 reads "May
    // 1, 2023".
    return formatDateSkeleton(*date, thisYear ? u"dMMM" : u"yMMMd", display);
}

std::optional<QString> PageMetadata::longDate(const DateDisplay& display) const
{
    if (!date)
        return std::nullopt;
    // A date without a time is parsed as midnight; looking for a colon in the text keeps that
    // made-up time from being shown.
    const bool withTime = dateText && dateText->contains(u':');
    UErrorCode status = U_ZERO_ERROR;
    int32_t zoneLength = 0;
    const UChar* zone = zoneOrDefault(display.timeZone, zoneLength);
    // ICU takes the time style first and the date style second.
    const DateFormat format(udat_open(
        withTime ? UDAT_SHORT : UDAT_NONE, UDAT_LONG, localeOrDefault(display), zone, zoneLength, nullptr, 0, &status));
    if (U_FAILURE(status))
        return std::nullopt;
    return formatted(format, *date);
}

std::optional<QString> PageMetadata::byline(const DateDisplay& display) const
{
    QStringList parts;
    if (author)
        parts.append(*author);
    if (const auto shown = shortDate(display))
        parts.append(*shown);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

PageMetadata pageMetadata(const MarkdownDocument& document, const std::optional<URL>& page)
{
    const QMap<QString, QString>& fields = document.frontMatter;
    const auto key = [](const char16_t* name) { return QString::fromUtf16(name); };
    PageMetadata metadata;
    metadata.dateText = firstStringValue(fields, key(u"date"), key(u"pubDate"));
    // Read in the user's zone when the text names none. The text is kept even if this fails, for
    // shortDate to show.
    if (metadata.dateText)
        metadata.date = PageMetadata::parseDate(*metadata.dateText);
    metadata.author = firstStringValue(fields, key(u"author"), key(u"author.name"));
    metadata.authorURL = urlValue(fields, key(u"author.url"), page);
    metadata.generator = stringValue(fields, key(u"generator"));
    metadata.sourceTitle = stringValue(fields, key(u"source.title"));
    metadata.sourceURL = urlValue(fields, key(u"source.url"), page);
    metadata.previous = urlValue(fields, key(u"urlPrev"), page);
    metadata.next = urlValue(fields, key(u"urlNext"), page);
    // An enclosure that is not audio is left out altogether.
    if (auto enclosure = urlValue(fields, key(u"enclosure"), page);
        enclosure && isAudioEnclosure(*enclosure, stringValue(fields, key(u"enclosureType"))))
        metadata.enclosure = enclosure;
    // On a local page urlValue lets "file" addresses through; the link and the picture refuse them
    // even there, while the other addresses keep them.
    if (auto link = urlValue(fields, key(u"link"), page); link && !isLocalFile(link))
        metadata.link = otherPageLink(*link, page);
    if (auto image = urlValue(fields, key(u"metaImage"), page); image && !isLocalFile(image))
        metadata.metaImage = image;
    return metadata;
}

}  // namespace verrin
