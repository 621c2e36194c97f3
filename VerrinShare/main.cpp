// verrin-share: hands the first web address that another application
// shares with it to the running program, or starts the program with it, as
// a later start of the program would, and ends. It shows and stores nothing.
//
//     verrin-share [--uri-list] [ADDRESS | FILE]...
//
// With --uri-list, a text/uri-list read from standard input follows the
// items of the command line.

#include "Verrin/instance/SingleInstance.h"
#include "VerrinShare/SharedItems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace {

const QString uriListOption = QStringLiteral("--uri-list");

// The list on standard input; none when it is larger than a list of links.
QByteArray standardInputList()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    const QByteArray list = input.read(verrin::share::maxListBytes + 1);
    return list.size() > verrin::share::maxListBytes ? QByteArray() : list;
}

// The program installed beside this one, else the one on the PATH.
QString browserProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + u"/verrin"_qs;
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(u"verrin"_qs);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList items = QCoreApplication::arguments().mid(1);
    const bool readsStandardInput = items.removeAll(uriListOption) > 0;
    const std::optional<QString> address = verrin::share::firstWebAddress(
        items, QDir::currentPath(), readsStandardInput ? standardInputList : std::function<QByteArray()>());
    if (!address)
        return 0;
    if (verrin::SingleInstance(verrin::SingleInstance::standardSocketPath()).handOver({*address}))
        return 0;
    const QString program = browserProgram();
    if (!program.isEmpty() && QProcess::startDetached(program, {*address}))
        return 0;
    std::fputs("verrin-share: Verrin could not be started\n", stderr);
    return 1;
}
