// The shared audio player over a real QMediaPlayer, playing tones made at
// test time from a temporary folder and from a loopback server, into the
// backend's silent sink: its states, position, speed, seeks, failures and
// the end of an item.

#include "Verrin/media/AudioPlayer.h"
#include "Verrin/media/VideoPausing.h"
#include "tests/media/MediaTestSetup.h"
#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace verrin {
namespace {

using test::episodeOf;

// Going through QUrl::fromLocalFile keeps characters such as # or % in a folder's name part of the
// path instead of URL syntax.
URL fileURL(const QString& path)
{
    return *urlFromQUrl(QUrl::fromLocalFile(path));
}

using verrin::test::address;

// Counts the requests to pause instead of pausing anything, which lets the tests see both whether
// and when the player makes them.
class Videos final : public VideoPausing {
public:
    int paused = 0;
    void pauseAll() override { ++paused; }
};

// Gives each test its own player, a counter in place of real videos, and a temporary folder
// holding two tones. Most calls on the player take effect later through the event loop, so the
// tests check at once what must change at once and wait for the rest.
class AudioPlayerTest : public testing::Test {
protected:
    // As the first member it is built before the player and destroyed after it, so it covers the
    // player's whole life.
    test::LoopBlockAllowance mediaWaits{test::mediaStateChangeBlock};
    AudioPlayerTest()
    {
        // Set before any test can load an item, so that even the first start is counted.
        player.setVideoPausing(&videos);
        write(u"tone.wav"_qs, test::toneWAV(4));
        write(u"short.wav"_qs, test::toneWAV(1.5));
    }
    // Runs before the members are destroyed, so playback ends while the folder and the counter
    // still exist.
    ~AudioPlayerTest() override { player.stop(); }

    void write(const QString& name, const QByteArray& bytes) { folder.write(name, bytes); }
    URL local(const QString& name) { return fileURL(folder.file(name)); }
    // Only the address matters and the file is never written. It has to be a local page, because
    // local audio is refused for a web page.
    URL localPage() { return fileURL(folder.file(u"page.md"_qs)); }

    // Until the player plays and its backend's time has moved past `seconds`.
    bool playsPast(double seconds)
    {
        // Playing alone is not enough: the player reports it already while it waits for data.
        // Requiring the backend's own time to advance shows that sound is really being produced.
        return test::waitUntil([&] { return player.isPlaying() && !player.isLoading() && player.playerTime() > seconds; });
    }

    // How fast the backend's time moves over about two seconds of playing:
    // its time gained over the wall time that passed.
    double measuredSpeed()
    {
        // The wall time is measured rather than taken as two seconds, since the wait may end late
        // on a busy machine. If the backend gains 3.3 seconds in 2.2, the result is still 1.5.
        const double from = player.playerTime();
        const AudioPlayer::Instant start = AudioPlayer::Clock::now();
        EXPECT_TRUE(test::waitUntil([&] { return AudioPlayer::Clock::now() - start > std::chrono::seconds(2); }));
        const double wall = std::chrono::duration<double>(AudioPlayer::Clock::now() - start).count();
        return (player.playerTime() - from) / wall;
    }
    // A real player's time moves in steps and a busy machine delays the
    // reading: wide enough for both, narrow enough to tell 1.5 from 1.
    static constexpr double speedTolerance = 0.2;

