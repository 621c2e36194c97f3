#pragma once

// Reading members of the program's JSON documents: those of sign-in, the
// stored publications and the windows' lists.

#include "base/URL.h"

#include <QJsonObject>
#include <QString>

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

}  // namespace verrin
