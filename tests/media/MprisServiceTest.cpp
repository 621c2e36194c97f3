// The media controls on a private session bus, driven as the desktop drives
// them: from a connection of their own, by method calls and properties.

#include "Verrin/media/AudioPlayer.h"
#include "Verrin/media/MprisService.h"
#include "tests/media/MediaTestSetup.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TempFolder.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// Runs a player and its bus service in the test's process and talks to them through a second bus
// connection, so that each request crosses the bus. A call goes from the client to the service and
// on to the player; the tests then check the player directly and read properties back over the
// bus. Loading an episode puts the service's name on the bus, and stopping or reaching the end
// takes it off. As these changes arrive through the event loop, the tests poll for them instead of
// checking once.
const QString playerInterface = u"org.mpris.MediaPlayer2.Player"_qs;

// Before anything in this program talks to the session bus.
struct PrivateBus final : testing::Environment {
    // Runs ahead of every fixture's construction, which matters because the fixture's `client`
    // member connects to the session bus as it is built.
    void SetUp() override { test::PrivateSessionBus::shared(); }
};
// The initialiser runs during static initialisation, so the environment is registered before the
// tests start. GoogleTest takes ownership of it and deletes it.
const bool privateBus = [] {
    testing::AddGlobalTestEnvironment(new PrivateBus);
    return true;
}();

class MprisServiceTest : public testing::Test {
protected:
    // Declared first and so destroyed last: the allowance still holds while the player is torn
    // down.
    test::LoopBlockAllowance mediaWaits{test::mediaStateChangeBlock};
    void SetUp() override
    {
        // A fatal failure here skips the test's body, but TearDown still runs.
        ASSERT_TRUE(test::PrivateSessionBus::shared().running) << test::PrivateSessionBus::shared().why.toStdString();
        QPixmap icon(32, 32);
        icon.fill(Qt::darkCyan);
        QGuiApplication::setWindowIcon(QIcon(icon));
        service = std::make_unique<MprisService>(player, QDBusConnection::sessionBus());
        // The player gets a plain pointer; the fixture keeps ownership, so TearDown has to detach
        // it.
        player.setMediaControls(service.get());
        folder.write(u"tone.wav"_qs, test::toneWAV(4));
        folder.write(u"short.wav"_qs, test::toneWAV(1.5));
    }
    void TearDown() override
    {
        // Stopped while the controls are still attached. They are then detached because `service`,
        // declared after `player`, is destroyed before it and would leave the player with a
        // dangling pointer.
        player.stop();
        player.setMediaControls(nullptr);
        QGuiApplication::setWindowIcon({});
    }

    // Only forms the address; the file need not exist, and "show.md" is never written.
    URL local(const QString& name) { return *urlFromQUrl(QUrl::fromLocalFile(folder.file(name))); }

    bool registered()
    {
        // Asks the bus itself, so the answer is what other programs would see, not what the
        // service believes.
        return client.interface()->isServiceRegistered(MprisService::serviceName).value();
    }
    // The answer to a call sent over the client's own connection.
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(MprisService::serviceName, MprisService::objectPath, interface, method);
        message.setArguments(arguments);
        // Sent without blocking, because the service answers on this same thread: a blocking call
        // would wait for a reply that only the event loop can produce.
        QDBusPendingCall pending = client.asyncCall(message);
        EXPECT_TRUE(test::waitUntil([&] { return pending.isFinished(); }));
        EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
        return pending.reply();
    }
    QVariant property(const QString& name, const QString& interface = playerInterface)
    {
        const QDBusMessage reply = call(u"org.freedesktop.DBus.Properties"_qs, u"Get"_qs, {interface, name});
        // Get wraps its value in a D-Bus variant, which is unwrapped here. A reply without
        // arguments gives an invalid QVariant, so a polling comparison simply fails and tries
        // again.
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
    }
    void setProperty(const QString& name, const QVariant& value)
    {
        // Set takes a D-Bus variant, hence the wrapping. The helper returns only once the answer
        // has come, so callers can check the player straight away.
        call(u"org.freedesktop.DBus.Properties"_qs, u"Set"_qs,
            {playerInterface, name, QVariant::fromValue(QDBusVariant(value))});
    }
    QVariantMap metadata()
    {
        QVariantMap map;
        // A map arrives still marshalled, as a QDBusArgument, and has to be streamed out before
        // its entries can be read.
        property(u"Metadata"_qs).value<QDBusArgument>() >> map;
        return map;
    }

    test::TempFolder folder;
    AudioPlayer player;
    std::unique_ptr<MprisService> service;
    // A connection name of its own keeps this apart from the sessionBus() connection that the
    // service uses.
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"mpris-test-client"_qs);
};

