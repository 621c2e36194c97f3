// verrin-share run as the desktop runs it: it hands the first web address
// of its items to a program listening in its runtime folder, starts the
// program beside it when none listens, and ends quietly with nothing to
// hand over.

#include "Verrin/instance/SingleInstance.h"

#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// Runs `program` with `arguments` (and `input` on its standard input) in a
// runtime folder of its own, returning its exit code.
int runShare(const QString& program, const QStringList& arguments, const QString& runtimeFolder,
    const QByteArray& input = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_RUNTIME_DIR"_qs, runtimeFolder);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(test::waitUntil([&] { return process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(process.readAllStandardError(), QByteArray());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

const QString shareProgram = QStringLiteral(VERRIN_SHARE_PROGRAM);

class ShareProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(listening.listen());
    }

    // The hand-overs that arrived, after waiting for `count` of them.
    QList<QStringList> arrivals(int count)
    {
        EXPECT_TRUE(test::waitUntil([&] { return spy.count() >= count; }));
        QList<QStringList> lists;
        for (const QList<QVariant>& arguments : spy)
            lists.append(arguments.first().toStringList());
        return lists;
    }

    test::TempFolder runtime;
    SingleInstance listening{runtime.file(u"verrin.socket"_qs)};
    QSignalSpy spy{&listening, &SingleInstance::addressesArrived};
};

TEST_F(ShareProgramTest, TheFirstWebAddressGoesToTheRunningProgram)
{
    EXPECT_EQ(runShare(shareProgram,
                  {u"file:///etc/hosts"_qs, u"mailto:reader@a.test"_qs, u"HTTPS://a.test/Page.md"_qs,
                      u"https://a.test/later.md"_qs},
                  runtime.path()),
        0);
    EXPECT_EQ(arrivals(1), (QList<QStringList>{{u"HTTPS://a.test/Page.md"_qs}}));
}

TEST_F(ShareProgramTest, AUriListOnStandardInputFollowsTheCommandLine)
{
    EXPECT_EQ(runShare(shareProgram, {u"--uri-list"_qs, u"mailto:reader@a.test"_qs}, runtime.path(),
                  "# dropped\r\nfile:///tmp/x\r\nhttp://b.test/dropped.md\r\n"),
        0);
    EXPECT_EQ(arrivals(1), (QList<QStringList>{{u"http://b.test/dropped.md"_qs}}));
}

TEST_F(ShareProgramTest, NothingToHandOverEndsQuietly)
{
    EXPECT_EQ(runShare(shareProgram, {u"file:///etc/hosts"_qs, u"mailto:reader@a.test"_qs}, runtime.path()), 0);
    EXPECT_EQ(runShare(shareProgram, {}, runtime.path()), 0);
    // A later share arrives alone: the runs before it handed nothing over.
    EXPECT_EQ(runShare(shareProgram, {u"https://a.test/page.md"_qs}, runtime.path()), 0);
    EXPECT_EQ(arrivals(1), (QList<QStringList>{{u"https://a.test/page.md"_qs}}));
}

TEST(ShareProgram, WithoutARunningProgramItStartsTheOneBesideIt)
{
    test::TempFolder installed;
    test::TempFolder runtime;
    const QString copy = installed.file(u"verrin-share"_qs);
    QFile program(shareProgram);
    ASSERT_TRUE(program.copy(copy)) << program.errorString().toStdString();
    const QString started = installed.file(u"started"_qs);
    const QString fake = installed.write(u"verrin"_qs,
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + started.toUtf8() + ".part'\n/bin/mv '"
            + started.toUtf8() + ".part' '" + started.toUtf8() + "'\n");
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(runShare(copy, {u"mailto:reader@a.test"_qs, u"https://a.test/page.md"_qs}, runtime.path()), 0);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(started); }));
    QFile file(started);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("https://a.test/page.md") + '\0');
}

}  // namespace
}  // namespace verrin
