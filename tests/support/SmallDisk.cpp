#include "tests/support/SmallDisk.h"
#include "tests/support/Unprivileged.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace verrin::test {
namespace {

constexpr char folderVariable[] = "VERRIN_TEST_SMALL_DISK";

// unshare's arguments for a private mount namespace; a user other than root
// needs a user namespace to mount in.
QStringList namespaceArguments()
{
    QStringList arguments{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private")};
    if (::geteuid() != 0)
        arguments.prepend(QStringLiteral("--map-root-user"));
    return arguments;
}

// Starts `program` in the namespace, once the disk is mounted at `folder`;
// the shell ends with 77 when it cannot mount it.
void startInNamespace(QProcess& process, const QString& folder, qint64 bytes, const QStringList& program)
{
    const QString mount = u"mount -t tmpfs -o size=%1 tmpfs \"$1\" || exit 77; shift; exec \"$@\""_qs.arg(bytes);
    QStringList arguments = namespaceArguments();
    arguments << QStringLiteral("sh") << QStringLiteral("-c") << mount << QStringLiteral("sh") << folder << program;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("unshare"), arguments);
}

}  // namespace

std::optional<QString> smallDiskFolder()
{
    const QByteArray folder = qgetenv(folderVariable);
    return folder.isEmpty() ? std::nullopt : std::optional(QString::fromLocal8Bit(folder));
}

bool ranOnSmallDisk(qint64 bytes)
{
    QTemporaryDir folder;
    // Whether this system lets a disk be mounted at all.
    QProcess probe;
    startInNamespace(probe, folder.path(), bytes, {QStringLiteral("true")});
    if (!probe.waitForFinished(childTestTimeLimitMs) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return false;

    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(folderVariable), folder.path());
    child.setProcessEnvironment(environment);
    startInNamespace(child, folder.path(), bytes,
        {QCoreApplication::applicationFilePath(), u"--gtest_filter=%1"_qs.arg(name)});
    const bool finished = child.waitForFinished(childTestTimeLimitMs);
    const QString output = QString::fromUtf8(child.readAll());
    const bool passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && output.contains(QStringLiteral("[  PASSED  ] 1 test."));
    EXPECT_TRUE(passed) << name.toStdString() << " on a disk of " << bytes << " bytes:\n" << output.toStdString();
    return true;
}

}  // namespace verrin::test
