/*
 * Checks that an access token is made on first use, written to a file named token in the given
 * folder and read back on the next call. The helpers go to that file directly, so what is on disk
 * can be compared with what the call returns.
 */
#include "streaming/AccessToken.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

void store(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray stored(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as no bytes, which never match a 24-character token.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(AccessToken, MadeOnceKeptPrivateAndReused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Pantile/token"_qs);
    // The subfolder does not exist yet, so the call has to make it too.
    const std::optional<QString> token = loadOrMakeAccessToken(folder.filePath(u"Pantile"_qs));
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 24);
    EXPECT_EQ(stored(path), token->toUtf8());
    // The owner alone may read it (Qt adds the same bits for "this user").
    const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    EXPECT_EQ(QFile::permissions(path) & ~userBits, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(loadOrMakeAccessToken(folder.filePath(u"Pantile"_qs)), token);
}

TEST(AccessToken, StoredTokensTooShortOrNotURLSafeAreReplaced)
{
    // The shortest token kept has 20 characters, counted after trimming: a to t passes, a to s is
    // replaced.
    const struct {
        QByteArray stored;
        std::optional<QString> kept;
    } cases[] = {
        {"  abcdefghijklmnopqrst\r\n", u"abcdefghijklmnopqrst"_qs},
        {"abcdefghijklmnopqrs", std::nullopt},
        {"abcdefghijklmnopqrstuvwx", u"abcdefghijklmnopqrstuvwx"_qs},
        {"abcdefghij&lmnopqrstuvwx", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        store(folder.filePath(u"token"_qs), c.stored);
        const std::optional<QString> token = loadOrMakeAccessToken(folder.path());
        ASSERT_TRUE(token) << c.stored.constData();
        if (c.kept) {
            EXPECT_EQ(*token, *c.kept);
        } else {
            EXPECT_EQ(token->size(), 24) << c.stored.constData();
            EXPECT_EQ(stored(folder.filePath(u"token"_qs)), token->toUtf8());
        }
    }
}
