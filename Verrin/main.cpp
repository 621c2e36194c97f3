// The program: one per user. A start while the program runs hands its
// addresses to it and ends; otherwise the browser windows open.

#include "Verrin/app/BrowserApplication.h"
#include "Verrin/app/IncomingAddresses.h"
#include "Verrin/app/LaunchTrace.h"
#include "Verrin/app/SessionFile.h"
#include "Verrin/app/SingleInstance.h"

#include <QApplication>
#include <QDir>

namespace {

// The addresses and files named on the command line, as address texts.
QStringList argumentAddresses(const QStringList& arguments)
{
    QStringList addresses;
    for (const QString& argument : arguments.mid(1))
        if (!argument.startsWith(u'-'))
            addresses.append(verrin::addressTextForArgument(argument, QDir::currentPath()));
    return addresses;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"Verrin"_qs);
    QApplication::setApplicationDisplayName(u"Verrin"_qs);
    QApplication::setDesktopFileName(u"verrin"_qs);

    const QStringList addresses = argumentAddresses(QApplication::arguments());
    verrin::SingleInstance instance(verrin::SingleInstance::standardSocketPath());
    if (instance.handOver(addresses))
        return 0;
    // Without the socket this program runs on its own; later starts open
    // windows of their own.
    instance.listen();

    std::optional<verrin::SessionFile> session;
    if (verrin::restoresWindows())
        session.emplace();
    verrin::BrowserServices services = verrin::BrowserServices::standard();
    services.launch = &verrin::processLaunchTrace();
    verrin::BrowserApplication browser(std::move(session), instance, services);
    browser.start(addresses);
    return QApplication::exec();
}
