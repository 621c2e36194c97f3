#include "Verrin/app/application/SchemeHandler.h"

#include "Verrin/app/desktop/DefaultApplications.h"
#include "base/WriteAtomically.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace verrin {

namespace {

const QString desktopID = u"verrin.desktop"_qs;
const QString schemeType = u"x-scheme-handler/verrin"_qs;
constexpr int xdgMimeMilliseconds = 5000;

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
    if (!desktopEntryName(desktopID)) {
        const QString path = QDir(userApplicationsFolder()).filePath(desktopID);
        setup.installed = !writeAtomically(desktopEntry(executable), path);
    }
    if (defaultApplicationID(*URL::parse(u"verrin://open"_qs)))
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
