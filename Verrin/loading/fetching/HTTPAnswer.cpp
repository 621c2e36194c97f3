/*
 * Looks up header fields by a linear search in the order received, so a repeated field's later
 * values are not seen.
 */
#include "Verrin/loading/fetching/HTTPAnswer.h"

namespace verrin {

std::optional<QByteArray> HTTPResponse::header(QByteArrayView name) const
{
    for (const auto& [fieldName, value] : headers) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // Absent, as opposed to a field sent with an empty value.
    return std::nullopt;
}

std::optional<QString> HTTPResponse::headerText(QByteArrayView name) const
{
    if (const std::optional<QByteArray> value = header(name))
        return QString::fromLatin1(*value);
    return std::nullopt;
}

}  // namespace verrin
