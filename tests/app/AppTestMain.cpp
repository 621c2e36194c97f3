// The main of the application library's tests: they need the GUI application
// (offscreen) for fonts, colours and the clipboard. Data and settings folders
// lie in a temporary folder of this process, removed at the end.

#include "base/ApplicationDataFolder.h"

#include <QDir>
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No session bus: the file manager cannot answer, whatever runs on the machine.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/verrin-test-bus");
    QGuiApplication application(argc, argv);
    verrin::useTestFolders();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir(verrin::testFolder()).removeRecursively();
    return result;
}