    // Members are destroyed in reverse order: first the player, then the counter it points to,
    // then the folder with the files it plays. Keep the player last.
    test::TempFolder folder;
    Videos videos;
    AudioPlayer player;
};

TEST_F(AudioPlayerTest, PlaysALocalFile)
{
    EXPECT_FALSE(player.episode());
    player.play();
    EXPECT_FALSE(player.isPlayPending()) << "nothing to play";

    const Episode episode = episodeOf(local(u"tone.wav"_qs), localPage());
    player.load(episode);
    EXPECT_EQ(player.episode(), episode);
    // Loading only schedules the start, so at this point the videos have not been paused yet. Both
    // happen once the event loop runs.
    EXPECT_TRUE(player.isPlayPending()) << "play starts after the call";
    EXPECT_EQ(videos.paused, 0);
    ASSERT_TRUE(playsPast(0.2));
    EXPECT_EQ(videos.paused, 1) << "videos pause before audio starts";
    ASSERT_TRUE(player.duration());
    EXPECT_NEAR(*player.duration(), 4, 0.1);
    EXPECT_EQ(player.lengths().value(episode.audio), *player.duration());
    const std::optional<AudioPlayer::TimerRange> range = player.timerRange();
    ASSERT_TRUE(range);
    EXPECT_LE(range->start, range->end);
    // The range covers the item's whole length as wall time, so at normal speed it is as long as
    // the item.
    EXPECT_NEAR(std::chrono::duration<double>(range->end - range->start).count(), *player.duration(), 1e-6);

    player.pause();
    ASSERT_TRUE(test::waitUntil([&] { return !player.isPlaying(); }));
    EXPECT_FALSE(player.timerRange());
    const double paused = player.position();
    EXPECT_GT(paused, 0);
    // While paused the position does not run on with the clock: asking for the position five
    // seconds ahead gives the same value.
    EXPECT_EQ(player.currentPosition(AudioPlayer::Clock::now() + std::chrono::seconds(5)), paused);

    // The same episode resumes where it is; one with another title reloads.
    player.load(episode);
    EXPECT_EQ(player.position(), paused);
    ASSERT_TRUE(playsPast(paused));
    // The title is part of an episode's identity, so the same audio under another title counts as
    // a new item and starts from 0.
    Episode retitled = episode;
    retitled.title = u"Another"_qs;
    player.load(retitled);
    EXPECT_EQ(player.position(), 0);
    ASSERT_TRUE(playsPast(0.1));
}

TEST_F(AudioPlayerTest, PauseBeforeThePendingPlayKeepsItSilent)
{
    player.load(episodeOf(local(u"tone.wav"_qs), localPage()));
    // Comes before the event loop has had a chance to run the scheduled start, and cancels it. The
    // item itself still loads, as the wait for its length shows.
    player.pause();
    EXPECT_FALSE(player.isPlayPending());
    // Waiting for the length also gives a start that was wrongly left pending time to show itself
    // before the checks below.
    ASSERT_TRUE(test::waitUntil([&] { return player.mediaPlayer().duration() > 0; }));
    EXPECT_NE(player.mediaPlayer().playbackState(), QMediaPlayer::PlayingState);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(videos.paused, 0);
}

TEST_F(AudioPlayerTest, SeeksAreLimited)
{
    const Episode episode = episodeOf(local(u"tone.wav"_qs), localPage());
    player.load(episode);
    // Before the length is known a seek is not limited above.
    player.seek(1000);
    EXPECT_EQ(player.position(), 1000);
    // Stops playback from moving the position while the seeks below are compared exactly.
    player.pause();
    ASSERT_TRUE(test::waitUntil([&] { return player.duration().has_value(); }));
    const double duration = *player.duration();
    // The order matters. A seek to NaN or infinity is ignored, so the last two rows expect the 2.5
    // left by the row before them. A seek beyond the length lands endMargin before the end, and a
    // negative one at 0.
    const std::pair<double, double> cases[] = {
        {1000, duration - AudioPlayer::endMargin}, {-5, 0}, {2.5, 2.5}, {std::nan(""), 2.5},
        {INFINITY, 2.5},
    };
    for (const auto& [asked, landed] : cases) {
        player.seek(asked);
        EXPECT_DOUBLE_EQ(player.position(), landed) << asked;
    }
    // The player's position changes with the call, but the backend reaches it later, so its time
    // is waited for, with some tolerance.
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(player.playerTime() - 2.5) < 0.05; }));
    player.play();
    ASSERT_TRUE(playsPast(2.6));
    EXPECT_GE(player.position(), 2.5);
}

TEST_F(AudioPlayerTest, Speeds)
{
    player.load(episodeOf(local(u"tone.wav"_qs), localPage()));
    player.pause();
    ASSERT_TRUE(test::waitUntil([&] { return player.duration().has_value(); }));
    // Starting from 1, four steps pass through the list and come back to 1.
    const float cycle[] = {1.25f, 1.5f, 2.0f, 1.0f};
    for (float next : cycle) {
        player.cycleRate();
        EXPECT_EQ(player.rate(), next);
        // These speeds are exact in binary, so the float and the backend's double can be compared
        // for equality.
        EXPECT_EQ(player.mediaPlayer().playbackRate(), double(next));
    }
    player.setRate(1.75f);
    player.cycleRate();
    EXPECT_EQ(player.rate(), 1.0f) << "a speed off the list goes back to 1";
    player.setRate(0);
    EXPECT_EQ(player.rate(), 1.0f) << "no speed of 0";
    player.setRate(2.0f);
    EXPECT_FALSE(player.isPlayPending());
    EXPECT_NE(player.mediaPlayer().playbackState(), QMediaPlayer::PlayingState) << "a paused player stays paused";

    player.play();
    ASSERT_TRUE(playsPast(0.5));
    const std::optional<AudioPlayer::TimerRange> range = player.timerRange();
    ASSERT_TRUE(range);
    // The range is in wall time: at double speed the tone of about 4 seconds is over in about 2.
    EXPECT_NEAR(std::chrono::duration<double>(range->end - range->start).count(), *player.duration() / 2, 1e-6);
}

