#include "Verrin/editing/Credential.h"
#include "Verrin/editing/OAuthEncoding.h"
#include "Verrin/editing/SecretServiceStore.h"
#include "tests/editing/AuthRig.h"
#include "tests/support/PrivateSecretService.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;

namespace {

// Sets the optional members too, so that a round trip covers them all. The plus sign and slash in
// the token must come back unchanged.
Credential fullCredential()
{
    Credential credential;
    credential.accessToken = u"a+b/c"_qs;
    credential.refreshToken = u"r"_qs;
    // 10 seconds and 500 milliseconds after the start of 2001 in UTC, which is stored as 10.5. The
    // half second shows that fractions are kept.
    credential.expiresAt = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10, 500), Qt::UTC);
    credential.user = u"ada"_qs;
    credential.clientID = u"client"_qs;
    credential.tokenEndpoint = *URL::parse(u"https://auth.test/token"_qs);
    return credential;
}

}  // namespace

TEST(Credential, StoredFormRoundTripsWithDatesFromTheReferenceDate)
{
    const Credential credential = fullCredential();
    const QJsonObject object = QJsonDocument::fromJson(credential.encoded()).object();
    EXPECT_EQ(object.value(u"expiresAt"_qs).toDouble(), 10.5);
    EXPECT_EQ(object.value(u"tokenEndpoint"_qs).toString(), u"https://auth.test/token"_qs);
    EXPECT_EQ(Credential::decode(credential.encoded()), credential);

    // Members without a value are left out of the stored form, not written as null, so just the
    // three required ones remain.
    Credential bare = credential;
    bare.refreshToken.reset();
    bare.expiresAt.reset();
    bare.user.reset();
    const QJsonObject bareObject = QJsonDocument::fromJson(bare.encoded()).object();
    EXPECT_EQ(bareObject.keys(), (QStringList{u"accessToken"_qs, u"clientID"_qs, u"tokenEndpoint"_qs}));
    EXPECT_EQ(Credential::decode(bare.encoded()), bare);
}

