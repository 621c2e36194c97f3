/*
 * Derives the text keys that pages and folders are looked up by. folderKey sends folderOf's result
 * through pageKeys, so both are spelled alike.
 */
#include "Verrin/site/PageKeys.h"

namespace verrin {

QStringList pageKeys(const URL& address)
{
    if (!address.scheme)
        return {};
    URL key = address.withoutFragment();
    key.scheme = key.scheme->toLower();
    if (key.host)
        key.host = key.host->toLower();
    const QString text = key.toString();
    if (text.isEmpty())
        return {};
    if (text.endsWith(u'/'))
        return {text, text + u"index.md"_qs};
    return {text};
}

URL folderOf(const URL& address)
{
    URL folder = address.withoutFragment();
    folder.query.reset();
    // "/docs/a.html" has its last slash at 5 and keeps six characters, "/docs/". Without a slash
    // the index is -1, and the path becomes empty.
    if (!folder.path.endsWith(u'/'))
        folder.path.truncate(folder.path.lastIndexOf(u'/') + 1);
    if (folder.path.isEmpty())
        folder.path = u"/"_qs;
    return folder;
}

std::optional<QString> folderKey(const URL& address)
{
    const QStringList keys = pageKeys(folderOf(address));
    if (keys.isEmpty())
        return std::nullopt;
    return keys.first();
}

}  // namespace verrin
