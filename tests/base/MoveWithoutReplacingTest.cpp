#include "base/MoveWithoutReplacing.h"
#include "base/WriteAtomically.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

namespace verrin {
namespace {

using verrin::test::fileContents;

TEST(MoveWithoutReplacing, MovesOntoAFreeNameAndRefusesATakenOne)
{
    test::TempFolder folder;
    const QString dusk = folder.write(u"dusk.md"_qs, "lower");
    const QString other = folder.write(u"Dusk.md"_qs, "upper");

    // A name that differs only in case is another file here: never replaced.
    EXPECT_EQ(moveWithoutReplacing(dusk, other), EEXIST);
    EXPECT_EQ(fileContents(dusk), "lower");
    EXPECT_EQ(fileContents(other), "upper");

    EXPECT_EQ(moveWithoutReplacing(dusk, folder.file(u"Dawn.md"_qs)), 0);
    EXPECT_FALSE(QFile::exists(dusk));
    EXPECT_EQ(fileContents(folder.file(u"Dawn.md"_qs)), "lower");

    EXPECT_EQ(moveWithoutReplacing(folder.file(u"missing.md"_qs), folder.file(u"x.md"_qs)), ENOENT);
}

TEST(MoveWithoutReplacing, AtomicWriteCanKeepAnExistingFile)
{
    test::TempFolder folder;
    const QString taken = folder.write(u"Theme.md"_qs, "first");
    const std::optional<FileWriteError> error = writeAtomically("second", taken, std::nullopt, ExistingFile::keep);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, FileWriteError::Kind::rename);
    EXPECT_EQ(error->systemError, EEXIST);
    EXPECT_EQ(fileContents(taken), "first");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Theme.md"_qs});

    const QString fresh = folder.file(u"Theme 2.md"_qs);
    EXPECT_FALSE(writeAtomically("second", fresh, std::nullopt, ExistingFile::keep));
    EXPECT_EQ(fileContents(fresh), "second");
}

}  // namespace
}  // namespace verrin
