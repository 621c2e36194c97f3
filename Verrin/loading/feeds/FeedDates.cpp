/*
 * Reads the raw date text of a post as a moment and writes it out as escaped Markdown. feedDate()
 * tries a regular expression for the ISO form first and then a short list of ICU patterns, and
 * both give their result in UTC. feedDateText() passes a moment that was read to a formatter for
 * the local form, and falls back to the written text on one line, so an unreadable date still
 * shows.
 */
#include "Verrin/loading/feeds/FeedDates.h"

#include "base/UnicodeText.h"
#include "markdown/HTMLMarkdown.h"

#include <QRegularExpression>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

#include <array>
#include <memory>

namespace verrin::Feed {

namespace {

icu::UnicodeString unicodeString(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString qString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

std::optional<QDateTime> isoDate(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:(Z)|([+-])(\d{2}):?(\d{2}))$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // The fraction is cut or padded to three digits: "5" becomes 500, "123456" becomes 123, and a
    // missing fraction becomes 0.
    const int milliseconds = match.capturedView(7).left(3).toString().leftJustified(3, u'0').toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    const int hours = number(10);
    const int minutes = number(11);
    // A group that took no part in the match reads as 0, so text ending in "Z" passes the zone
    // check. The pattern only counts digits; a day such as 30 February is refused here.
    if (!date.isValid() || !time.isValid() || hours > 23 || minutes > 59)
        return std::nullopt;
    const int sign = match.capturedView(9) == u"-" ? -1 : 1;
    const int offset = match.hasCaptured(8) ? 0 : sign * (hours * 3600 + minutes * 60);
    // The offset is taken away to reach UTC: "10:00:00+01:00" has an offset of 3600 seconds and
    // gives 09:00:00.
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

// Formatters keep a calendar that parsing changes, so each thread makes its
// own, once.
std::optional<QDateTime> rfc822Date(QStringView text)
{
    // The patterns are tried in this order and the first that reads the text wins. "Tue, 02 Jan
    // 2024 10:00 +0000" fails on the first, which wants seconds, and is read by the second.
    static constexpr std::array patterns = {
        u"EEE, dd MMM yyyy HH:mm:ss Z",
        u"EEE, dd MMM yyyy HH:mm Z",
        u"dd MMM yyyy HH:mm:ss Z",
        u"EEE, dd MMM yyyy HH:mm:ss zzz",
    };
    thread_local const auto formatters = [] {
        std::array<std::unique_ptr<icu::SimpleDateFormat>, patterns.size()> made;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            made[i] = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(patterns[i]),
                                                              icu::Locale("en_US_POSIX"), status);
            // A pattern that ICU refuses leaves an empty slot, which the loop below skips, so the
            // other patterns still work.
            if (U_FAILURE(status))
                made[i].reset();
            else
                made[i]->setLenient(false);
        }
        return made;
    }();
    const icu::UnicodeString source = unicodeString(text);
    for (const auto& formatter : formatters) {
        if (!formatter)
            continue;
        icu::ParsePosition position(0);
        const UDate date = formatter->parse(source, position);
        // ICU can stop before the end of the text and still report success, so the end position is
        // compared with the length to refuse trailing text.
        if (position.getErrorIndex() < 0 && position.getIndex() == source.length())
            return QDateTime::fromMSecsSinceEpoch(qint64(date), Qt::UTC);
    }
    return std::nullopt;
}

QString displayText(const QDateTime& date)
{
    // The locale and time zone are those in force when a thread first formats a date; that thread
    // keeps them afterwards.
    thread_local const std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort));
    if (!formatter)
        return date.toString(Qt::ISODate);
    icu::UnicodeString text;
    formatter->format(UDate(date.toMSecsSinceEpoch()), text);
    return qString(text);
}

QString singleLine(QStringView text)
{
    // The Unicode option makes "\s" match white space outside ASCII too, such as a no-break space.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return text.toString().replace(whiteSpace, QStringLiteral(" "));
}

}  // namespace

std::optional<QDateTime> feedDate(QStringView text)
{
    const QStringView trimmed = trimmedWhiteSpace(text);
    if (std::optional<QDateTime> date = isoDate(trimmed))
        return date;
    return rfc822Date(trimmed);
}

std::optional<QString> feedDateText(QStringView text)
{
    const QStringView trimmed = trimmedWhiteSpace(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> date = feedDate(trimmed);
    return HTMLMarkdown::escapeMarkdown(date ? displayText(*date) : singleLine(trimmed));
}

}  // namespace verrin::Feed
