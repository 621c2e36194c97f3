#pragma once

// What a page says about itself in its front matter: date, author, source,
// neighbours in a series, an audio enclosure, a related link and a picture,
// read into typed fields, with addresses resolved against the page and kept
// only for safe schemes. Pure value code; may run on any thread.

#include "base/URL.h"
#include "markdown/MarkdownDocument.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace verrin {

// How dates are shown: an ICU locale (with its calendar, such as
// "th_TH@calendar=buddhist"), a time zone and the present instant (which
// decides whether a year is the current one). Empty fields mean the user's.
struct DateDisplay {
    QByteArray locale;
    QString timeZone;
    QDateTime now;
};

struct PageMetadata {
    std::optional<QDateTime> date;  // when `dateText` could be read
    std::optional<QString> dateText;
    std::optional<QString> author;
    std::optional<URL> authorURL;
    std::optional<QString> generator;
    std::optional<QString> sourceTitle;
    std::optional<URL> sourceURL;
    std::optional<URL> previous;
    std::optional<URL> next;
    std::optional<URL> enclosure;  // audio only
    std::optional<URL> link;       // never the page itself
    std::optional<URL> metaImage;

    // Day and abbreviated month, with the year unless it is the current one;
    // the date text as written when it could not be read.
    std::optional<QString> shortDate(const DateDisplay& display = {}) const;
    // The long date style, with a short time when the text gave a time.
    std::optional<QString> longDate(const DateDisplay& display = {}) const;
    // The author and the short date joined by " · ", those present.
    std::optional<QString> byline(const DateDisplay& display = {}) const;

    // A date in ISO 8601 with a zone, or in one of the usual feed and
    // calendar forms; forms without a zone are read in `timeZone` (empty: the
    // user's).
    static std::optional<QDateTime> parseDate(QStringView text, const QString& timeZone = {});

    friend bool operator==(const PageMetadata&, const PageMetadata&) = default;
};

// `date` written in the display's locale by the best pattern for an ICU
// date skeleton ("yMMMM": the wide month name and the year); empty when ICU
// has none.
QString formatDateSkeleton(const QDateTime& date, QStringView skeleton, const DateDisplay& display = {});

// The metadata in `document`'s front matter, for the page at `page`.
PageMetadata pageMetadata(const MarkdownDocument& document, const std::optional<URL>& page);

}  // namespace verrin
