/*
 * Decides whether an address may go to another application, words the question and carries out the
 * answer. The offer checks the address first, then either opens it at once or waits on the desktop
 * twice, for the application's name and for the user's answer. The address and content type are
 * copies held by the coroutine, but the desktop and settings are references and must outlive both
 * waits.
 */
#include "Verrin/loading/pages/OpenElsewhere.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>

namespace verrin {
namespace {

QString schemeOf(const URL& address)
{
    return address.scheme ? address.scheme->toLower() : QString();
}

QString localPath(const URL& address)
{
    return toQUrl(address).toLocalFile();
}

bool isViewableType(const QMimeType& type)
{
    static const QStringList viewable{QStringLiteral("application/pdf"), QStringLiteral("text/html"),
        QStringLiteral("application/rtf"), QStringLiteral("text/rtf")};
    for (const QString& name : viewable) {
        if (type.inherits(name))
            return true;
    }
    const QString name = type.name();
    return name.startsWith(u"image/"_qs) || name.startsWith(u"audio/"_qs) || name.startsWith(u"video/"_qs);
}

// The file a local address names, with symbolic links resolved; none when
// it does not exist.
std::optional<URL> resolvedFile(const URL& address)
{
    const QString canonical = QFileInfo(localPath(address)).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    return urlFromQUrl(QUrl::fromLocalFile(canonical));
}

QString openElsewhereText(const char* text)
{
    return QCoreApplication::translate("OpenElsewhere", text);
}

}  // namespace

bool canOpenElsewhere(const URL& address)
{
    const QString scheme = schemeOf(address);
    if (scheme != u"file")
        return scheme == u"http" || scheme == u"https";
    // The type is taken from the resolved file, so a link named "a.pdf" is judged by what it leads
    // to.
    const auto file = resolvedFile(address);
    if (!file)
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(localPath(*file));
    return type.isValid() && isViewableType(type);
}

// "application/x-tar" becomes "x-tar", then "tar", then "TAR". A value without "/" is used whole.
QString contentKindLabel(QStringView contentType)
{
    const QList<QStringView> pieces = contentType.split(u'/', Qt::SkipEmptyParts);
    QString word = (pieces.isEmpty() ? contentType : pieces.last()).toString();
    word.remove(u"x-"_qs);
    const QStringList parts = word.split(u'+', Qt::SkipEmptyParts);
    return parts.isEmpty() ? contentType.toString() : parts.first().toUpper();
}

QCoro::Task<bool> offerElsewhere(URL address, QString contentType, AddressSource source, ElsewhereDesktop& desktop,
    Settings& settings, QPointer<QObject> requester)
{
    if (!canOpenElsewhere(address))
        co_return false;
    const bool isFile = schemeOf(address) == u"file";
    // If the file vanished after the check above, the address is used as given.
    const URL target = isFile ? resolvedFile(address).value_or(address) : address;
    const bool mustAsk = isFile && source == AddressSource::remotePage;
    const QJsonValue warn = settings.value(openElsewhereWarnKey);
    // Only a stored boolean false skips the question; a missing value or one of another type still
    // asks.
    if (!mustAsk && warn.isBool() && !warn.toBool()) {
        desktop.open(target);
        co_return true;
    }
    const QString application = (co_await desktop.applicationName(target)).value_or(openElsewhereText("another app"));
    ElsewhereQuestion question{
        openElsewhereText("This isn't a Markdown page"),
        openElsewhereText("Verrin only shows Markdown, and this is %1. Open it in %2?").arg(contentKindLabel(contentType), application),
        openElsewhereText("Open in %1").arg(application),
    };
    const ElsewhereAnswer answer = co_await desktop.ask(std::move(question));
    if (!answer.open)
        co_return false;
    // Stored before the requester is checked, so the choice is kept even when nothing is opened.
    // Cancelling returns earlier and stores nothing.
    if (answer.dontAskAgain)
        settings.setValue(openElsewhereWarnKey, false);
    // The requester may have been destroyed during either wait, which makes this pointer null.
    if (!requester)
        co_return false;
    desktop.open(target);
    co_return true;
}

}  // namespace verrin
