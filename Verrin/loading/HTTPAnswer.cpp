/*
 * Looks up a response field by name without regard to case; the first match wins, and no match
 * gives nullopt.
 */
#include "Verrin/loading/HTTPAnswer.h"

namespace verrin {

std::optional<QByteArray> HTTPResponse::header(QByteArrayView name) const
{
    for (const auto& [fieldName, value] : headers) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

}  // namespace verrin