TEST_F(MprisServiceTest, TheDesktopDrivesThePlayer)
{
    EXPECT_FALSE(registered()) << "nothing is published before the first load";
    const URL page = local(u"show.md"_qs);
    player.load(test::episodeOf(local(u"tone.wav"_qs), page, u"Episode One"_qs));
    ASSERT_TRUE(test::waitUntil([&] { return registered(); }));
    EXPECT_EQ(property(u"Identity"_qs, u"org.mpris.MediaPlayer2"_qs), u"Verrin"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return property(u"PlaybackStatus"_qs) == u"Playing"_qs; }));
    ASSERT_TRUE(test::waitUntil([&] { return player.duration().has_value(); }));

    QVariantMap shown = metadata();
    EXPECT_EQ(shown.value(u"xesam:title"_qs), u"Episode One"_qs);
    EXPECT_EQ(shown.value(u"xesam:artist"_qs).toStringList(), QStringList{u"The Show"_qs});
    // Lengths and positions on the bus are in microseconds, those of the player in seconds: the 4
    // s tone is 4'000'000, give or take 0.1 s.
    EXPECT_NEAR(shown.value(u"mpris:length"_qs).toLongLong(), 4'000'000, 100'000);
    const QUrl art(shown.value(u"mpris:artUrl"_qs).toString());
    EXPECT_FALSE(QImage(art.toLocalFile()).isNull()) << "the program's icon as a file";
    const QDBusObjectPath track = shown.value(u"mpris:trackid"_qs).value<QDBusObjectPath>();
    EXPECT_EQ(track, service->trackId());

    call(playerInterface, u"Pause"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return property(u"PlaybackStatus"_qs) == u"Paused"_qs; }));
    EXPECT_FALSE(player.isPlaying());

    // Sent while paused, so the position cannot run on. The player reports the target at once,
    // whereas the bus property is polled until it is within 50 ms of it.
    call(playerInterface, u"SetPosition"_qs, {QVariant::fromValue(track), qlonglong(2'000'000)});
    EXPECT_DOUBLE_EQ(player.position(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(property(u"Position"_qs).toLongLong() - 2'000'000) < 50'000; }));
    call(playerInterface, u"SetPosition"_qs,
        {QVariant::fromValue(QDBusObjectPath(u"/org/mpris/MediaPlayer2/verrin/track/0"_qs)), qlonglong(1'000'000)});
    EXPECT_DOUBLE_EQ(player.position(), 2) << "a stale track's position is ignored";

    setProperty(u"Rate"_qs, 1.5);
    EXPECT_EQ(player.rate(), 1.5f);
    // An unsupported rate is ignored without an error reply, which `setProperty` would report as a
    // failure; 1.5 stays.
    setProperty(u"Rate"_qs, 3.0);
    EXPECT_EQ(player.rate(), 1.5f) << "only the player's speeds";
    EXPECT_EQ(property(u"Rate"_qs).toDouble(), 1.5);

    call(playerInterface, u"PlayPause"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return property(u"PlaybackStatus"_qs) == u"Playing"_qs; }));
    // Play on a playing item must not toggle it to paused, as PlayPause would.
    call(playerInterface, u"Play"_qs);
    EXPECT_TRUE(player.isPlaying() || player.isPlayPending());

    player.stop();
    ASSERT_TRUE(test::waitUntil([&] { return !registered(); }));
}

