#include "tests/support/Unprivileged.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace verrin::test {
namespace {


// The build folder may lie where the unprivileged user cannot reach (a home
// folder of root's), so the child runs a copy of this program in a folder of
// its own that every user may read.
QString copyOfThisProgram(const QTemporaryDir& folder)
{
    const QString copy = folder.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (!QFile::copy(QCoreApplication::applicationFilePath(), copy))
        return {};
    const auto readAndRun = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(folder.path(), readAndRun);
    QFile::setPermissions(copy, readAndRun);
    return copy;
}

}  // namespace

bool ranUnprivileged()
{
    if (::geteuid() != 0)
        return false;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        ADD_FAILURE() << "no user \"nobody\" to run " << name.toStdString() << " without privileges";
        return true;
    }
    QTemporaryDir folder;
    const QString program = copyOfThisProgram(folder);
    if (program.isEmpty()) {
        ADD_FAILURE() << "could not copy the test program to " << folder.path().toStdString();
        return true;
    }

    QProcess child;
    child.setWorkingDirectory(folder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
        {u"--reuid=%1"_qs.arg(nobody->pw_uid), u"--regid=%1"_qs.arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
            QStringLiteral("--"), program, u"--gtest_filter=%1"_qs.arg(name)});
    const bool finished = child.waitForFinished(childTestTimeLimitMs);
    const QString output = QString::fromUtf8(child.readAll());
    // A child that skipped or found no such test passes nothing: that is a failure too.
    const bool passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && output.contains(QStringLiteral("[  PASSED  ] 1 test."));
    EXPECT_TRUE(passed) << name.toStdString() << " as \"nobody\":\n" << output.toStdString();
    return true;
}

}  // namespace verrin::test
