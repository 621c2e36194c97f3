/*
 * Narrows a mix of addresses, files and lists down to one web address. Each item is parsed as a
 * URL first: one with a scheme other than "file" passes through as written, and the rest are taken
 * as paths, opened only if they are shortcut files. All results meet the same http/https test, so
 * a "mailto:" item drops out there and the search goes on. The standard input callback runs only
 * after every item has failed.
 */
#include "VerrinShare/SharedItems.h"

#include "base/URL.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>

namespace verrin::share {
namespace {

const QStringList acceptedSchemes{QStringLiteral("http"), QStringLiteral("https")};

bool isWebAddress(const QString& text)
{
    const std::optional<URL> address = URL::parse(text);
    return address && acceptedSchemes.contains(address->scheme.value_or(QString()).toLower());
}

// The file's bytes, or none when it cannot be read or is larger than a link file.
std::optional<QByteArray> readList(const QString& path)
{
    QFile file(path);
    // The size is checked before reading, and the capped read still bounds memory if the file
    // grows in between.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxListBytes)
        return std::nullopt;
    return file.read(maxListBytes);
}

// The "URL" of the "[InternetShortcut]" group of a ".url" file.
QStringList shortcutAddresses(const QByteArray& shortcut)
{
    bool inShortcut = false;
    for (const QByteArray& raw : shortcut.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Every group header sets the flag anew, so a "URL" key in a later group is ignored.
            inShortcut = line.compare("[InternetShortcut]", Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inShortcut && equals > 0 && line.left(equals).trimmed().compare("URL", Qt::CaseInsensitive) == 0)
            return {QString::fromUtf8(line.mid(equals + 1).trimmed())};
    }
    return {};
}

QStringList fileAddresses(const QString& path)
{
    // The extension is tested first, so the MIME lookup runs only for files with other names.
    const bool isShortcut = path.endsWith(u".url", Qt::CaseInsensitive)
        || QMimeDatabase().mimeTypeForFile(path).inherits(u"application/x-mswinurl"_qs);
    const std::optional<QByteArray> bytes = isShortcut ? readList(path) : std::nullopt;
    return bytes ? shortcutAddresses(*bytes) : QStringList{};
}

std::optional<QString> firstWeb(const QStringList& addresses)
{
    for (const QString& address : addresses)
        if (isWebAddress(address))
            return address;
    return std::nullopt;
}

}  // namespace

QStringList uriListAddresses(const QByteArray& list)
{
    QStringList addresses;
    for (const QByteArray& raw : list.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            addresses.append(QString::fromUtf8(line));
    }
    return addresses;
}

QStringList itemAddresses(const QString& item, const QString& workingFolder)
{
    const std::optional<URL> address = URL::parse(item);
    if (address && address->scheme && address->scheme->compare(u"file", Qt::CaseInsensitive) != 0)
        return {item};
    const QString path = address && address->scheme ? toQUrl(*address).toLocalFile() : item;
    return path.isEmpty() ? QStringList{} : fileAddresses(QDir(workingFolder).absoluteFilePath(path));
}

std::optional<QString> firstWebAddress(const QStringList& items, const QString& workingFolder,
    const std::function<QByteArray()>& standardInput)
{
    for (const QString& item : items)
        if (std::optional<QString> found = firstWeb(itemAddresses(item, workingFolder)))
            return found;
    // An empty function tests false, which is how a caller leaves standard input unread.
    if (!standardInput)
        return std::nullopt;
    return firstWeb(uriListAddresses(standardInput()));
}

}  // namespace verrin::share
