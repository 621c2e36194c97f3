// The settings that the panes compute: the home page from typed text, the
// interface language, the feed readers and their follow addresses.

#include "Verrin/loading/fetching/AcceptLanguage.h"
#include "Verrin/settings/FollowSetting.h"
#include "Verrin/settings/HomePage.h"
#include "Verrin/settings/LanguageSetting.h"
#include "base/Settings.h"

#include "tests/support/TempFolder.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// Only blank text selects the start page; “about:home” typed out is refused like any other scheme
// outside http, https and file in these cases. Text without a scheme becomes an https address, or
// a file address when it starts with “~/” or “/”.
TEST(HomePage, TypedTextBecomesTheAddressStoredOrIsRefused)
{
    // Passed in rather than read from the account, so “~/Notes/index.md” expands to the same
    // address on every machine.
    const QString home = u"/home/reader"_qs;
    const std::pair<const char16_t*, std::optional<QString>> cases[] = {
        {u"", u"about:home"_qs},
        {u" \t ", u"about:home"_qs},
        {u"example.com/page.md", u"https://example.com/page.md"_qs},
        {u"  http://example.com/  ", u"http://example.com/"_qs},
        {u"~/Notes/index.md", u"file:///home/reader/Notes/index.md"_qs},
        {u"/srv/pages/", u"file:///srv/pages/"_qs},
        {u"file:///srv/start.md", u"file:///srv/start.md"_qs},
        {u"ftp://example.com/", std::nullopt},
        {u"about:home", std::nullopt},
        {u"http://", std::nullopt},
        {u"https:///path", std::nullopt},
        {u"javascript://x", std::nullopt},
    };
    for (const auto& [typed, stored] : cases)
        EXPECT_EQ(HomePage::addressFor(QString::fromUtf16(typed), home), stored) << QString::fromUtf16(typed).toStdString();
}

