#pragma once

// Reading optional members of the JSON documents of sign-in.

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

}  // namespace verrin
