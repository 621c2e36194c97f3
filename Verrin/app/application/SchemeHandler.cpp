#include "Verrin/app/application/SchemeHandler.h"

#include "Verrin/app/desktop/DefaultApplications.h"
#include "base/WriteAtomically.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace verrin {

namespace {

const QString desktopID = u"verrin.desktop"_qs;
const QString schemeType = u"x-scheme-handler/verrin"_qs;
// xdg-mime is a shell script that starts a dozen processes, which on a busy
// machine takes seconds; it runs off the GUI thread, so it may take its time.
constexpr int xdgMimeMilliseconds = 30000;
// The entry the program writes is well under a kilobyte: a larger file in
// its place is someone else's, and is not read whole.
constexpr qint64 maxOwnEntryBytes = 64 * 1024;

// An Exec= argument: quoted, with the characters the desktop entry
// specification reserves escaped.
QString quotedArgument(const QString& argument)
{
    QString quoted = u"\""_qs;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// The program an Exec= line of ours starts: its first argument, unquoted
// as quotedArgument() quotes it.
QString execProgram(const QByteArray& entry)
{
    for (const QString& line : QString::fromUtf8(entry).split(u'\n')) {
        if (!line.startsWith(u"Exec=\""))
            continue;
        QString program;
        for (qsizetype at = 6; at < line.size(); ++at) {
            if (line[at] == u'"')
                return program;
            if (line[at] == u'\\' && at + 1 < line.size())
                ++at;
            program += line[at];
        }
    }
    return {};
}

bool isSameFile(const QString& one, const QString& other)
{
    const QString canonical = QFileInfo(one).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(other).canonicalFilePath();
}

// Whether `path` holds the entry this program wrote for another binary
// than `executable`: exactly what desktopEntry() gives for the program its
// Exec line names. Any change by hand makes the file the user's own.
bool isOwnEntryForAnother(const QString& path, const QString& executable)
{
    QFile file(path);
    if (file.size() > maxOwnEntryBytes || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray entry = file.readAll();
    const QString program = execProgram(entry);
    return !program.isEmpty() && !isSameFile(program, executable) && entry == desktopEntry(program);
}

}  // namespace

QByteArray desktopEntry(const QString& executable)
{
    QFile resource(u":/desktop/verrin.desktop"_qs);
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(resource.readAll()).split(u'\n');
    for (QString& line : lines) {
        if (line.startsWith(u"Exec="))
            line = u"Exec="_qs + quotedArgument(executable) + u" %U"_qs;
    }
    return lines.join(u'\n').toUtf8();
}

SchemeHandlerSetup ensureSchemeHandler(const QString& executable)
{
    SchemeHandlerSetup setup;
    const QString path = QDir(userApplicationsFolder()).filePath(desktopID);
    if (!desktopEntryName(desktopID))
        setup.installed = !writeAtomically(desktopEntry(executable), path);
    else if (isOwnEntryForAnother(path, executable))
        // The binary it starts has moved or gone: sign-in callbacks would start nothing.
        setup.updated = !writeAtomically(desktopEntry(executable), path);
    if (defaultApplicationID(*URL::parse(u"verrin://open"_qs), ToolWait::patient))
        return setup;
    const QString xdgMime = QStandardPaths::findExecutable(u"xdg-mime"_qs);
    if (xdgMime.isEmpty())
        return setup;
    QProcess process;
    process.start(xdgMime, {u"default"_qs, desktopID, schemeType}, QIODevice::ReadOnly);
    setup.registered = process.waitForFinished(xdgMimeMilliseconds) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return setup;
}

}  // namespace verrin
