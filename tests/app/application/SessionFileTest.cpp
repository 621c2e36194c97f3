#include "Verrin/app/application/ClosedTabs.h"
#include "Verrin/app/application/SessionFile.h"

#include "tests/support/TempFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace verrin {
namespace {

URL url(const char* text)
{
    return *URL::parse(QString::fromUtf8(text));
}

QJsonObject entry(const char* address)
{
    return QJsonObject{{u"url"_qs, QString::fromUtf8(address)}, {u"title"_qs, u"T"_qs}, {u"offset"_qs, 0}};
}

TEST(SessionFile, AddressesWithCredentialsAreNeverSaved)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/a/b?page=2#intro", true},
        {"https://example.com/keynote?q=tokens", true},
        {"file:///home/me/notes.md", true},
        {"https://me@example.com/", false},
        {"https://me:secret@example.com/", false},
        {"https://example.com/cb?code=abc&state=1", false},
        {"https://example.com/?Access_Token=abc", false},
        {"https://example.com/?api_key=abc", false},
        {"https://example.com/doc?X-Amz-Signature=abc", false},
        {"https://example.com/app#access_token=abc", false},
        {"https://example.com/app#/done?id_token=abc", false},
        {"https://example.com/?client_secret=x", false},
    };
    for (const auto& [address, saved] : cases)
        EXPECT_EQ(mayBeSaved(url(address)), saved) << address;
}

TEST(SessionFile, RoundTripsWindowsTabsAndListsWithoutSecrets)
{
    SavedTab plain{TabRequest{QUuid::createUuid(), url("https://a.test/one.md")}, u"https://a.test/two.md"_qs,
        QJsonObject{{u"back"_qs, QJsonArray{entry("https://a.test/one.md")}}, {u"forward"_qs, QJsonArray{}}}, 1234};
    SavedTab firstWindow{std::nullopt, u"about:home"_qs, std::nullopt};
    Session session{{SavedWindow{{firstWindow, plain}, 1, QRect(10, 20, 1100, 820)}, SavedWindow{{plain}, 0, {}}}};

    test::TempFolder folder;
    SessionFile file(folder.file(u"state/session.json"_qs));
    EXPECT_TRUE(file.read().windows.empty());
    ASSERT_FALSE(file.write(session));
    EXPECT_EQ(file.read(), session);

    SavedTab secret{TabRequest{QUuid::createUuid(), url("https://me:pw@a.test/")},
        u"https://a.test/cb?access_token=x"_qs,
        QJsonObject{{u"back"_qs, QJsonArray{entry("https://a.test/ok"), entry("https://a.test/?token=1")}},
            {u"forward"_qs, QJsonArray{entry("https://u@a.test/")}}}};
    ASSERT_FALSE(file.write(Session{{SavedWindow{{secret}, 0, {}}}}));
    QFile written(file.path());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_FALSE(bytes.contains("token=")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("pw@")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("u@")) << bytes.toStdString();
    const SavedTab read = file.read().windows.at(0).tabs.at(0);
    EXPECT_EQ(read.request->id, secret.request->id);
    EXPECT_FALSE(read.request->url);
    EXPECT_TRUE(read.page.isEmpty());
    EXPECT_EQ(read.history->value(u"back"_qs).toArray(), QJsonArray{entry("https://a.test/ok")});
    EXPECT_EQ(read.history->value(u"forward"_qs).toArray(), QJsonArray{});
}

TEST(SessionFile, UnreadableFilesAndTabsAreLeftOut)
{
    test::TempFolder folder;
    EXPECT_TRUE(SessionFile(folder.write(u"a.json"_qs, "not json")).read().windows.empty());
    const QByteArray json = R"({"windows":[{"tabs":[]},{"tabs":[{"request":{"id":"nope"}},
        {"request":{"id":"5d3cc1a8-8f35-4b43-9a8f-0c8d09a1d1f0","url":"https://a.test/"},"page":"https://a.test/"}],
        "selectedTab":7}]})";
    const Session session = SessionFile(folder.write(u"b.json"_qs, json)).read();
    ASSERT_EQ(session.windows.size(), 1u);
    ASSERT_EQ(session.windows[0].tabs.size(), 1u);
    EXPECT_EQ(session.windows[0].selectedTab, 0);
    EXPECT_EQ(session.windows[0].tabs[0].request->url, url("https://a.test/"));
}

