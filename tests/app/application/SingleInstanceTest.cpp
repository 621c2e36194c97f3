/*
 * Covers two steps in taking addresses from outside: one start of the program passing them over a
 * local socket to the start already listening there, and the rewriting of such address texts. The
 * socket tests run both ends in one thread, so addressesArrived comes only once waitUntil or qWait
 * lets the event loop run. The address tests call plain functions and compare the results, with no
 * socket.
 */
#include "Verrin/app/application/IncomingAddresses.h"
#include "Verrin/instance/SingleInstance.h"

#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// How long the client waits for the socket to take more of a message.
constexpr int bufferDrainMs = 1000;

TEST(SingleInstance, ALaterStartHandsItsAddressesToTheRunningOne)
{
    test::TempFolder folder;
    const QString socket = folder.file(u"verrin.socket"_qs);
    // Nothing listens in the fresh folder yet, so the hand-over reports false.
    EXPECT_FALSE(SingleInstance(socket).handOver({u"https://a.test/"_qs}));

    // A socket file left behind by a program that crashed.
    folder.write(u"verrin.socket"_qs, "stale");
    SingleInstance running(socket);
    ASSERT_TRUE(running.listen());
    // Looks at the bits of group and others alone: an empty result means neither may read or write
    // the socket.
    EXPECT_EQ(QFile::permissions(socket) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
        QFile::Permissions());
    // The spy records only signals emitted after it is made, so it stands before the hand-over.
    QSignalSpy arrived(&running, &SingleInstance::addressesArrived);

    const QStringList addresses{u"https://a.test/one"_qs, u"file:///tmp/b%20c.md"_qs, u"verrin://c.test/"_qs};
    EXPECT_TRUE(SingleInstance(socket).handOver(addresses));
    ASSERT_TRUE(test::waitUntil([&] { return arrived.size() == 1; }));
    EXPECT_EQ(arrived.at(0).at(0).toStringList(), addresses);
}

TEST(SingleInstance, IgnoresWhatIsNotAListOfTexts)
{
    test::TempFolder folder;
    const QString socket = folder.file(u"verrin.socket"_qs);
    SingleInstance running(socket);
    ASSERT_TRUE(running.listen());
    QSignalSpy arrived(&running, &SingleInstance::addressesArrived);
    // Valid JSON that is no list, a list of numbers, an unclosed list, and a message one byte over
    // the limit.
    for (const QByteArray& message : {QByteArray("{\"a\":1}"), QByteArray("[1,2]"), QByteArray("[\"a\""),
             QByteArray(SingleInstance::maxHandoffBytes + 1, '[')}) {
        QLocalSocket client;
        client.connectToServer(socket);
        ASSERT_TRUE(client.waitForConnected(int(test::taskTimeout.count())));
        client.write(message);
        // The server reads only once the loop runs again: what does not fit
        // in the socket's buffer by then is cut off, as a dead writer would.
        while (client.bytesToWrite() > 0 && client.waitForBytesWritten(bufferDrainMs)) {
        }
        client.disconnectFromServer();
    }
    // Sent last to the same server, this shows that the bad messages did not stop it from
    // listening.
    EXPECT_TRUE(SingleInstance(socket).handOver({u"https://ok.test/"_qs}));
    ASSERT_TRUE(test::waitUntil([&] { return !arrived.isEmpty(); }));
    // Only the well-formed hand-over arrives.
    QTest::qWait(200);
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_EQ(arrived.at(0).at(0).toStringList(), QStringList{u"https://ok.test/"_qs});
}

TEST(IncomingAddresses, RewritesTheProgramsOwnSchemeAndKeepsTheRest)
{
    // A null second text means that no address may come out. In the second case the scheme matches
    // in capitals too, the host is lowered and 443, the default port of https, is dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"verrin://example.com/a/b.md?x#y", "https://example.com/a/b.md?x#y"},
        {"VERRIN://Example.com:443/a", "https://example.com/a"},
        {"verrin://oauth/callback?code=1", nullptr},
        {"verrin://", nullptr},
        {"mailto:me@example.com", "mailto:me@example.com"},
        {"https://example.com/", "https://example.com/"},
        {"file:///tmp/a.md", "file:///tmp/a.md"},
        {"just/a/path", "just/a/path"},
    };
    for (const auto& [input, expected] : cases) {
        const std::vector<URL> addresses = incomingAddresses({QString::fromUtf8(input)});
        if (!expected) {
            EXPECT_TRUE(addresses.empty()) << input;
            continue;
        }
        ASSERT_EQ(addresses.size(), 1u) << input;
        EXPECT_EQ(addresses[0].toString(), QString::fromUtf8(expected)) << input;
    }
}

TEST(IncomingAddresses, ArgumentsWithoutASchemeAreLocalFiles)
{
    EXPECT_EQ(addressTextForArgument(u"https://a.test/x"_qs, u"/home/me"_qs), u"https://a.test/x"_qs);
    EXPECT_EQ(addressTextForArgument(u"verrin://a.test/x"_qs, u"/home/me"_qs), u"verrin://a.test/x"_qs);
    EXPECT_EQ(addressTextForArgument(u"notes/My Page.md"_qs, u"/home/me"_qs), u"file:///home/me/notes/My%20Page.md"_qs);
    // The dots climb from /home/me to /home, which gives /home/x.md.
    EXPECT_EQ(addressTextForArgument(u"../x.md"_qs, u"/home/me"_qs), u"file:///home/x.md"_qs);
    // The slash before the colon keeps /tmp/a from being read as a scheme.
    EXPECT_EQ(addressTextForArgument(u"/tmp/a:b.md"_qs, u"/home/me"_qs), u"file:///tmp/a:b.md"_qs);
}

}  // namespace
}  // namespace verrin
