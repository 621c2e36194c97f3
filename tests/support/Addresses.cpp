/*
 * The QString and char overloads end in the QStringView one, which parses; a QUrl goes through
 * urlFromQUrl instead.
 */
#include "tests/support/Addresses.h"

#include <stdexcept>

namespace verrin::test {

URL address(QStringView text)
{
    if (std::optional<URL> parsed = URL::parse(text))
        return *std::move(parsed);
    throw std::invalid_argument("not an address: " + text.toString().toStdString());
}

URL address(const QString& text)
{
    // Without the explicit view, this overload would call itself endlessly.
    return address(QStringView(text));
}

URL address(const char* text)
{
    // The temporary QString lives until the call returns.
    return address(QString::fromUtf8(text));
}

URL address(const QUrl& url)
{
    if (std::optional<URL> converted = urlFromQUrl(url))
        return *std::move(converted);
    throw std::invalid_argument("not an address: " + url.toString().toStdString());
}

}  // namespace verrin::test