// The chosen speed is the speed every later item really plays at: measured
// as the backend's time moving over wall time, on items from a loopback
// server loaded after the speed was chosen.
TEST_F(AudioPlayerTest, TheChosenSpeedPlaysOnEveryItem)
{
    // The tones must outlast the measurements, because an item that ends is unloaded. The first
    // spends about 2 seconds at normal speed and 3 at 1.5, the second about 3 twice, which leaves
    // room within 12 for delays.
    test::LoopbackServer server({
        test::rangedFile("/first.wav", test::toneWAV(12), "audio/wav"),
        test::rangedFile("/second.wav", test::toneWAV(12), "audio/wav"),
    });
    const URL page = address(server.url(u"/show.md"));
    player.load(episodeOf(address(server.url(u"/first.wav")), page));
    ASSERT_TRUE(playsPast(0.2));
    // Each speed is read against the speed at 1× on the same machine, so a
    // player that a busy machine holds back holds back both alike.
    const double normal = measuredSpeed();
    // The later checks divide by this value.
    ASSERT_GT(normal, 0);
    player.setRate(1.5f);
    EXPECT_NEAR(measuredSpeed() / normal, 1.5, speedTolerance) << "the item playing when the speed was chosen";

    player.load(episodeOf(address(server.url(u"/second.wav")), page));
    ASSERT_TRUE(playsPast(0.2));
    EXPECT_EQ(player.rate(), 1.5f);
    EXPECT_NEAR(measuredSpeed() / normal, 1.5, speedTolerance) << "the next item";
    player.pause();
    ASSERT_TRUE(test::waitUntil([&] { return !player.isPlaying(); }));
    player.play();
    // The target is computed once, before the wait, so this passes only after time has moved on
    // from the paused position.
    ASSERT_TRUE(playsPast(player.position() + 0.1));
    EXPECT_NEAR(measuredSpeed() / normal, 1.5, speedTolerance) << "after a pause";
}

TEST_F(AudioPlayerTest, FailedItemsTryAgainFromTheStart)
{
    // The address /gone.mp3 used below has no route here, which is what produces the 404.
    test::LoopbackServer server({
        test::route("/page.html", test::textAnswer("<!doctype html><title>Hi</title><p>Not audio", "text/html")),
        test::route("/to-file.mp3", test::redirectTo(toQUrl(local(u"tone.wav"_qs)).toEncoded())),
    });
    const URL webPage = address(server.url(u"/show.md"));
    struct Case {
        const char* name;
        URL audio;
        URL page;
    };
    // The page decides along with the audio: the existing tone.wav plays for a local page but
    // fails for the web page. The redirect row checks that a server cannot lead the player to that
    // same file by a detour.
    const Case cases[] = {
        {"a missing file", local(u"missing.wav"_qs), localPage()},
        {"a server answering HTML", address(server.url(u"/page.html")), webPage},
        {"a server's 404", address(server.url(u"/gone.mp3")), webPage},
        {"a local file for a web page", local(u"tone.wav"_qs), webPage},
        {"a redirect to a local file", address(server.url(u"/to-file.mp3")), webPage},
        {"another scheme", *URL::parse(u"ftp://127.0.0.1/a.mp3"), webPage},
    };
    for (const Case& c : cases) {
        const Episode episode = episodeOf(c.audio, c.page);
        player.load(episode);
        ASSERT_TRUE(test::waitUntil([&] { return player.failed(); })) << c.name;
        EXPECT_FALSE(player.isPlaying()) << c.name;
        EXPECT_FALSE(player.isLoading()) << c.name;
        EXPECT_EQ(player.episode(), episode) << c.name;
        // On a failed item the toggle means another try. The failure is cleared within the call
        // and comes back only after the new attempt, so the second wait cannot be met by the old
        // failure.
        player.togglePlayPause();
        EXPECT_FALSE(player.failed()) << c.name << ": tried again";
        EXPECT_EQ(player.position(), 0) << c.name;
        ASSERT_TRUE(test::waitUntil([&] { return player.failed(); })) << c.name;
    }
    // Failed, the same address given again reloads it.
    player.load(episodeOf(local(u"missing.wav"_qs), localPage()));
    ASSERT_TRUE(test::waitUntil([&] { return player.failed(); }));
    // The file appears only after the failure, so the same address can now succeed, but only if
    // the player really loads it again.
    write(u"missing.wav"_qs, test::toneWAV(4));
    player.playPageAudio(AudioPage{localPage(), {}, {}, u"Page"_qs}, local(u"missing.wav"_qs));
    EXPECT_FALSE(player.failed());
    ASSERT_TRUE(playsPast(0.1));
    player.stop();
    EXPECT_FALSE(player.episode());
    EXPECT_FALSE(player.failed());
}