// A panel's seek moves by the offset it sends, the keyboard's next and
// previous keys skip as the bar does, and the item's ends bound them all.
TEST_F(MprisServiceTest, SeekNextAndPreviousMoveWithinTheItem)
{
    folder.write(u"long.wav"_qs, test::toneWAV(45));
    player.load(test::episodeOf(local(u"long.wav"_qs), local(u"show.md"_qs)));
    ASSERT_TRUE(test::waitUntil([&] { return registered(); }));
    // Paused, so that each landing depends on the moves alone and not on the time spent between
    // them.
    call(playerInterface, u"Pause"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return player.duration().has_value() && !player.isPlaying(); }));
    EXPECT_EQ(property(u"CanGoNext"_qs), true);
    EXPECT_EQ(property(u"CanGoPrevious"_qs), true);
    const double end = *player.duration() - AudioPlayer::endMargin;

    struct Move {
        const char* method;
        QVariantList arguments;
        double landing;
    };
    // Each row starts where the one before landed, so their order matters: 5 - 2.5 = 2.5, then
    // Next adds 30 for 32.5 and Previous takes 15 for 17.5. Adding 60 would give 77.5, beyond the
    // 45 s tone, and stops at `end`; going back 60 from there stops at 0. Next at `end` and
    // Previous at 0 stay put.
    const Move moves[] = {
        {"Seek", {qlonglong(5'000'000)}, 5},
        {"Seek", {qlonglong(-2'500'000)}, 2.5},
        {"Next", {}, 32.5},
        {"Previous", {}, 17.5},
        {"Seek", {qlonglong(60'000'000)}, end},
        {"Next", {}, end},
        {"Seek", {qlonglong(-60'000'000)}, 0},
        {"Previous", {}, 0},
    };
    for (const Move& move : moves) {
        call(playerInterface, QString::fromLatin1(move.method), move.arguments);
        EXPECT_NEAR(player.position(), move.landing, 0.01) << move.method << " to " << move.landing;
        // The next move starts from where the backend stands.
        ASSERT_TRUE(test::waitUntil([&] { return std::abs(player.playerTime() - move.landing) < 0.05; }))
            << move.method << " to " << move.landing;
    }
}

TEST_F(MprisServiceTest, TheEndOfAnItemLeavesTheBus)
{
    player.load(test::episodeOf(local(u"short.wav"_qs), local(u"show.md"_qs)));
    ASSERT_TRUE(test::waitUntil([&] { return registered(); }));
    // Nothing stops the player here: the 1.5 s tone runs out and the player drops its episode by
    // itself.
    ASSERT_TRUE(test::waitUntil([&] { return !player.episode(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !registered(); }));
    // The next load comes back with a new track.
    const QDBusObjectPath first = service->trackId();
    player.load(test::episodeOf(local(u"tone.wav"_qs), local(u"show.md"_qs)));
    ASSERT_TRUE(test::waitUntil([&] { return registered(); }));
    EXPECT_NE(service->trackId(), first);
}

// The program's own player makes its controls with its first episode: a
// run that plays nothing never joins the bus, one that plays is seen there.
TEST_F(MprisServiceTest, TheProgramsPlayerJoinsTheBusWithItsFirstEpisode)
{
    AudioPlayer& shared = AudioPlayer::shared();
    // The fixture's own player has loaded nothing, so a name seen on the bus from here on comes
    // from the shared player's controls.
    EXPECT_FALSE(registered());
    shared.load(test::episodeOf(local(u"tone.wav"_qs), local(u"show.md"_qs), u"Shared"_qs));
    ASSERT_TRUE(test::waitUntil([&] { return registered(); }));
    EXPECT_EQ(metadata().value(u"xesam:title"_qs), u"Shared"_qs);
    // TearDown stops only the fixture's player; without this the shared one would keep the name on
    // the bus into later tests.
    shared.stop();
    ASSERT_TRUE(test::waitUntil([&] { return !registered(); }));
}

}  // namespace
}  // namespace verrin
