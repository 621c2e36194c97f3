// verrin-math run as a process, as a user runs it: on a machine without a
// display and with no Qt platform named, asking for help or a picture.

#include "tests/support/TempFolder.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(VERRIN_MATH_TOOL), arguments);
    EXPECT_TRUE(tool.waitForFinished(-1));
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAllStandardOutput(),
            tool.readAllStandardError()};
}

}  // namespace

TEST(MathTool, SaysHowItIsUsedAndDrawsWithoutADisplay)
{
    const ToolRun help = runTool({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("usage: verrin-math")) << help.out.constData();

    verrin::test::TempFolder folder;
    const QString out = folder.file(QStringLiteral("formula.png"));
    const ToolRun drawn = runTool({QStringLiteral("x^2"), QStringLiteral("--png"), out});
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err.constData();
    const QImage image(out);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 32);
}
