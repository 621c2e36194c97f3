#pragma once

// Reading members of the program's JSON documents: those of sign-in, the
// stored publications and the windows' lists.

#include "base/URL.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTimeZone>
#include <QString>

#include <cmath>
#include <optional>

namespace verrin {

// Reads the optional text member `name` into `into`: an absent or null
// member is fine, another type is not (false).
inline bool readOptionalText(const QJsonObject& object, QLatin1StringView name, std::optional<QString>& into)
{
    const QJsonValue value = object.value(name);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    into = value.toString();
    return true;
}

// The text of a string value; none for any other type.
inline std::optional<QString> jsonText(const QJsonValue& value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The address in a string value; none for any other type or an unreadable text.
inline std::optional<URL> jsonAddress(const QJsonValue& value)
{
    return value.isString() ? URL::parse(value.toString()) : std::nullopt;
}

// Dates in the stored documents count seconds from 1 January 2001, 00:00 UTC.
inline const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

inline QJsonValue dateJSON(const QDateTime& date)
{
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

// The date in a number of seconds since the reference date; none for any
// other type or a number beyond some 3,000 years either way.
inline std::optional<QDateTime> jsonDate(const QJsonValue& value)
{
    constexpr double maxDateSeconds = 1e11;
    if (!value.isDouble() || !(std::abs(value.toDouble()) <= maxDateSeconds))
        return std::nullopt;
    return referenceDate().addMSecs(qint64(value.toDouble() * 1000.0));
}

}  // namespace verrin
