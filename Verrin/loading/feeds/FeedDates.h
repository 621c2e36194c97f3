#pragma once

// Dates of feed posts: read as ISO 8601 first, then in the fixed RFC 822
// forms feeds use, and shown in the user's locale and time zone.

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace verrin::Feed {

// The moment the date text names, or none when no accepted form reads it.
// Accepted: "2024-01-02T10:00:00Z" (with an optional fraction of a second,
// and "Z", "+01:00" or "+0100" as the zone), then, in English, "EEE, dd MMM
// yyyy HH:mm:ss Z", "EEE, dd MMM yyyy HH:mm Z", "dd MMM yyyy HH:mm:ss Z" and
// "EEE, dd MMM yyyy HH:mm:ss zzz".
std::optional<QDateTime> feedDate(QStringView text);

// The date as Markdown text: the long date and short time in the user's locale
// when it reads, else the text itself on one line, escaped; none when blank.
std::optional<QString> feedDateText(QStringView text);

}  // namespace verrin::Feed
