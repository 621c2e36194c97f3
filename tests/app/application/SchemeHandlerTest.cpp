#include "Verrin/app/application/SchemeHandler.h"
#include "Verrin/app/desktop/DefaultApplications.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// A desktop of its own with no application for "verrin:" yet.
class SchemeHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(u"xdg-mime"_qs).isEmpty())
            GTEST_SKIP() << "xdg-utils is not installed";
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
                 "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"}) {
            m_saved.append({name, qgetenv(name)});
        }
        qputenv("HOME", m_tree.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_tree.file(u"config"_qs).toUtf8());
        qputenv("XDG_DATA_HOME", m_tree.file(u"data"_qs).toUtf8());
        qputenv("XDG_DATA_DIRS", m_tree.file(u"shared"_qs).toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_tree.file(u"none"_qs).toUtf8());
        for (const char* folder : {"config", "data/applications", "shared"})
            QDir(m_tree.path()).mkpath(QString::fromLatin1(folder));
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    test::TempFolder m_tree;
    QList<std::pair<const char*, QByteArray>> m_saved;
};

TEST_F(SchemeHandlerTest, TheProgramInstallsItsDesktopFileOnceAndTheSchemeReachesIt)
{
    const QString executable = u"/opt/Verrin \"test\"/verrin"_qs;
    const SchemeHandlerSetup first = ensureSchemeHandler(executable);
    EXPECT_TRUE(first.installed);
    QFile entry(m_tree.file(u"data/applications/verrin.desktop"_qs));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains("\nExec=\"/opt/Verrin \\\"test\\\"/verrin\" %U\n")) << text.constData();
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/verrin;"));
    // Registered, or found by its MimeType where the desktop looks that far.
    EXPECT_EQ(defaultApplicationID(*URL::parse(u"verrin://oauth/callback"_qs), ToolWait::patient), u"verrin.desktop"_qs);

    const SchemeHandlerSetup again = ensureSchemeHandler(executable);
    EXPECT_FALSE(again.installed);
    EXPECT_FALSE(again.registered);
}

TEST_F(SchemeHandlerTest, AnotherHandlerOfTheSchemeIsLeftInPlace)
{
    m_tree.write(u"config/mimeapps.list"_qs, "[Default Applications]\nx-scheme-handler/verrin=other.desktop\n");
    m_tree.write(u"data/applications/other.desktop"_qs,
        "[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\nMimeType=x-scheme-handler/verrin;\n");
    const SchemeHandlerSetup setup = ensureSchemeHandler(u"/usr/bin/verrin"_qs);
    EXPECT_TRUE(setup.installed);
    EXPECT_FALSE(setup.registered);
    EXPECT_EQ(defaultApplicationID(*URL::parse(u"verrin://open"_qs), ToolWait::patient), u"other.desktop"_qs);
}

TEST_F(SchemeHandlerTest, TheProgramsOwnEntryFollowsTheRunningBinaryAndTheUsersIsLeftAlone)
{
    // The running binary is a real file; the earlier build's is gone.
    const QString running = m_tree.write(u"verrin"_qs, "binary");
    const QString gone = m_tree.file(u"scratch/verrin"_qs);
    const QString entryPath = m_tree.file(u"data/applications/verrin.desktop"_qs);
    const auto entry = [&] {
        QFile file(entryPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    struct Case {
        const char* name;
        QByteArray before;
        bool updated;
    };
    QByteArray usersOwn = desktopEntry(gone);
    usersOwn.replace("Exec=", "Exec=env VERRIN_PROFILE=work ");
    QByteArray edited = desktopEntry(gone);
    edited.append("\nNoDisplay=true\n");
    const std::vector<Case> cases = {
        {"its own entry for a removed build", desktopEntry(gone), true},
        {"its own entry for this binary", desktopEntry(running), false},
        {"the user's own entry", usersOwn, false},
        {"its own entry changed by hand", edited, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_FALSE(m_tree.write(u"data/applications/verrin.desktop"_qs, test.before).isEmpty());
        const SchemeHandlerSetup setup = ensureSchemeHandler(running);
        EXPECT_FALSE(setup.installed);
        EXPECT_EQ(setup.updated, test.updated);
        EXPECT_EQ(entry(), test.updated ? desktopEntry(running) : test.before);
    }
}

}  // namespace
}  // namespace verrin
