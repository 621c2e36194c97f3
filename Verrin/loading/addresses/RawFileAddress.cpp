/*
 * Rewrites a code host's file page address into the address of the file itself. The scheme, host,
 * port and extension are checked before the path is taken apart, and a failed check gives none.
 * The result is built as text and parsed again, so it can also be none when URL::parse refuses it.
 */
#include "Verrin/loading/addresses/RawFileAddress.h"

#include "Verrin/loading/pages/ContentTypes.h"

#include <QStringList>

namespace verrin {

namespace {

const CodeHost* codeHostOf(const URL& address)
{
    if (!address.host)
        return nullptr;
    const QString host = address.host->toLower();
    for (const CodeHost& codeHost : codeHosts) {
        if (host == codeHost.host || (host.startsWith(u"www.") && QStringView(host).sliced(4) == codeHost.host))
            return &codeHost;
    }
    return nullptr;
}

bool isTextFile(const URL& address)
{
    const QString extension = pathExtension(address);
    return extension == u"md" || extension == u"markdown" || extension == u"txt";
}

}  // namespace

std::optional<URL> rawFileAddress(const URL& address)
{
    const QString scheme = address.scheme.value_or(QString()).toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    const CodeHost* codeHost = codeHostOf(address);
    if (!codeHost || address.port || !isTextFile(address))
        return std::nullopt;
    QStringList pieces = address.path.split(u'/');
    // A slash at the end leaves an empty last piece, which must not count as the file's name.
    if (pieces.last().isEmpty())
        pieces.removeLast();
    // "", owner, repository, "blob", branch, then the file's path.
    if (pieces.size() < 6 || !pieces[0].isEmpty() || pieces[1].isEmpty() || pieces[2].isEmpty()
        || pieces[3] != u"blob" || pieces[4].isEmpty())
        return std::nullopt;
    // "/o/r/blob/main/docs/a.md" becomes "o/r/main/docs/a.md". Removing "blob" first matters,
    // since removing the empty first piece would shift its index.
    pieces.removeAt(3);
    pieces.removeFirst();
    QString text = QStringLiteral("https://") + codeHost->rawFileHost.toString() + u'/' + pieces.join(u'/');
    if (address.fragment)
        text += u'#' + *address.fragment;
    return URL::parse(text);
}

}  // namespace verrin
