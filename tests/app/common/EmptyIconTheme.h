#pragma once

// A desktop without any icon theme: the theme is an empty one in a temporary
// folder and nothing else is searched for icons. The former theme and paths
// come back when the fixture ends.

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace verrin::test {

struct EmptyIconTheme {
    QTemporaryDir folder;
    const QString themeName = QIcon::themeName();
    const QString fallbackThemeName = QIcon::fallbackThemeName();
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QStringList fallbackSearchPaths = QIcon::fallbackSearchPaths();

    EmptyIconTheme()
    {
        const QString name = QStringLiteral("verrin-empty");
        EXPECT_TRUE(QDir(folder.path()).mkdir(name));
        QFile index(folder.filePath(name + QStringLiteral("/index.theme")));
        EXPECT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Empty\nDirectories=\n");
        index.close();
        QIcon::setThemeSearchPaths({folder.path()});
        QIcon::setFallbackSearchPaths({});
        QIcon::setFallbackThemeName(name);
        QIcon::setThemeName(name);
    }
    ~EmptyIconTheme()
    {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setFallbackSearchPaths(fallbackSearchPaths);
        QIcon::setFallbackThemeName(fallbackThemeName);
        QIcon::setThemeName(themeName);
    }
};

}  // namespace verrin::test
