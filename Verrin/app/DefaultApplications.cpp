/*
 * Asks the desktop's command-line tools which application handles an address, finds its display
 * name and hands addresses over. The other queries about an address build on defaultApplicationID,
 * which may run up to two processes and blocks its caller meanwhile. A missing tool, a failed run
 * and an unusable answer all come back as nullopt. Only the default browser's name is kept between
 * calls.
 */
#include "Verrin/app/DefaultApplications.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace verrin {
namespace {

// xdg-settings and xdg-mime are shell scripts that answer at once; one that
// hangs (a broken desktop configuration) must not hold the program up.
constexpr int toolTimeoutMilliseconds = 2000;
// A .desktop file is a few kilobytes; a larger one is not read.
constexpr qint64 maxDesktopFileSize = 256 * 1024;

std::optional<QString> toolAnswer(const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(path, arguments, QIODevice::ReadOnly);
    // False also when the process could not start. After the kill, the second wait lets the
    // process end before the QProcess is destroyed.
    if (!process.waitForFinished(toolTimeoutMilliseconds)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QString answer = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // Only a bare file name passes. The slash check matters because desktopEntryName joins the
    // name to a folder, and the suffix because defaultApplicationName cuts it off.
    if (answer.isEmpty() || !answer.endsWith(u".desktop"_qs) || answer.contains(u'/'))
        return std::nullopt;
    return answer;
}

std::optional<QString> defaultForType(const QString& mimeType)
{
    return toolAnswer(u"xdg-mime"_qs, {u"query"_qs, u"default"_qs, mimeType});
}

QStringList applicationFolders()
{
    // The user's folder comes first, so a file there takes precedence over a system one of the
    // same name.
    QStringList folders{userApplicationsFolder()};
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = u"/usr/local/share:/usr/share"_qs;
    for (const QString& folder : dataDirs.split(u':', Qt::SkipEmptyParts))
        folders.append(folder + u"/applications"_qs);
    return folders;
}

std::optional<QString> nameInDesktopFile(const QString& path)
{
    QFile file(path);
    // A missing file has size 0 and is turned away by the failed open.
    if (file.size() > maxDesktopFileSize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Every group header sets the flag anew, so a Name in a later group, such as one for an
        // action, is not taken.
        if (line.startsWith(u'['))
            inEntry = line == u"[Desktop Entry]";
        else if (inEntry && line.startsWith(u"Name"_qs)) {
            // "Name=Files" leaves "=Files" and gives "Files", while the translated
            // "Name[de]=Dateien" leaves "[de]=Dateien" and is passed over for want of a leading
            // equals sign.
            const QString rest = line.mid(4).trimmed();
            if (rest.startsWith(u'=') && !rest.mid(1).trimmed().isEmpty())
                return rest.mid(1).trimmed();
        }
    }
    return std::nullopt;
}

}  // namespace

QString userApplicationsFolder()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + u"/.local/share"_qs;
    return home + u"/applications"_qs;
}

std::optional<QString> defaultApplicationID(const URL& address)
{
    if (!address.scheme)
        return std::nullopt;
    const QString scheme = address.scheme->toLower();
    if (scheme == u"file") {
        const QString path = toQUrl(address).toLocalFile();
        return defaultForType(QMimeDatabase().mimeTypeForFile(path).name());
    }
    // The scheme becomes part of an argument to xdg-mime, so only a well-formed one goes on.
    if (!isSchemeSyntax(scheme))
        return std::nullopt;
    if (scheme == u"http" || scheme == u"https") {
        // Without an answer here, a web address is looked up like any other scheme, for example as
        // "x-scheme-handler/https".
        if (auto browser = toolAnswer(u"xdg-settings"_qs, {u"get"_qs, u"default-web-browser"_qs}))
            return browser;
    }
    return defaultForType(u"x-scheme-handler/"_qs + scheme);
}

std::optional<QString> desktopEntryName(const QString& desktopID)
{
    if (desktopID.contains(u'/'))
        return std::nullopt;
    for (const QString& folder : applicationFolders()) {
        const QString path = folder + u'/' + desktopID;
        // The first folder that has the file decides, even if no name can be read from it; later
        // folders are not tried.
        if (QFile::exists(path))
            return nameInDesktopFile(path);
    }
    return std::nullopt;
}

std::optional<QString> defaultApplicationName(const URL& address)
{
    const auto id = defaultApplicationID(address);
    if (!id)
        return std::nullopt;
    if (auto name = desktopEntryName(*id))
        return name;
    // The suffix is certain to be there, as toolAnswer rejects other names: "editor.desktop"
    // becomes "editor".
    return id->chopped(8);  // without ".desktop"
}

std::optional<QString> defaultBrowserName()
{
    // The first call runs the tools and may wait for them. Its result is kept even when it is
    // none, so a changed default browser is noticed only by the next run of the program.
    static const std::optional<QString> name = defaultApplicationName(*URL::parse(u"https://example.com/"));
    return name;
}

bool hasAppToOpen(const URL& address)
{
    return defaultApplicationID(address).has_value();
}

bool openElsewhere(const URL& address)
{
    if (!hasAppToOpen(address))
        return false;
    return QDesktopServices::openUrl(toQUrl(address));
}

}  // namespace verrin
