#include "base/ReadRegularFile.h"
#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace verrin {
namespace {

// A plain file within the bound is read; a larger one, or anything that is
// no plain file, gives none at once (a FIFO without a writer would block).
TEST(ReadRegularFile, ReadsOnlyAPlainFileWithinTheBound)
{
    test::TempFolder folder;
    const QString plain = folder.write(u"plain.txt"_qs, "twelve bytes");
    ASSERT_TRUE(QFile::link(plain, folder.file(u"link.txt"_qs)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file(u"fifo"_qs)).constData(), 0600), 0);
    const struct {
        const char* name;
        qint64 bound;
        std::optional<QByteArray> read;
    } cases[] = {
        {"plain.txt", 12, QByteArray("twelve bytes")},
        {"plain.txt", 11, std::nullopt},
        {"link.txt", 12, QByteArray("twelve bytes")},
        {"fifo", 12, std::nullopt},
        {".", 12, std::nullopt},
        {"missing.txt", 12, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(readRegularFile(folder.file(QString::fromUtf8(test.name)), test.bound), test.read)
            << test.name << " within " << test.bound;
}

}  // namespace
}  // namespace verrin
