/*
 * Turns handed-over text into addresses in two steps: the starting process makes each argument
 * absolute, and the receiving one parses and filters the result.
 */
#include "Verrin/app/application/IncomingAddresses.h"

#include "Verrin/loading/addresses/WebAddress.h"

#include <QDir>
#include <QUrl>

namespace verrin {

QString addressTextForArgument(const QString& argument, const QString& workingFolder)
{
    // A colon at the very start names no scheme, so ":a" is a path.
    const qsizetype colon = argument.indexOf(u':');
    if (colon > 0 && isSchemeSyntax(QStringView(argument).left(colon)))
        return argument;
    const QString path = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(argument));
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

std::vector<URL> incomingAddresses(const QStringList& texts)
{
    std::vector<URL> addresses;
    for (const QString& text : texts) {
        const std::optional<URL> address = URL::parse(text);
        if (!address)
            continue;
        if (const std::optional<URL> web = webURLFromAppURL(*address))
            addresses.push_back(*web);
    }
    return addresses;
}

}  // namespace verrin
