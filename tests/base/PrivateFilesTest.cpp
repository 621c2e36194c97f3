#include "base/PrivateFiles.h"
#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace verrin {
namespace {

mode_t permissions(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

void setPermissions(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

TEST(PrivateFolders, NewFoldersAreMadePrivateAndAnOwnOpenFolderIsNarrowed)
{
    test::TempFolder folder;
    const QString nested = folder.file(u"data/Verrin"_qs);
    ASSERT_TRUE(makePrivateFolder(nested));
    EXPECT_EQ(permissions(folder.file(u"data"_qs)), 0700u);
    EXPECT_EQ(permissions(nested), 0700u);

    setPermissions(nested, 0755);
    ASSERT_TRUE(makePrivateFolder(nested));
    EXPECT_EQ(permissions(nested), 0700u);
}

// A history file kept straight in /tmp must not lock every other user out
// of /tmp.
TEST(PrivateFolders, AFolderUsersShareKeepsItsMode)
{
    test::TempFolder folder;
    const QString shared = folder.file(u"shared"_qs);
    ASSERT_TRUE(makePrivateFolder(shared));
    setPermissions(shared, 01777);
    EXPECT_TRUE(makePrivateFolder(shared));
    EXPECT_EQ(permissions(shared), 01777u);
}

TEST(PrivateFolders, AFileInThePlaceOfTheFolderIsRefused)
{
    test::TempFolder folder;
    EXPECT_FALSE(makePrivateFolder(folder.write(u"file"_qs, "x")));
}

}  // namespace
}  // namespace verrin
