/*
 * Exercises writeAtomically against real temporary folders, from plain replacement to failures and
 * a reader running at the same time. The function returns an empty value on success and an error
 * with a kind on failure, so EXPECT_FALSE around a call means that the write went through. Each
 * test builds its own folder, writes, then checks the target's bytes and often the full folder
 * listing, so that a temporary file left behind shows up as an extra entry.
 */
#include "base/WriteAtomically.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace verrin {
namespace {

using verrin::test::fileContents;

// The mask keeps the permission bits and drops the file type, so a private regular file compares
// equal to 0600.
mode_t permissions(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// Hidden names are included so that no leftover can escape the comparison. QDir sorts by name
// unless told otherwise, which is why the expected lists are written in alphabetical order.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(WriteAtomically, ReplacesTheFileWithPrivatePermissions)
{
    test::TempFolder folder;
    const QString target = folder.write(u"drafts.json"_qs, "old");
    ::chmod(QFile::encodeName(target).constData(), 0644);
    folder.write(u"drafts.json.tmp"_qs, "stale bytes of an interrupted write");

    EXPECT_FALSE(writeAtomically("new", target));
    EXPECT_EQ(fileContents(target), "new");
    EXPECT_EQ(permissions(target), 0600u);
    EXPECT_EQ(entries(folder.path()), QStringList{u"drafts.json"_qs});

    // Empty content must still leave a file: zero bytes are a valid result, not a request to
    // remove the target.
    EXPECT_FALSE(writeAtomically({}, target));
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(fileContents(target), QByteArray());
}

TEST(WriteAtomically, CreatesMissingFolders)
{
    test::TempFolder folder;
    const QString target = folder.file(u"a/b/undone.json"_qs);
    EXPECT_FALSE(writeAtomically("[]", target));
    EXPECT_EQ(fileContents(target), "[]");
}

TEST(WriteAtomically, FailureLeavesTheOldFileAndNoTemporary)
{
    test::TempFolder folder;
    const QString target = folder.write(u"state.json"_qs, "old");

    // A folder that is a file cannot hold the target.
    folder.write(u"plain"_qs, "x");
    const auto error = writeAtomically("new", folder.file(u"plain/state.json"_qs));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, FileWriteError::Kind::createFolder);
    EXPECT_FALSE(error->localizedDescription().isEmpty());

    // The target is a folder: the rename fails after the bytes were written.
    QDir(folder.path()).mkdir(u"taken"_qs);
    folder.write(u"taken/inside"_qs, "x");
    const auto renameError = writeAtomically("new", folder.file(u"taken"_qs));
    ASSERT_TRUE(renameError);
    EXPECT_EQ(renameError->kind, FileWriteError::Kind::rename);
    EXPECT_EQ(fileContents(target), "old");
    const QStringList expected{u"plain"_qs, u"state.json"_qs, u"taken"_qs};
    EXPECT_EQ(entries(folder.path()), expected);
}

TEST(WriteAtomically, ReadOnlyFolderKeepsTheOldFile)
{
    if (test::ranUnprivileged())
        return;
    test::TempFolder folder;
    const QString target = folder.write(u"state.json"_qs, "old");
    ::chmod(QFile::encodeName(folder.path()).constData(), 0500);
    // The folder's mode is put back right after the call and before any assertion, because a
    // failing ASSERT returns at once and would leave a folder whose entries cannot be removed.
    const auto error = writeAtomically("new", target);
    ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, FileWriteError::Kind::createTemporary);
    EXPECT_EQ(fileContents(target), "old");
    EXPECT_EQ(entries(folder.path()), QStringList{u"state.json"_qs});
}

TEST(WriteAtomically, TemporaryNameTakenOrTooLong)
{
    test::TempFolder folder;
    // A folder in the way of the usual temporary name, which cannot be removed.
    QDir(folder.path()).mkpath(u"state.json.tmp/inside"_qs);
    const QString target = folder.file(u"state.json"_qs);
    EXPECT_FALSE(writeAtomically("one", target));
    EXPECT_EQ(fileContents(target), "one");

    // A name so long that ".tmp" would pass the file-system's limit.
    const QString longTarget = folder.file(QString(250, u'n'));
    EXPECT_FALSE(writeAtomically("two", longTarget));
    EXPECT_EQ(fileContents(longTarget), "two");
    // The three are the folder in the way, `state.json` and the long name, so neither write left a
    // temporary behind.
    EXPECT_EQ(entries(folder.path()).size(), 3);
}

TEST(WriteAtomically, ConcurrentReaderSeesOnlyWholeFiles)
{
    test::TempFolder folder;
    const QString target = folder.file(u"big.json"_qs);
    // The two contents differ in both length and bytes, so a truncated or mixed read equals
    // neither of them.
    const QByteArray first(256 * 1024, 'a');
    const QByteArray second(512 * 1024, 'b');
    ASSERT_FALSE(writeAtomically(first, target));

    std::atomic<bool> done = false;
    std::atomic<int> partial = 0;
    std::thread reader([&] {
        while (!done) {
            const QByteArray seen = fileContents(target);
            if (seen != first && seen != second)
                ++partial;
        }
    });
    // The file starts as `first` and round 0 writes `second`, so every round really changes the
    // content.
    for (int round = 0; round < 40; ++round)
        EXPECT_FALSE(writeAtomically(round % 2 ? first : second, target));
    done = true;
    reader.join();
    EXPECT_EQ(partial, 0);
}

}  // namespace
}  // namespace verrin
