/*
 * Runs the credential code against a real Secret Service started privately for the tests. The
 * fixture empties that shared keyring before each test and skips the test when the service is not
 * running. Tests look at the same items from two sides, through an `AuthManager` and directly
 * through the store, so they can tell what reached the keyring from what a manager merely
 * remembers.
 */
#include "Verrin/editing/AuthManager.h"
#include "Verrin/editing/SecretServiceStore.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "base/Settings.h"
#include "tests/support/PrivateSecretService.h"
#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;

namespace {

// Reports that no address could be opened, so the tests never launch a browser.
class NoBrowser final : public AuthorizationBrowser {
public:
    bool open(const URL&) override { return false; }
};

class Keyring : public ::testing::Test {
protected:
    // The service is shared between tests, so items from an earlier one may still be there.
    // Skipping returns before the store is used.
    void SetUp() override
    {
        if (!PrivateSecretService::shared().isRunning())
            GTEST_SKIP() << "no private Secret Service could start: " << PrivateSecretService::shared().why().toStdString();
        // Each test starts from an empty keyring.
        const std::optional<QMap<QString, QByteArray>> left = store.readAll();
        // A failed read is not an empty keyring, so it stops the test here instead of letting it
        // run on leftovers.
        ASSERT_TRUE(left);
        for (const QString& key : left->keys())
            ASSERT_TRUE(store.remove(key));
    }

    // The access token is all that differs between two of these. The fixed expiry, in May 2033,
    // lets separately made credentials compare equal.
    Credential credential(QString access) const
    {
        Credential made;
        made.accessToken = std::move(access);
        made.refreshToken = u"refresh"_qs;
        made.expiresAt = QDateTime::fromSecsSinceEpoch(2'000'000'000, Qt::UTC);
        made.user = u"ada"_qs;
        made.clientID = u"client"_qs;
        made.tokenEndpoint = *URL::parse(u"https://auth.test/token"_qs);
        return made;
    }

    // Each call makes a new manager over the same store, file path and settings, as a restart of
    // the program would.
    std::unique_ptr<AuthManager> manager()
    {
        return std::make_unique<AuthManager>(store, folder.file(u"credentials.json"_qs), session, settings, browser);
    }

    // `settings` takes its path from `folder`, which therefore has to be declared first.
    SecretServiceStore store;
    TempFolder folder;
    PageSession session{PageSession::Options{}};
    Settings settings{folder.file(u"settings.json"_qs)};
    NoBrowser browser;
};

}  // namespace

TEST_F(Keyring, ItemsRoundTripPerOrigin)
{
    ASSERT_TRUE(store.write(u"https://a.test"_qs, "one"));
    ASSERT_TRUE(store.write(u"https://b.test:8443"_qs, "two"));
    ASSERT_TRUE(store.write(u"https://a.test"_qs, "three"));
    EXPECT_EQ(store.readAll(), (QMap<QString, QByteArray>{{u"https://a.test"_qs, "three"}, {u"https://b.test:8443"_qs, "two"}}));
    ASSERT_TRUE(store.remove(u"https://a.test"_qs));
    // Removing a key that has no item counts as success.
    ASSERT_TRUE(store.remove(u"https://nothing.test"_qs));
    EXPECT_EQ(store.readAll()->keys(), QStringList{u"https://b.test:8443"_qs});
}

TEST_F(Keyring, SignInsOutliveTheManagerAndSignOutsRemoveTheirItem)
{
    {
        const std::unique_ptr<AuthManager> first = manager();
        EXPECT_TRUE(first->keepsCredentials());
        first->storeCredential(credential(u"a"_qs), u"https://a.test"_qs);
        first->storeCredential(credential(u"b"_qs), u"https://b.test"_qs);
        first->signOut(u"https://b.test"_qs);
    }
    // The block above has destroyed the first manager, so these credentials can come from the
    // keyring alone.
    const std::unique_ptr<AuthManager> next = manager();
    EXPECT_EQ(next->credentials(), (Credentials{{u"https://a.test"_qs, credential(u"a"_qs)}}));
    EXPECT_EQ(store.readAll()->keys(), QStringList{u"https://a.test"_qs});
}

TEST_F(Keyring, TheOlderFileIsTakenOverAndDeleted)
{
    const QString file = folder.write(u"credentials.json"_qs,
        "{\"https://a.test\":" + credential(u"from-file"_qs).encoded() + ",\"https://c.test\":"
            + credential(u"c"_qs).encoded() + "}");
    const std::unique_ptr<AuthManager> taken = manager();
    // Both origins arrive from the file. The file and the keyring are checked after this call,
    // since making a manager does not by itself read the keyring.
    EXPECT_EQ(taken->credentials().size(), 2);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(Credential::decode(store.readAll()->value(u"https://a.test"_qs)), credential(u"from-file"_qs));
}

// The manager asks the desktop's keyring when a page first needs a token,
// not when it is made: an item stored in between is the one it sends.
TEST_F(Keyring, TheFirstTokenAskedForComesFromTheKeyring)
{
    const std::unique_ptr<AuthManager> made = manager();
    ASSERT_TRUE(store.write(u"https://a.test"_qs, credential(u"a"_qs).encoded()));
    EXPECT_EQ(made->tokenForOrigin(u"https://a.test"_qs),
        (AuthManager::Session{AuthManager::Session::Kind::token, u"a"_qs}));
    EXPECT_TRUE(made->keepsCredentials());
}