TEST_F(AudioPlayerTest, ASilentServerKeepsItLoading)
{
    // The gate holds the answer back, so the loading state lasts as long as the checks need
    // instead of depending on timing.
    auto gate = std::make_shared<test::AnswerGate>();
    test::Answer silent = test::textAnswer(test::toneWAV(4), "audio/wav");
    silent.gate = gate;
    test::LoopbackServer server({test::route("/silent.wav", silent)});
    player.load(episodeOf(address(server.url(u"/silent.wav")), address(server.url(u"/show.md"))));
    ASSERT_TRUE(test::waitUntil([&] { return player.isLoading(); }));
    EXPECT_TRUE(player.isPlaying()) << "waiting to play";
    EXPECT_FALSE(player.failed());
    EXPECT_FALSE(player.timerRange());
    // Without data the position must not be advanced by the clock, even though the player counts
    // as playing.
    EXPECT_EQ(player.currentPosition(AudioPlayer::Clock::now() + std::chrono::seconds(5)), 0);
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.isLoading());
    // Releases the held answer before the server goes out of scope.
    gate->open();
}

TEST_F(AudioPlayerTest, PlaysFromALoopbackServer)
{
    const QByteArray mp3 = test::toneMP3(folder.path(), 4);
    ASSERT_FALSE(mp3.isEmpty()) << "lame made no MP3";
    test::LoopbackServer server({
        test::rangedFile("/tone.wav", test::toneWAV(4), "audio/wav"),
        test::rangedFile("/tone.mp3", mp3, "audio/mpeg"),
    });
    const URL page = address(server.url(u"/show.md"));
    for (const char* path : {"/tone.wav", "/tone.mp3"}) {
        const Episode episode = episodeOf(address(server.url(QString::fromLatin1(path))), page);
        player.load(episode);
        ASSERT_TRUE(playsPast(0.3)) << path;
        // Sound can start before the length of a streamed item is known, so the length gets its
        // own wait.
        ASSERT_TRUE(test::waitUntil([&] { return player.duration().has_value(); })) << path;
        // Wider than for the local tone, since MP3 encoding adds some padding.
        EXPECT_NEAR(*player.duration(), 4, 0.2) << path;
        player.seek(2);
        ASSERT_TRUE(playsPast(2.1)) << path;
    }
    // Another episode replaced the first; its length stays known.
    EXPECT_TRUE(player.lengths().contains(address(server.url(u"/tone.wav"))));
    EXPECT_EQ(player.episode()->audio, address(server.url(u"/tone.mp3")));
}

TEST_F(AudioPlayerTest, TheEndOfAnItemStops)
{
    player.load(episodeOf(local(u"short.wav"_qs), localPage()));
    ASSERT_TRUE(playsPast(0.1));
    // Reaching the end unloads the item, leaving no episode, length or position, as if nothing had
    // been loaded.
    ASSERT_TRUE(test::waitUntil([&] { return !player.episode(); }));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.duration());
    EXPECT_EQ(player.position(), 0);
}

TEST_F(AudioPlayerTest, AnotherPlayerStartingPausesIt)
{
    player.load(episodeOf(local(u"tone.wav"_qs), localPage()));
    // Checked in both states: first with the start still pending, then with sound playing. The
    // episode stays loaded, so play can start it again in between.
    player.otherPlayerStarted();
    EXPECT_FALSE(player.isPlayPending()) << "the pending play is dropped";
    player.play();
    ASSERT_TRUE(playsPast(0.1));
    player.otherPlayerStarted();
    ASSERT_TRUE(test::waitUntil([&] { return !player.isPlaying(); }));
}

}  // namespace
}  // namespace verrin