TEST(LanguageSetting, TheStoredLanguageSelectsAnOfferedOne)
{
    test::TempFolder folder;
    Settings settings(folder.file(u"settings.json"_qs));
    // A new settings file holds no languages, which reads as the empty choice.
    EXPECT_EQ(savedLanguageChoice(settings), u"");
    // A stored tag may be more exact than the language offered: “fr-CA” selects “fr” and
    // “zh-Hans-CN” selects “zh-Hans”. “zh-Hant” is another script and selects nothing. An empty
    // array, a number in the array and a bare string all read as no choice.
    const std::pair<QJsonValue, const char16_t*> cases[] = {
        {QJsonArray{u"fr-CA"_qs}, u"fr"},
        {QJsonArray{u"zh-Hans-CN"_qs, u"en"_qs}, u"zh-Hans"},
        {QJsonArray{u"en-GB"_qs}, u"en"},
        {QJsonArray{u"de"_qs}, u""},
        {QJsonArray{u"zh-Hant"_qs}, u""},
        {QJsonArray{}, u""},
        {QJsonArray{3}, u""},
        {u"fr"_qs, u""},
    };
    for (const auto& [stored, choice] : cases) {
        settings.setValue(languagesSettingKey, stored);
        EXPECT_EQ(savedLanguageChoice(settings), QString::fromUtf16(choice));
    }

    applyLanguageChoice(settings, u"ja"_qs);
    EXPECT_EQ(settings.value(languagesSettingKey), QJsonValue(QJsonArray{u"ja"_qs}));
    // The program's languages are the chosen one alone; without a choice,
    // the session's.
    EXPECT_EQ(programLanguages(settings), QStringList{u"ja"_qs});
    // An empty choice removes the key instead of storing an empty array.
    applyLanguageChoice(settings, QString());
    EXPECT_FALSE(settings.contains(languagesSettingKey));
    // The expected list is worked out from the same environment variables, so the test holds
    // whatever language the session runs in.
    EXPECT_EQ(programLanguages(settings), preferredLanguages(qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LANG")));
}

TEST(FeedReader, StoredFormsChoicesAndUsableReaders)
{
    using Kind = FeedReader::Kind;
    // “feedApp” alone leaves the application open, while “feedApp:” followed by an identifier
    // names one. The colon with nothing after it is not a shorter way to write the first form; it
    // is refused.
    const std::pair<const char16_t*, std::optional<FeedReader>> stored[] = {
        {u"feedApp", FeedReader{Kind::feedApp, std::nullopt}},
        {u"feedApp:org.example.Reader.desktop", FeedReader{Kind::feedApp, u"org.example.Reader.desktop"_qs}},
        {u"copy", FeedReader{Kind::copy, std::nullopt}},
        {u"custom", FeedReader{Kind::custom, std::nullopt}},
        {u"feedApp:", std::nullopt},
        {u"", std::nullopt},
        {u"quillet", std::nullopt},
    };
    for (const auto& [text, reader] : stored) {
        EXPECT_EQ(FeedReader::fromStored(QString::fromUtf16(text)), reader) << QString::fromUtf16(text).toStdString();
        // Only texts that can be read have a way back; for those, reading and storing must give
        // the same text again.
        if (reader) {
            EXPECT_EQ(reader->stored(), QString::fromUtf16(text));
        }
    }

    // No list means the feed readers are not known yet, so one general entry stands for them. A
    // known list gives an entry for each application, plus copying and the user's own address: 2 +
    // 2 = 4 for two applications, 0 + 2 = 2 for none.
    EXPECT_EQ(FeedReader::choices(std::nullopt),
        (std::vector<FeedReader>{{Kind::feedApp, std::nullopt}, {Kind::copy, std::nullopt}, {Kind::custom, std::nullopt}}));
    EXPECT_EQ(FeedReader::choices(QStringList{u"a.desktop"_qs, u"b.desktop"_qs}).size(), 4u);
    EXPECT_EQ(FeedReader::choices(QStringList{}).size(), 2u);

    const auto installed = [](const QString& app) { return app == u"a.desktop"; };
    // While the list of readers is unknown, the `installed` check decides.
    EXPECT_TRUE(usableReader(u"feedApp:a.desktop"_qs, std::nullopt, installed));
    EXPECT_FALSE(usableReader(u"feedApp:gone.desktop"_qs, std::nullopt, installed));
    // Once the feed readers are known, only they count.
    EXPECT_FALSE(usableReader(u"feedApp:a.desktop"_qs, QStringList{u"b.desktop"_qs}, installed));
    // Copying needs no application, so an empty list does not rule it out.
    EXPECT_TRUE(usableReader(u"copy"_qs, QStringList{}, installed));
}

TEST(FeedReader, FollowAddressesFromTheUsersOwnTemplate)
{
    // The query holds “?”, “=” and “&” on purpose. Unescaped, “&b=2” would end the reader's own
    // parameter; escaped as “%26b%3D2” it stays part of the feed address.
    const URL feed = *URL::parse(u"https://example.com/feed.xml?a=1&b=2");
    const FeedReader custom{FeedReader::Kind::custom, std::nullopt};
    // A template needs at least one “%@”, and each one is replaced. Blanks around it are dropped.
    // The scheme is matched in any case but kept as typed, so “HTTP:” passes unchanged while
    // “FILE:” is refused like “file:” would be.
    const std::pair<const char16_t*, std::optional<QString>> cases[] = {
        {u"https://reader.example/add?url=%@", u"https://reader.example/add?url=https%3A%2F%2Fexample.com%2Ffeed.xml%3Fa%3D1%26b%3D2"_qs},
        {u"HTTP://reader.example/?u=%@", u"HTTP://reader.example/?u=https%3A%2F%2Fexample.com%2Ffeed.xml%3Fa%3D1%26b%3D2"_qs},
        {u"feed:%@", u"feed:https%3A%2F%2Fexample.com%2Ffeed.xml%3Fa%3D1%26b%3D2"_qs},
        {u"  https://reader.example/sub?u=%@&again=%@\n", u"https://reader.example/sub?u=https%3A%2F%2Fexample.com%2Ffeed.xml%3Fa%3D1%26b%3D2&again=https%3A%2F%2Fexample.com%2Ffeed.xml%3Fa%3D1%26b%3D2"_qs},
        {u"https://reader.example/sub", std::nullopt},
        {u"", std::nullopt},
        {u"javascript:alert(%@)", std::nullopt},
        {u"FILE:///tmp/%@", std::nullopt},
        {u"data:text/html,%@", std::nullopt},
        {u"about:%@", std::nullopt},
        {u"%@", std::nullopt},
        // Only web pages and feed addresses: no other handler is started.
        {u"myreader://add?url=%@", std::nullopt},
        {u"smb://server/%@", std::nullopt},
        {u"mailto:someone@example.com?body=%@", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<URL> address = followURL(feed, QString::fromUtf16(text), custom);
        EXPECT_EQ(address ? std::optional(address->toString()) : std::nullopt, expected) << QString::fromUtf16(text).toStdString();
    }
    // A usable template is not enough: the reader must be the custom one, the feed must not
    // already be a feed: address, and a template must be stored.
    EXPECT_FALSE(followURL(feed, u"https://reader.example/add?url=%@"_qs, FeedReader{FeedReader::Kind::copy, std::nullopt}));
    EXPECT_FALSE(followURL(*URL::parse(u"feed://example.com/x"), u"https://reader.example/add?url=%@"_qs, custom));
    EXPECT_FALSE(followURL(feed, std::nullopt, custom));
}

TEST(FeedReader, FeedApplicationsGetFeedAddresses)
{
    // Naming an application does not change the address, so both readers run through the same
    // cases.
    const FeedReader desktopChoice{FeedReader::Kind::feedApp, std::nullopt};
    const FeedReader named{FeedReader::Kind::feedApp, u"org.example.Reader.desktop"_qs};
    const std::pair<const char16_t*, std::optional<QString>> cases[] = {
        {u"http://example.com/feed.xml", u"feed://example.com/feed.xml"_qs},
        {u"HTTP://example.com/feed.xml", u"feed://example.com/feed.xml"_qs},
        {u"https://example.com/a/feed.xml?x=1", u"feed:https://example.com/a/feed.xml?x=1"_qs},
        {u"ftp://example.com/feed.xml", std::nullopt},
        {u"feed://example.com/feed.xml", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        for (const FeedReader& reader : {desktopChoice, named}) {
            // The template passed here must play no part, as it belongs to the custom reader; its
            // “x:” would show up in the result if it did.
            const std::optional<URL> address = followURL(*URL::parse(QString::fromUtf16(text)), u"x://%@"_qs, reader);
            EXPECT_EQ(address ? std::optional(address->toString()) : std::nullopt, expected)
                << QString::fromUtf16(text).toStdString();
        }
}

}  // namespace
}  // namespace verrin