TEST(Credential, DecodingNeedsTheRequiredMembersWithTheirTypes)
{
    // Unknown members are ignored, but an optional member of the wrong type refuses the whole
    // credential, as does a relative token endpoint. An expiry far beyond any real date still
    // decodes; the case does not say which date comes out.
    const struct {
        const char* json;
        bool decodes;
    } cases[] = {
        {R"({"accessToken":"a","clientID":"c","tokenEndpoint":"https://x.test/t","other":1})", true},
        {R"({"clientID":"c","tokenEndpoint":"https://x.test/t"})", false},
        {R"({"accessToken":"a","tokenEndpoint":"https://x.test/t"})", false},
        {R"({"accessToken":"a","clientID":"c"})", false},
        {R"({"accessToken":"a","clientID":"c","tokenEndpoint":"/relative"})", false},
        {R"({"accessToken":"a","clientID":"c","tokenEndpoint":"https://x.test/t","expiresAt":"soon"})", false},
        {R"({"accessToken":"a","clientID":"c","tokenEndpoint":"https://x.test/t","refreshToken":7})", false},
        {R"({"accessToken":"a","clientID":"c","tokenEndpoint":"https://x.test/t","expiresAt":1e300})", true},
        {R"(["not an object"])", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Credential::decode(test.json).has_value(), test.decodes) << test.json;
}

TEST(Credential, AnOlderFileGivesAllItsCredentialsOrNone)
{
    const QByteArray good = R"({"https://a.test":{"accessToken":"a","clientID":"c","tokenEndpoint":"https://a.test/t"},)"
                            R"("http://127.0.0.1:8080":{"accessToken":"b","clientID":"c","tokenEndpoint":"http://127.0.0.1:8080/t"}})";
    // The map sorts its keys, and the colon in "http:" comes before the "s" of "https:", so the
    // order differs from the file's.
    EXPECT_EQ(decodeCredentialFile(good).keys(), (QStringList{u"http://127.0.0.1:8080"_qs, u"https://a.test"_qs}));
    // The second entry lacks its client ID, and that costs the intact first one too.
    const QByteArray oneBroken = R"({"https://a.test":{"accessToken":"a","clientID":"c","tokenEndpoint":"https://a.test/t"},)"
                                 R"("https://b.test":{"accessToken":"b","tokenEndpoint":"https://b.test/t"}})";
    EXPECT_TRUE(decodeCredentialFile(oneBroken).isEmpty());
    EXPECT_TRUE(decodeCredentialFile("not json").isEmpty());
}

namespace {

// A keyring that answers but keeps nothing: the older file must stay.
class ForgetfulStore final : public CredentialStore {
public:
    // An empty map says that there is a keyring with nothing in it; no value at all would say that
    // there is no keyring.
    std::optional<QMap<QString, QByteArray>> readAll() override { return QMap<QString, QByteArray>{}; }
    // Reports success although nothing is kept, so only reading back can reveal the loss.
    bool write(const QString&, const QByteArray&) override { return true; }
    bool remove(const QString&) override { return true; }
};

// Built at run time because the site's origin is known only once its server runs. The entry for
// b.test carries a user, by which the tests recognise it after the move.
QByteArray olderFile(const AuthRig& rig)
{
    return R"({")" + rig.origin().toUtf8() + R"(":{"accessToken":"old","clientID":"c","tokenEndpoint":")"
        + rig.site.address(u"/token"_qs).toUtf8() + R"("},"https://b.test":{"accessToken":"b","clientID":"c",)"
        + R"("tokenEndpoint":"https://b.test/t","user":"bo"}})";
}

}  // namespace

TEST(CredentialTakeOver, TheOlderFileMovesIntoTheKeyringAndIsDeletedOnceReadBack)
{
    AuthRig rig;
    rig.folder.write(u"credentials.json"_qs, olderFile(rig));
    AuthManager& manager = rig.make();
    EXPECT_EQ(manager.credentials().keys(), (QStringList{rig.origin(), u"https://b.test"_qs}));
    EXPECT_EQ(manager.credentials().size(), 2);
    // Both entries must be in the keyring itself, not just in the manager's memory, before the
    // file may go.
    EXPECT_EQ(rig.store.secrets.keys(), manager.credentials().keys());
    EXPECT_EQ(Credential::decode(rig.store.secrets.value(u"https://b.test"_qs))->user, u"bo"_qs);
    EXPECT_FALSE(QFile::exists(rig.credentialsFile()));
    EXPECT_TRUE(manager.keepsCredentials());
}

TEST(CredentialTakeOver, TheFileStaysWhileTheKeyringDoesNotGiveItsCredentialsBack)
{
    AuthRig rig;
    rig.folder.write(u"credentials.json"_qs, olderFile(rig));
    ForgetfulStore store;
    // Made directly instead of through the rig, whose make() would use its own store. The
    // credentials still work in this manager, while the file remains their lasting copy.
    AuthManager manager(store, rig.credentialsFile(), rig.session, rig.settings, rig.browser);
    EXPECT_EQ(manager.credentials().size(), 2);
    EXPECT_TRUE(QFile::exists(rig.credentialsFile()));
}

// The entry has no client ID, so nothing can be read from the file. It is deleted all the same.
TEST(CredentialTakeOver, ABrokenFileGivesNothingAndGoes)
{
    AuthRig rig;
    rig.folder.write(u"credentials.json"_qs, R"({"https://a.test":{"accessToken":"a","tokenEndpoint":"https://a.test/t"}})");
    AuthManager& manager = rig.make();
    EXPECT_TRUE(manager.credentials().isEmpty());
    EXPECT_FALSE(QFile::exists(rig.credentialsFile()));
}

TEST(CredentialTakeOver, AKeyringWithCredentialsLeavesTheFileAlone)
{
    AuthRig rig;
    rig.folder.write(u"credentials.json"_qs, olderFile(rig));
    // One secret is enough to rule the take-over out, even though it belongs to an origin that the
    // file does not mention.
    rig.store.secrets.insert(u"https://c.test"_qs, siteCredential(rig.site, u"c"_qs, std::nullopt).encoded());
    AuthManager& manager = rig.make();
    EXPECT_EQ(manager.credentials().keys(), QStringList{u"https://c.test"_qs});
    EXPECT_TRUE(QFile::exists(rig.credentialsFile()));
}

// The keyring is read when a credential is first needed, not when the
// manager is made: what it holds by then is what the page's sign-in state
// and the older file's take-over see.
TEST(CredentialTakeOver, TheKeyringIsReadAtTheFirstUse)
{
    AuthRig rig;
    // The manager is made before the file and the secret exist, so it can know of them only by
    // reading later.
    AuthManager& manager = rig.make();
    rig.folder.write(u"credentials.json"_qs, olderFile(rig));
    rig.store.secrets.insert(u"https://c.test"_qs, siteCredential(rig.site, u"c"_qs, std::nullopt).encoded());
    EXPECT_EQ(manager.tokenForOrigin(u"https://c.test"_qs),
        (AuthManager::Session{AuthManager::Session::Kind::token, u"c"_qs}));
    EXPECT_EQ(manager.credentials().keys(), QStringList{u"https://c.test"_qs});
    EXPECT_TRUE(QFile::exists(rig.credentialsFile()));

    // A second rig is needed because the first manager has done its reading. Here the keyring is
    // empty, so the first lookup of a single credential takes over the whole file.
    AuthRig later;
    AuthManager& takesOver = later.make();
    later.folder.write(u"credentials.json"_qs, olderFile(later));
    EXPECT_EQ(takesOver.credential(u"https://b.test"_qs)->user, u"bo"_qs);
    EXPECT_EQ(later.store.secrets.keys(), (QStringList{later.origin(), u"https://b.test"_qs}));
    EXPECT_FALSE(QFile::exists(later.credentialsFile()));
}

TEST(BareSession, WithoutAKeyringCredentialsLiveInMemoryAndTheOlderFileStays)
{
    useBareSessionBus();
    SecretServiceStore keyring;
    // No value, as opposed to an empty map, is how the store reports that it has no keyring to
    // read.
    EXPECT_FALSE(keyring.readAll());
    AuthRig rig;
    rig.folder.write(u"credentials.json"_qs, olderFile(rig));
    AuthManager manager(keyring, rig.credentialsFile(), rig.session, rig.settings, rig.browser);
    EXPECT_FALSE(manager.keepsCredentials());
    EXPECT_EQ(manager.credentials().size(), 2);
    // Signing out and storing both take effect in this manager's memory, and the older file is not
    // deleted for either.
    manager.signOut(u"https://b.test"_qs);
    manager.storeCredential(siteCredential(rig.site, u"new"_qs, std::nullopt), u"https://c.test"_qs);
    EXPECT_EQ(manager.credential(u"https://c.test"_qs)->accessToken, u"new"_qs);
    EXPECT_FALSE(manager.credential(u"https://b.test"_qs));
    EXPECT_TRUE(QFile::exists(rig.credentialsFile()));
}
