/*
 * Works out each folder path once, in a function-local static, from the standard locations or the
 * test folder. The first call to either function sets foldersFixed, and useTestFolders() asserts
 * that it is still unset, because a stored path would not follow a later switch.
 */
#include "base/ApplicationDataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <atomic>

namespace verrin {
namespace {

std::atomic<bool> testRun = false;
std::atomic<bool> foldersFixed = false;

QString standardFolder(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location) + u"/Verrin"_qs;
}

}  // namespace

QString testFolder()
{
    if (!testRun)
        return {};
    // The process id keeps test programs that run side by side apart.
    return QDir::tempPath() + u"/Verrin-tests-"_qs + QString::number(QCoreApplication::applicationPid());
}

QString appDataFolder()
{
    static const QString folder = [] {
        foldersFixed = true;
        return testRun ? testFolder() : standardFolder(QStandardPaths::GenericDataLocation);
    }();
    return folder;
}

QString appConfigFolder()
{
    static const QString folder = [] {
        foldersFixed = true;
        return testRun ? testFolder() + u"/Config"_qs : standardFolder(QStandardPaths::GenericConfigLocation);
    }();
    return folder;
}

void useTestFolders()
{
    Q_ASSERT(!foldersFixed);
    testRun = true;
}

}  // namespace verrin
