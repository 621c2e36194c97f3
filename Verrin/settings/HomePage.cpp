/*
 * Converts between the stored home page and the text the user edits. fieldText shows the start
 * page as an empty field, and addressFor turns empty text into the start page again, so the two
 * agree on that case.
 */
#include "Verrin/settings/HomePage.h"

#include "base/Settings.h"
#include "base/URL.h"

namespace verrin {

QString HomePage::fieldText(const Settings& settings)
{
    const QString stored = settings.value(key).toString();
    return stored == startPage ? QString() : stored;
}

std::optional<QString> HomePage::addressFor(const QString& text, const QString& home)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    const QString trimmed = text.mid(start, end - start);
    if (trimmed.isEmpty())
        return startPage;
    std::optional<URL> address;
    if (trimmed.contains(u"://")) {
        address = URL::parse(trimmed);
    } else if (trimmed.startsWith(u'/') || trimmed.startsWith(u'~')) {
        // With "/home/u" as `home`, "~/a.html" becomes "/home/u/a.html"; a path from "/" stays as
        // it is.
        const QString path = trimmed.startsWith(u'~') ? home + trimmed.mid(1) : trimmed;
        address = urlFromQUrl(QUrl::fromLocalFile(path));
    } else {
        address = URL::parse(u"https://"_qs + trimmed);
    }
    if (!address || !address->scheme)
        return std::nullopt;
    const QString scheme = address->scheme->toLower();
    const bool hasHost = address->host && !address->host->isEmpty();
    // A local file needs no host, but a web address without one leads nowhere. Any other scheme,
    // such as "ftp", ends in the refusal below.
    if (scheme == u"file" || ((scheme == u"http" || scheme == u"https") && hasHost))
        return address->toString();
    return std::nullopt;
}

}  // namespace verrin