SourceRequest sourceOf(const char* address, qsizetype characters)
{
    return SourceRequest{QUuid::createUuid(), url(address), u"Notes"_qs, QString(characters, u'x'), u"text/markdown"_qs,
        characters, std::nullopt};
}

// Source windows are kept in their order, without those whose address holds a
// secret and without those past the bound on their texts.
TEST(SessionFile, SourceWindowsAreKeptWithinTheirBound)
{
    using Window = SavedSourceWindow;
    const qint64 half = SessionFile::maxSavedSourceCharacters / 2;
    const Window first{sourceOf("https://a.test/one.md", 10), QRect(40, 50, 700, 600)};
    const Window tagged{SourceRequest{QUuid::createUuid(), url("https://a.test/t.md"), u"T"_qs, u"# T"_qs,
                            u"text/plain"_qs, 3, u"\"v2\""_qs},
        {}};
    const Window secret{sourceOf("https://a.test/cb?access_token=x", 10), {}};
    const Window large{sourceOf("https://a.test/large.md", half), {}};
    const Window tooMuch{sourceOf("https://a.test/more.md", half), {}};
    const Window later{sourceOf("https://a.test/later.md", 10), {}};
    Session session{{SavedWindow{{SavedTab{std::nullopt, u"about:home"_qs, std::nullopt}}, 0, {}}},
        {first, tagged, secret, large, tooMuch, later}};

    test::TempFolder folder;
    SessionFile file(folder.file(u"session.json"_qs));
    ASSERT_FALSE(file.write(session));
    const Session read = file.read();
    EXPECT_EQ(read.windows, session.windows);
    EXPECT_EQ(read.sourceWindows, (std::vector<Window>{first, tagged, large}));

    // A file of an earlier version has no source windows; unreadable ones are left out.
    const QByteArray json = R"({"windows":[{"tabs":[{"page":"https://a.test/"}]}],
        "sourceWindows":[{"request":{"id":"5d3cc1a8-8f35-4b43-9a8f-0c8d09a1d1f0"}}, 7]})";
    const Session partial = SessionFile(folder.write(u"old.json"_qs, json)).read();
    EXPECT_EQ(partial.windows.size(), 1u);
    EXPECT_TRUE(partial.sourceWindows.empty());
}

TEST(ClosedTabs, KeepsTwentyDistinctAddressesAndReopensWebAndFileOnes)
{
    ClosedTabs closed;
    closed.remember(url("https://a.test/"));
    closed.remember(url("https://b.test/"));
    closed.remember(url("https://a.test/"));
    EXPECT_EQ(closed.addresses(), (std::deque<URL>{url("https://b.test/"), url("https://a.test/")}));

    for (int page = 0; page < 25; ++page)
        closed.remember(url(QByteArray("https://c.test/" + QByteArray::number(page)).constData()));
    ASSERT_EQ(closed.addresses().size(), ClosedTabs::maxClosedTabs);
    EXPECT_EQ(closed.addresses().front(), url("https://c.test/5"));

    ClosedTabs mixed;
    mixed.remember(url("file:///tmp/a.md"));
    mixed.remember(url("about:blank"));
    EXPECT_EQ(mixed.takeLast(), std::nullopt);
    EXPECT_EQ(mixed.takeLast().value().url, url("file:///tmp/a.md"));
    EXPECT_EQ(mixed.takeLast(), std::nullopt);
}

}  // namespace
}  // namespace verrin
