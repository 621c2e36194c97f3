// The registry of the videos in pages over real players, playing a short
// H.264 video made at test time from a loopback server into the backend's
// silent sink, with the settling delay on the test's own clock: where each
// player ends up after its blocks leave their windows, docking and taking
// back, picture in picture, closing, forgetting, pausing everything, and
// the page rule for local videos.

#include "Verrin/media/VideoPlayback.h"
#include "tests/media/MediaTestSetup.h"
#include "Verrin/loading/addresses/Origin.h"
#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QObject>

namespace verrin {
namespace {

using Film = VideoPlayback::Film;

using verrin::test::address;

// The folder and the video are made once for a whole suite and shared through static pointers,
// while each test gets a server, registry, clock and window of its own. Members are destroyed in
// reverse order, so the registry and its players go before the server they play from.
class VideoPlaybackTest : public testing::Test {
protected:
    // Declared first, so it is in force before the other members are built and until they are all
    // gone.
    test::LoopBlockAllowance mediaWaits{test::mediaStateChangeBlock};
    // gtest runs this before the first fixture of a suite is constructed, which the server member
    // needs. VideoSettleTest is a suite of its own, so the pair runs for it too and makes a new
    // folder and video.
    static void SetUpTestSuite()
    {
        folder = new test::TempFolder;
        // The frame size given here, 64 by 36, is the one the local video test expects back from
        // the player.
        video = new QByteArray(test::testMP4(folder->path(), 4, QSize(64, 36)));
    }
    static void TearDownTestSuite()
    {
        delete video;
        delete folder;
    }

    VideoPlaybackTest()
    {
        // With this waiter the settling delay ends when a test calls settle(), not by real time,
        // so a block can come back "in time" without a race.
        playback.setWaiter(clock.waiter());
        playback.setStartedHook([this] { ++starts; });
    }

    // A fatal failure here makes gtest skip the test's body, so a missing encoder shows as this
    // message and not as players that never get going.
    void SetUp() override { ASSERT_FALSE(video->isEmpty()) << "ffmpeg made no video"; }

    void settle() { clock.pass(); }

    // Plays `docked` and leaves its page, so that it docks, then plays `shown`.
    void dockOneAndPlayAnother(const Film& docked, const Film& shown, std::shared_ptr<VideoPlayer>& away,
                               std::shared_ptr<VideoPlayer>& player)
    {
        // The players are handed back through references because ASSERT macros return from the
        // function, which must then be void. Callers wrap the call in ASSERT_NO_FATAL_FAILURE so
        // that they stop as well.
        away = playback.obtainPlayer(docked);
        playback.enterWindow(docked);
        away->play();
        // It has to be really playing before its block leaves: a player never started is dropped
        // after the delay and not docked.
        ASSERT_TRUE(test::videoPlaysPast(*away, 0.1));
        playback.leaveWindow(docked, &window);
        settle();
        ASSERT_TRUE(playback.docked());
        player = playback.obtainPlayer(shown);
        playback.enterWindow(shown);
        player->play();
        ASSERT_TRUE(test::videoPlaysPast(*player, 0.1));
    }

    // A film of the served video on page number `page` of the site.
    Film film(int page = 1) const
    {
        // The page is part of a film's key, so film(1) and film(2) name the same clip but get
        // separate players. The server is given the clip alone; no page is served.
        const URL pageURL = address(server.url(u"/page%1.md"_qs.arg(page)));
        return Film{pageURL, address(server.url(u"/clip.mp4")), u"Clip"_qs, originKey(pageURL)};
    }


