/*
 * Gives the text an address has in the address field, and the addresses that enclose a page. A
 * file gets its folders, outermost first, while a web page gets its site's root alone.
 */
#include "Verrin/browser/AddressFieldText.h"

#include "Verrin/browser/PageFetch.h"
#include "Verrin/editing/FilePlaces.h"
#include "Verrin/loading/addresses/ShownAddress.h"

#include <QDir>
#include <QStringDecoder>
#include <QUrl>

namespace verrin {

QString addressFieldText(const URL& address)
{
    if (address == aboutHomeURL())
        return {};
    if (std::optional<QString> place = placePath(address))
        return *place;
    // "http://a.test:1@b.test/" reads as a page of a.test; the field names
    // the host alone.
    const QString text = withoutUserInfo(address).toString();
    if (address.hasScheme(u"about")) {
        const QByteArray decoded = QByteArray::fromPercentEncoding(text.toUtf8());
        // Stateless makes a sequence cut off at the end count as an error. "about:caf%C3%A9" is
        // shown decoded, while "about:%FF" stays as it is.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The conversion to QString is what runs the decoder, so hasError() must be asked after
        // it.
        const QString decodedText = decoder(decoded);
        return decoder.hasError() ? text : decodedText;
    }
    return text;
}

QList<URL> enclosingFolders(const URL& fileAddress)
{
    const QString path = QDir::cleanPath(QUrl::fromPercentEncoding(fileAddress.path.toUtf8()));
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    const QStringList home = QDir::cleanPath(QDir::homePath()).split(u'/', Qt::SkipEmptyParts);
    qsizetype start = 0;
    // With the home folder /home/me, the file /home/me/docs/a.md gives /home/me/ and
    // /home/me/docs/. Outside it, /etc/hosts gives / and /etc/. The home folder itself is not
    // shorter than its own path, so it too is listed from the root.
    if (home.size() < components.size() && components.mid(0, home.size()) == home)
        start = home.size();
    QList<URL> folders;
    for (qsizetype count = start; count < components.size(); ++count) {
        const QString folder = u"/"_qs + components.mid(0, count).join(u'/') + (count > 0 ? u"/"_qs : QString());
        if (std::optional<URL> address = urlFromQUrl(QUrl::fromLocalFile(folder)))
            folders.append(*address);
    }
    return folders;
}

QList<URL> enclosingPages(const URL& address)
{
    if (isWebAddress(address)) {
        // The root has nothing above it.
        if (address.path.split(u'/', Qt::SkipEmptyParts).isEmpty())
            return {};
        URL root = address;
        root.path = u"/"_qs;
        root.query.reset();
        root.fragment.reset();
        return {root};
    }
    if (address.hasScheme(u"file"))
        return enclosingFolders(address);
    return {};
}

}  // namespace verrin
