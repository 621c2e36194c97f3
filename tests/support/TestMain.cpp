// The main of every test program: a Qt application object for code that needs
// one, then GoogleTest. Built three times: with VERRIN_TEST_GUI the application
// is a QGuiApplication, which fonts and text layout need; with
// VERRIN_TEST_WIDGETS a QApplication, for widget tests. The program's data and
// settings folders lie in a temporary folder of this process, removed at the end,
// and so does the user's data folder of the desktop (XDG_DATA_HOME): a test
// build never writes its desktop entry among the user's applications.
// Fonts come from the tests' own fontconfig file (fonts.conf beside this one),
// so text is laid out alike on every machine.

#include "base/ApplicationDataFolder.h"

#if defined(VERRIN_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(VERRIN_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <QDir>

#include <gtest/gtest.h>
#include <openssl/crypto.h>

int main(int argc, char** argv)
{
    // Qt's network threads are detached and run OpenSSL's per-thread clean-up
    // as they exit, which can be after the last test. OpenSSL's own clean-up at
    // process exit would then free that thread's state under it (a double free
    // or a leak, depending on timing); without it, each thread frees its own.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);

    // Before anything reads fontconfig's configuration; child processes that
    // tests start inherit it.
    qputenv("FONTCONFIG_FILE", VERRIN_TEST_FONTCONFIG);

#if defined(VERRIN_TEST_GUI) || defined(VERRIN_TEST_WIDGETS)
    // Tests never need a display, also when run by hand outside scripts/test.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication application(argc, argv);
    verrin::useTestFolders();
    qputenv("XDG_DATA_HOME", QDir(verrin::testFolder()).filePath(QStringLiteral("Desktop")).toUtf8());
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir(verrin::testFolder()).removeRecursively();
    return result;
}