    static inline test::TempFolder* folder = nullptr;
    static inline QByteArray* video = nullptr;
    // Reads the shared bytes through the static pointer, so a fixture can be built only between
    // SetUpTestSuite and TearDownTestSuite.
    test::LoopbackServer server{{test::rangedFile("/clip.mp4", *video, "video/mp4")}};
    VideoPlayback playback;
    test::SettleClock clock;
    int starts = 0;
    // Stands for a window by its address alone; tests compare it with the one the docked video
    // remembers.
    QObject window;
};

// Where a block's player ends up once the settling delay has passed after
// its block left the window.
enum class Outcome { inline_, docked, kept, dropped };

// One row of the table: what is done with the block before and during the delay, and where its
// player must be afterwards. A pause makes sense only together with played.
struct SettleCase {
    const char* name;
    bool played;           // played a little before the block left
    bool pausedAfter;      // then paused
    bool pictureInPicture; // in picture in picture when it left
    int otherUnshown;      // other videos of other pages kept, shown nowhere
    bool secondBox;        // a second box of the same video stays in the window
    bool backInTime;       // the block came back before the delay passed
    Outcome outcome;
};

class VideoSettleTest : public VideoPlaybackTest, public testing::WithParamInterface<SettleCase> {};

// Puts the player in the state the row asks for, lets the block leave, ends the delay and then
// looks the player up both by its key and in the dock.
TEST_P(VideoSettleTest, EndsWhereTheRulesSay)
{
    const SettleCase& c = GetParam();
    // These are obtained but never enter a window, so they count as unshown. Their pages start at
    // 10 to stay clear of page 1, which the tested film uses.
    for (int other = 0; other < c.otherUnshown; ++other)
        playback.obtainPlayer(film(10 + other));
    const Film shown = film();
    const std::shared_ptr<VideoPlayer> player = playback.obtainPlayer(shown);
    playback.enterWindow(shown);
    if (c.secondBox) {
        // The second box enters the window too, so the count is 2 and the single leave below still
        // leaves 1.
        EXPECT_EQ(playback.obtainPlayer(shown), player) << "one player for both boxes";
        playback.enterWindow(shown);
    }
    if (c.played) {
        player->play();
        ASSERT_TRUE(test::videoPlaysPast(*player, 0.2));
    }
    // The pause must have taken hold before the block leaves, since a playing video docks where a
    // paused one is kept.
    if (c.pausedAfter) {
        player->pause();
        ASSERT_TRUE(test::videoStandsPaused(*player));
    }
    if (c.pictureInPicture)
        playback.addPictureInPicture(player.get());

    playback.leaveWindow(shown, &window);
    // The block returns while the delay is still pending, so when settle() ends it the video is
    // shown again and must stay where it is.
    if (c.backInTime) {
        EXPECT_EQ(playback.obtainPlayer(shown), player);
        playback.enterWindow(shown);
    }
    settle();

    const bool inPlayers = playback.player(shown.key()) == player;
    const bool docked = playback.docked() && playback.docked()->player == player;
    switch (c.outcome) {
    case Outcome::inline_:
        EXPECT_TRUE(inPlayers);
        EXPECT_FALSE(docked);
        // A missing entry is read as 0, so it fails the check instead of being dereferenced. One
        // or more is accepted because the same outcome serves the returned block and the second
        // box.
        EXPECT_GE(playback.shownCount(shown.key()).value_or(0), 1);
        EXPECT_TRUE(player->isPlaying());
        break;
    case Outcome::docked:
        // Docking moves the player out of the lookup by key, and its count goes with it: there is
        // no value at all, unlike the 0 of a kept player.
        EXPECT_FALSE(inPlayers);
        EXPECT_FALSE(playback.shownCount(shown.key()));
        // Fatal, because the lines below dereference the docked entry.
        ASSERT_TRUE(docked);
        EXPECT_EQ(playback.docked()->title, u"Clip"_qs);
        EXPECT_EQ(playback.docked()->window, &window);
        EXPECT_TRUE(player->isPlaying()) << "it plays on in the mini player";
        break;
    case Outcome::kept:
        EXPECT_TRUE(inPlayers);
        EXPECT_FALSE(docked);
        // An empty optional does not equal 0, so this also checks that the entry is still there,
        // with no box showing it.
        EXPECT_EQ(playback.shownCount(shown.key()), 0);
        break;
    case Outcome::dropped:
        EXPECT_FALSE(inPlayers);
        EXPECT_FALSE(docked);
        EXPECT_FALSE(playback.shownCount(shown.key()));
        // The test still holds the old player, so its address cannot be reused and a different
        // pointer proves a different player.
        EXPECT_NE(playback.obtainPlayer(shown), player) << "a new player next time";
        break;
    }
    // Page 10 is the first of the others. It must survive even when the limit is passed: the video
    // that just left is the one to go.
    EXPECT_EQ(playback.player(film(10).key()) != nullptr, c.otherUnshown > 0) << "others are not touched";
}

// The two rows with unshown videos mark the limit from both sides: 3 others and this one make
// four, which are kept; 4 others and this one make five, and this one is dropped.
INSTANTIATE_TEST_SUITE_P(Cases, VideoSettleTest, testing::Values(
    SettleCase{"PlayingLeavesAndComesBack", true, false, false, 0, false, true, Outcome::inline_},
    SettleCase{"PlayingWithASecondBoxShown", true, false, false, 0, true, false, Outcome::inline_},
    SettleCase{"PlayingLeaves", true, false, false, 0, false, false, Outcome::docked},
    SettleCase{"NeverStarted", false, false, false, 0, false, false, Outcome::dropped},
    SettleCase{"PausedWithProgress", true, true, false, 0, false, false, Outcome::kept},
    SettleCase{"PausedWithFourUnshown", true, true, false, 3, false, false, Outcome::kept},
    SettleCase{"PausedWithFiveUnshown", true, true, false, 4, false, false, Outcome::dropped},
    SettleCase{"PlayingInPictureInPicture", true, false, true, 0, false, false, Outcome::kept}),
    test::ByCaseName());

TEST_F(VideoPlaybackTest, APageShownAgainTakesItsDockedVideoBackAtTheSameTime)
{
    const Film shown = film();
    const std::shared_ptr<VideoPlayer> player = playback.obtainPlayer(shown);
    playback.enterWindow(shown);
    player->play();
    ASSERT_TRUE(test::videoPlaysPast(*player, 0.2));
    EXPECT_EQ(starts, 1) << "page audio hears of the start";
    playback.leaveWindow(shown, &window);
    settle();
    ASSERT_TRUE(playback.docked());
    // Taken after docking, so the later comparison shows that the same playback went on; a new
    // player would begin at 0.
    const double dockedAt = player->position();

    // Asking for the player is enough to take it out of the dock, before any window is entered.
    EXPECT_EQ(playback.obtainPlayer(shown), player);
    EXPECT_FALSE(playback.docked());
    playback.enterWindow(shown);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_GE(player->position(), dockedAt);
    EXPECT_EQ(playback.shownCount(shown.key()), 1);
}

TEST_F(VideoPlaybackTest, DockingASecondVideoPausesAndReleasesTheFirst)
{
    const Film first = film(1), second = film(2);
    const std::shared_ptr<VideoPlayer> one = playback.obtainPlayer(first);
    const std::shared_ptr<VideoPlayer> two = playback.obtainPlayer(second);
    // Both go through the same steps in turn. In the second round the dock is already occupied by
    // the first video, which has to give way.
    for (const auto& [each, player] : {std::pair{first, one}, std::pair{second, two}}) {
        playback.enterWindow(each);
        player->play();
        ASSERT_TRUE(test::videoPlaysPast(*player, 0.1));
        playback.leaveWindow(each, &window);
        settle();
        ASSERT_TRUE(playback.docked());
        EXPECT_EQ(playback.docked()->player, player);
    }
    EXPECT_TRUE(test::videoStandsPaused(*one));
    EXPECT_FALSE(playback.player(first.key()));
    EXPECT_NE(playback.obtainPlayer(first), one) << "released: a new player";
}

TEST_F(VideoPlaybackTest, ClosingTheDockedVideoPausesItAndTheNextPlayerStartsAfresh)
{
    const Film shown = film();
    const std::shared_ptr<VideoPlayer> player = playback.obtainPlayer(shown);
    playback.enterWindow(shown);
    player->play();
    ASSERT_TRUE(test::videoPlaysPast(*player, 0.2));
    playback.leaveWindow(shown, &window);
    settle();
    ASSERT_TRUE(playback.docked());

    playback.closeDocked();
    EXPECT_FALSE(playback.docked());
    // The test's own pointer keeps the closed player alive, so its pause can still be seen after
    // the registry let go of it.
    EXPECT_TRUE(test::videoStandsPaused(*player));
    const std::shared_ptr<VideoPlayer> fresh = playback.obtainPlayer(shown);
    EXPECT_NE(fresh, player);
    EXPECT_EQ(fresh->position(), 0);
}

TEST_F(VideoPlaybackTest, PictureInPictureEndingDocksAPlayingVideoAndKeepsAPausedOne)
{
    const Film shown = film();
    const std::shared_ptr<VideoPlayer> player = playback.obtainPlayer(shown);
    playback.enterWindow(shown);
    player->play();
    ASSERT_TRUE(test::videoPlaysPast(*player, 0.1));
    playback.addPictureInPicture(player.get());
    playback.leaveWindow(shown, &window);
    settle();
    // The same steps without picture in picture would have docked it, as it was playing.
    EXPECT_FALSE(playback.docked());

    // Ending while paused keeps it for its page.
    player->pause();
    ASSERT_TRUE(test::videoStandsPaused(*player));
    playback.removePictureInPicture(player.get());
    // A window is passed here as well, so it is the pause alone that keeps the video out of the
    // dock.
    playback.pictureInPictureStopped(shown, &window);
    EXPECT_FALSE(playback.docked());
    EXPECT_EQ(playback.player(shown.key()), player);

    // Ending while it plays and no box shows it docks it.
    playback.addPictureInPicture(player.get());
    player->play();
    ASSERT_TRUE(test::videoPlaysPast(*player, 0.2));
    playback.removePictureInPicture(player.get());
    // Nothing has entered a window since the block left, so no box shows the video. Without a
    // window to belong to, it docks with a null one.
    playback.pictureInPictureStopped(shown, nullptr);
    ASSERT_TRUE(playback.docked());
    EXPECT_EQ(playback.docked()->player, player);
    EXPECT_FALSE(playback.docked()->window) << "docked for every window";
}

TEST_F(VideoPlaybackTest, ForgettingPausesAndDropsButLeavesTheDockedVideo)
{
    const Film docked = film(1), shown = film(2);
    std::shared_ptr<VideoPlayer> away, player;
    ASSERT_NO_FATAL_FAILURE(dockOneAndPlayAnother(docked, shown, away, player));
    playback.forget(shown);
    // The docked film's key no longer leads to its player, which must play on undisturbed.
    playback.forget(docked);
    EXPECT_TRUE(test::videoStandsPaused(*player));
    EXPECT_FALSE(playback.player(shown.key()));
    EXPECT_FALSE(playback.shownCount(shown.key()));
    ASSERT_TRUE(playback.docked());
    EXPECT_TRUE(away->isPlaying());
}

TEST_F(VideoPlaybackTest, PausingEverythingPausesTheDockedVideoTooAndRemovesNothing)
{
    const Film docked = film(1), shown = film(2);
    std::shared_ptr<VideoPlayer> away, player;
    ASSERT_NO_FATAL_FAILURE(dockOneAndPlayAnother(docked, shown, away, player));

    playback.pauseAll();
    EXPECT_TRUE(test::videoStandsPaused(*player));
    EXPECT_TRUE(test::videoStandsPaused(*away));
    // Pausing is no removal: the shown video stays under its key and the other stays docked, so
    // both can be resumed.
    EXPECT_EQ(playback.player(shown.key()), player);
    ASSERT_TRUE(playback.docked());
    EXPECT_EQ(playback.docked()->player, away);
}

TEST_F(VideoPlaybackTest, KeysWithoutAPageMatchEachOther)
{
    Film loose = film();
    // Everything but the page stays the same as in film(). Two absent pages must compare equal, or
    // each request would make another player.
    loose.page.reset();
    const std::shared_ptr<VideoPlayer> player = playback.obtainPlayer(loose);
    EXPECT_EQ(playback.obtainPlayer(loose), player);
    EXPECT_NE(playback.obtainPlayer(film()), player) << "a page's video is another key";
}

TEST_F(VideoPlaybackTest, ALocalVideoPlaysOnlyInALocalPage)
{
    const URL local = *urlFromQUrl(QUrl::fromLocalFile(folder->write(u"local.mp4"_qs, *video)));
    const URL localPage = *urlFromQUrl(QUrl::fromLocalFile(folder->file(u"page.md"_qs)));
    // Both films name the same file and differ in page and origin only, so the page decides which
    // one may play.
    const Film onTheWeb{address(server.url(u"/page.md")), local, u"Clip"_qs, originKey(address(server.url(u"/page.md")))};
    const Film atHome{localPage, local, u"Clip"_qs, QStringLiteral("file://")};

    const std::shared_ptr<VideoPlayer> refused = playback.obtainPlayer(onTheWeb);
    refused->watch();
    refused->play();
    const std::shared_ptr<VideoPlayer> allowed = playback.obtainPlayer(atHome);
    allowed->watch();
    allowed->play();
    // The refused player was started first, so by the time the allowed one has got this far, it
    // has had its chance to play and the checks below do not come too early.
    ASSERT_TRUE(test::videoPlaysPast(*allowed, 0.2));
    EXPECT_FALSE(allowed->frame().isNull());
    EXPECT_EQ(allowed->videoSize(), QSize(64, 36));
    EXPECT_TRUE(refused->refused());
    EXPECT_FALSE(refused->isPlaying());
    EXPECT_TRUE(refused->frame().isNull());
    EXPECT_EQ(refused->mediaPlayer().source(), QUrl()) << "the backend never saw the address";
    refused->unwatch();
    allowed->unwatch();
}

}  // namespace
}  // namespace verrin
