// Qt's file dialog keeps the folders visited in settings of its own: written
// by a real dialog, they land in the program's private configuration folder,
// readable by the user alone, and not beside the user's other configuration.

#include "Verrin/app/application/ToolkitSettings.h"
#include "base/ApplicationDataFolder.h"

#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace verrin {
namespace {

mode_t modeOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 0777;
}

// XDG_CONFIG_HOME set to `folder` for the life of this value.
class ConfigHome {
public:
    explicit ConfigHome(const QString& folder) : m_saved(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
    }
    ~ConfigHome() { qputenv("XDG_CONFIG_HOME", m_saved); }

private:
    QByteArray m_saved;
};

TEST(ToolkitSettings, TheFileDialogsFoldersAreKeptPrivately)
{
    test::TempFolder home;
    const QString configHome = home.file(u"config"_qs);
    ASSERT_TRUE(QDir().mkpath(configHome));
    const ConfigHome environment(configHome);
    const QString visited = home.file(u"visited"_qs);
    ASSERT_TRUE(QDir().mkpath(visited));

    keepToolkitSettingsPrivate();
    {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(visited);
        dialog.show();
        dialog.reject();
    }  // the dialog writes its state as it goes

    const QString written = appConfigFolder() + u"/QtProject.conf"_qs;
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(QFile::encodeName(QFileInfo(visited).fileName())));
    EXPECT_EQ(modeOf(written), 0600u);
    EXPECT_EQ(modeOf(appConfigFolder()), 0700u);
    EXPECT_FALSE(QFileInfo::exists(configHome + u"/QtProject.conf"_qs));
}

}  // namespace
}  // namespace verrin
