// Videos in pages in real windows, on loopback pages whose short H.264
// videos come from a loopback server, into the media backend's silent sink,
// with the video registry's settling delay on the test's own clock: playing
// in place, scrolling away and back, docking to the mini player when the
// page is left and being taken back (by the mini player's button, a new
// tab, going back, a reload) to play on in its block, closing the mini
// player and its place and transition, blocks sized before they play and
// kept still under a held control, one player for the same video twice,
// audio pausing video, a closing window's videos, a local video on a web
// page, a portrait video from a phone, the time beside the seek bar, and a
// video streamed as HLS.

#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/media/AudioPlayer.h"
#include "Verrin/media/VideoPlayback.h"
#include "Verrin/mediaviews/MiniPlayer.h"
#include "Verrin/mediaviews/VideoBoxes.h"
#include "Verrin/mediaviews/VideoSurface.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "tests/app/window/ShownTab.h"
#include "tests/media/MediaTestSetup.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/PrivateSecretService.h"
#include "tests/support/TestPictures.h"
#include "base/Settings.h"
#include "base/motion/DesktopMotion.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace verrin {
namespace {

using test::address;

// The audio player finds no session bus, as in CI, and never the user's.
const bool bareBus = [] {
    test::useBareSessionBus();
    return true;
}();

// A page with videos may take long to show on a busy machine.
constexpr std::chrono::seconds pageTimeout{60};

// Paragraphs enough to scroll a video well out of the window.
QByteArray filler(int paragraphs)
{
    QByteArray text;
    for (int i = 0; i < paragraphs; ++i)
        text += "A paragraph that stands between the videos, long enough to fill a line or two of the page.\n\n";
    return text;
}

class VideoInAWindow : public testing::Test {
protected:
    test::LoopBlockAllowance mediaWaits{test::mediaStateChangeBlock};
    static void SetUpTestSuite()
    {
        folder = new test::TempFolder;
        clip = new QByteArray(test::testMP4(folder->path(), 4, QSize(64, 36)));
        portrait = new QByteArray(test::testMP4(folder->path(), 4, QSize(64, 36), 90));
        square = new QByteArray(test::testMP4(folder->path(), 4, QSize(64, 48)));
        stream = new QList<test::Route>(test::testHLS(folder->path(), 4, QSize(64, 36)));
    }
    static void TearDownTestSuite()
    {
        delete stream;
        delete square;
        delete portrait;
        delete clip;
        delete folder;
    }

    VideoInAWindow()
    {
        playback.setWaiter(clock.waiter());
        // The shared audio player makes its media backend when it first
        // loads, which holds the thread while the backend starts (over half
        // a second under the sanitizers): made here, outside the waits that
        // watch the event loop.
        AudioPlayer::shared().mediaPlayer();
    }
    ~VideoInAWindow() override
    {
        // Nothing left playing docks in a later test once the windows go.
        playback.pauseAll();
        playback.closeDocked();
        playback.setWaiter(VideoPlayback::afterSettleDelay(&playback));
        AudioPlayer::shared().stop();
    }
    void SetUp() override
    {
        ASSERT_FALSE(clip->isEmpty()) << "ffmpeg made no video";
        ASSERT_FALSE(portrait->isEmpty()) << "ffmpeg made no portrait video";
        ASSERT_FALSE(square->isEmpty()) << "ffmpeg made no 4:3 video";
        ASSERT_FALSE(stream->isEmpty()) << "ffmpeg made no HLS stream";
    }

    // Once every box of `key` has left its window, the settling delay passes.
    void settleAfterLeaving(const VideoPlayback::Key& key)
    {
        ASSERT_TRUE(test::waitUntil([&] { return playback.shownCount(key) == 0; }));
        settle();
    }
    void settle() { clock.pass(); }

    QByteArray videoAt(const char* path) const { return videos.url(QString::fromLatin1(path)).toEncoded(); }
    BrowserTab& open(const QString& page)
    {
        BrowserTab* tab = test::openShownTab(registry, address(page), QSize(900, 700));
        EXPECT_EQ(tab->model().phase(), BrowserModel::Phase::loaded());
        return *tab;
    }
    static MiniPlayer& miniPlayerOf(BrowserWindow& window) { return *window.findChild<MiniPlayer*>(); }
    static LinkTextView& textOf(BrowserTab& tab) { return tab.pageView()->textView(); }
    // The boxes of the page once `count` are on screen.
    // Where the page lays out the video block of `box`, in the viewport's coordinates.
    static QRect placeOf(BrowserTab& tab, const VideoBox& box)
    {
        LinkTextView& text = textOf(tab);
        if (!text.pageLayout())
            return {};
        for (const PageLayout::PlacedPicture& placed : text.pageLayout()->picturesIn(text.visibleRect()))
            if (placed.attachment->video && filmOf(*placed.attachment).key() == box.film().key())
                return QRectF(placed.rect.topLeft() - text.visibleRect().topLeft(), placed.rect.size()).toAlignedRect();
        return {};
    }
    // The one video block of `tab` shows `player` playing, at its place in
    // the page, painting its frames, with controls that answer a click.
    void expectPlayingInPlace(BrowserTab& tab, const std::shared_ptr<VideoPlayer>& player)
    {
        VideoBox* box = boxesOnScreen(tab, 1).value(0);
        ASSERT_TRUE(box);
        VideoSurface& surface = box->surface();
        EXPECT_EQ(surface.player(), player);
        EXPECT_TRUE(player->isPlaying());
        EXPECT_TRUE(test::waitUntil([&] { return box->geometry() == placeOf(tab, *box); }))
            << "at " << box->geometry().y() << " for " << box->geometry().height() << ", placed at "
            << placeOf(tab, *box).y() << " for " << placeOf(tab, *box).height();
        EXPECT_TRUE(surface.isVisible());
        EXPECT_TRUE(surface.playButton()->isVisible());
        EXPECT_LE(surface.playButton()->mapTo(box, QPoint()).y() + surface.playButton()->height(), box->height())
            << "its controls inside the block";
        const int painted = surface.paintedFrames();
        EXPECT_TRUE(test::waitUntil([&] { return surface.paintedFrames() > painted + 2; })) << "frames painted";
        QTest::mouseClick(surface.playButton(), Qt::LeftButton);
        EXPECT_TRUE(test::videoStandsPaused(*player)) << "its pause control works";
        QTest::mouseClick(surface.playButton(), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return player->isPlaying(); })) << "and its play control";
    }
    // Plays the one video of `tab`, leaves its page for "/plain.md" and lets it dock.
    std::shared_ptr<VideoPlayer> playAndDock(BrowserTab& tab)
    {
        VideoBox* box = boxesOnScreen(tab, 1).value(0);
        if (!box)
            return nullptr;
        const std::shared_ptr<VideoPlayer> player = box->surface().player();
        const VideoPlayback::Key key = box->film().key();
        QTest::mouseClick(box->surface().playButton(), Qt::LeftButton);
        EXPECT_TRUE(test::videoPlaysPast(*player, 0.1));
        tab.model().open(address(u"http://a.test/plain.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
        EXPECT_TRUE(test::waitForLoad(tab.model()));
        settleAfterLeaving(key);
        EXPECT_TRUE(playback.docked() && playback.docked()->player == player);
        return player;
    }

    static QList<VideoBox*> boxesOnScreen(BrowserTab& tab, qsizetype count)
    {
        QList<VideoBox*> boxes;
        EXPECT_TRUE(test::waitUntil([&] {
            boxes = textOf(tab).videoBoxes().boxes();
            return boxes.size() == count && std::all_of(boxes.begin(), boxes.end(), [](VideoBox* box) {
                return box->isVisible();
            });
        }, pageTimeout));
        return boxes;
    }
    VideoBox* boxOf(BrowserTab& tab, const QString& title)
    {
        for (VideoBox* box : textOf(tab).videoBoxes().boxes())
            if (box->film().title == title)
                return box;
        return nullptr;
    }
    void scrollTo(BrowserTab& tab, int value)
    {
        textOf(tab).verticalScrollBar()->setValue(value);
        QCoreApplication::processEvents();
    }

    static inline test::TempFolder* folder = nullptr;
    static inline QByteArray* clip = nullptr;
    // Made as a phone makes a portrait video: landscape frames that the
    // stream says to show turned a quarter.
    static inline QByteArray* portrait = nullptr;
    static inline QByteArray* square = nullptr;  // 4:3
    static inline QList<test::Route>* stream = nullptr;
    test::BrowserRig rig;
    test::LoopbackServer videos{QList<test::Route>{test::rangedFile("/clip.mp4", *clip, "video/mp4"),
        test::rangedFile("/other.mp4", *clip, "video/mp4"), test::rangedFile("/portrait.mp4", *portrait, "video/mp4"),
        test::rangedFile("/square.mp4", *square, "video/mp4")}
        + *stream};
    WindowRegistry registry{std::nullopt, rig.services()};
    VideoPlayback& playback = VideoPlayback::shared();
    test::SettleClock clock;
};

TEST_F(VideoInAWindow, PlaysInPlaceDocksWhenItsPageIsLeftAndIsTakenBack)
{
    rig.plainA.setRoutes({
        test::route("/videos.md", test::textAnswer("# Two clips\n\n![First](" + videoAt("/clip.mp4") + ")\n\n"
                                                   + filler(60) + "![Second](" + videoAt("/other.mp4") + ")\n")),
        test::route("/plain.md", test::textAnswer("# No video here")),
    });
    BrowserTab& tab = open(u"http://a.test/videos.md"_qs);
    BrowserWindow& window = *tab.browserWindow();
    VideoBox* first = boxesOnScreen(tab, 1).value(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->film().title, u"First"_qs);
    // Laid out at the video's own ratio once its player knows it.
    ASSERT_TRUE(test::waitUntil([&] { return first->height() > 0 && std::abs(first->width() * 36 - first->height() * 64) < 64; }));

    const std::shared_ptr<VideoPlayer> player = first->surface().player();
    const VideoPlayback::Key key = first->film().key();
    QTest::mouseClick(first->surface().playButton(), Qt::LeftButton);
    ASSERT_TRUE(test::videoPlaysPast(*player, 0.2));
    EXPECT_EQ(first->surface().playButton()->toolTip(), u"Pause"_qs);

    // Scrolled away and back before the delay passes: it plays on in place.
    scrollTo(tab, textOf(tab).verticalScrollBar()->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return !boxOf(tab, u"First"_qs); }));
    EXPECT_EQ(playback.shownCount(key), 0);
    scrollTo(tab, 0);
    ASSERT_TRUE(test::waitUntil([&] { return boxOf(tab, u"First"_qs) != nullptr; }));
    settle();
    EXPECT_FALSE(playback.docked());
    EXPECT_EQ(boxOf(tab, u"First"_qs)->surface().player(), player);
    EXPECT_TRUE(player->isPlaying());

    // The page left: the video docks in this window's mini player.
    tab.model().open(address(u"http://a.test/plain.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
    ASSERT_TRUE(test::waitForLoad(tab.model()));
    settleAfterLeaving(key);
    ASSERT_TRUE(playback.docked());
    EXPECT_EQ(playback.docked()->player, player);
    EXPECT_EQ(playback.docked()->window, &window);
    MiniPlayer& mini = miniPlayerOf(window);
    EXPECT_TRUE(mini.isVisible());
    EXPECT_EQ(mini.titleLabel()->text(), u"First"_qs);
    EXPECT_EQ(mini.surface().player(), player);
    EXPECT_TRUE(player->isPlaying());

    // Back to its page from the mini player: taken back, playing on from where it was.
    const double dockedAt = player->position();
    QTest::mouseClick(mini.backButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitForLoad(tab.model()));
    ASSERT_TRUE(test::waitUntil([&] { return !playback.docked(); }));
    EXPECT_TRUE(test::waitUntil([&] { return !mini.isVisible(); })) << "gone once its transition has run";
    VideoBox* again = boxesOnScreen(tab, 1).value(0);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->surface().player(), player);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_GE(player->position(), dockedAt);

    // Left again and the mini player closed: the next play starts at 0.
    tab.model().open(address(u"http://a.test/plain.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
    ASSERT_TRUE(test::waitForLoad(tab.model()));
    settleAfterLeaving(key);
    ASSERT_TRUE(playback.docked());
    QTest::mouseClick(mini.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(playback.docked());
    EXPECT_TRUE(test::waitUntil([&] { return !mini.isVisible(); }));
    EXPECT_TRUE(test::videoStandsPaused(*player));
    tab.model().goBack(1);
    ASSERT_TRUE(test::waitForLoad(tab.model()));
    VideoBox* fresh = boxesOnScreen(tab, 1).value(0);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->surface().player(), player);
    EXPECT_EQ(fresh->surface().player()->position(), 0);
}

// A docked video goes back to its page's block however the page is shown
// again, and the block shows it there playing, whole, with its controls.
struct TakingBack {
    const char* name;
    // Shows the video's page again; returns the tab that shows it.
    std::function<BrowserTab&(BrowserTab& tab, MiniPlayer& mini, WindowRegistry& registry)> showPage;
};

TEST_F(VideoInAWindow, ADockedVideoIsTakenBackByItsPageWhereverItIsShown)
{
    const QByteArray page = "# A clip\n\n![Clip](" + videoAt("/square.mp4") + ")\n\nThe line under the clip.\n\n"
        + filler(3);
    rig.plainA.setRoutes({
        test::route("/video.md", test::textAnswer(page)),
        test::route("/plain.md", test::textAnswer("# No video here")),
    });
    const TakingBack ways[] = {
        {"TheMiniPlayersButton", [](BrowserTab& tab, MiniPlayer& mini, WindowRegistry&) -> BrowserTab& {
             QTest::mouseClick(mini.backButton(), Qt::LeftButton);
             EXPECT_TRUE(test::waitForLoad(tab.model()));
             return tab;
         }},
        {"ANewTab", [](BrowserTab& tab, MiniPlayer&, WindowRegistry& registry) -> BrowserTab& {
             BrowserWindow& window = *tab.browserWindow();
             registry.openInNewTab(&tab, address(u"http://a.test/video.md"_qs), false);
             EXPECT_TRUE(test::waitUntil([&] { return window.currentTab() != &tab; }));
             BrowserTab& opened = *window.currentTab();
             EXPECT_TRUE(test::waitForLoad(opened.model()));
             return opened;
         }},
        {"GoingBack", [](BrowserTab& tab, MiniPlayer&, WindowRegistry&) -> BrowserTab& {
             tab.model().goBack(1);
             EXPECT_TRUE(test::waitForLoad(tab.model()));
             return tab;
         }},
    };
    for (const TakingBack& way : ways) {
        SCOPED_TRACE(way.name);
        BrowserTab& tab = open(u"http://a.test/video.md"_qs);
        const std::shared_ptr<VideoPlayer> player = playAndDock(tab);
        ASSERT_TRUE(player);
        const VideoPlayback::Key key = playback.docked()->key;
        MiniPlayer& mini = miniPlayerOf(*tab.browserWindow());
        ASSERT_TRUE(test::waitUntil([&] { return mini.isVisible() && !mini.isTransitioning(); }));
        BrowserTab& shown = way.showPage(tab, mini, registry);
        ASSERT_TRUE(test::waitUntil([&] { return !playback.docked(); }));
        EXPECT_TRUE(test::waitUntil([&] { return !mini.isVisible(); }));
        expectPlayingInPlace(shown, player);
        // Left once more, it docks again.
        shown.model().open(address(u"http://a.test/plain.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
        ASSERT_TRUE(test::waitForLoad(shown.model()));
        settleAfterLeaving(key);
        EXPECT_TRUE(playback.docked() && playback.docked()->player == player);
        playback.closeDocked();
        tab.browserWindow()->close();
    }
}

// A page reloaded while its video plays keeps it playing in its block.
TEST_F(VideoInAWindow, AReloadKeepsThePlayingVideoInItsBlock)
{
    rig.plainA.setRoutes({test::route("/video.md", test::textAnswer("# A clip\n\n![Clip](" + videoAt("/square.mp4")
                                                                     + ")\n\nThe line under the clip.\n"))});
    BrowserTab& tab = open(u"http://a.test/video.md"_qs);
    VideoBox* box = boxesOnScreen(tab, 1).value(0);
    ASSERT_TRUE(box);
    const std::shared_ptr<VideoPlayer> player = box->surface().player();
    QTest::mouseClick(box->surface().playButton(), Qt::LeftButton);
    ASSERT_TRUE(test::videoPlaysPast(*player, 0.1));
    tab.model().reload();
    ASSERT_TRUE(test::waitForLoad(tab.model()));
    expectPlayingInPlace(tab, player);
    settle();
    EXPECT_FALSE(playback.docked());
}

// Before it plays, a video's block already stands at the size it keeps
// while playing: the video's own ratio, read from its metadata, over its
// poster's.
struct SizedBeforePlay {
    const char* name;
    const char* video;
    bool poster;  // a 4:3 poster
    QSize shown;  // the video's picture
};

TEST_F(VideoInAWindow, AVideoBlockHasItsSizeBeforeItPlays)
{
    const SizedBeforePlay cases[] = {
        {"AFourByThreeVideo", "/square.mp4", false, {64, 48}},
        {"ASixteenByNineVideoWithAFourByThreePoster", "/clip.mp4", true, {64, 36}},
    };
    for (const SizedBeforePlay& each : cases) {
        SCOPED_TRACE(each.name);
        const QByteArray video = videoAt(each.video);
        const QByteArray block = each.poster ? "[![Sized](/poster.png)](" + video + ")" : "![Sized](" + video + ")";
        rig.plainA.setRoutes({
            test::route("/sized.md", test::textAnswer("# Sized\n\n" + block + "\n\nThe line under it.\n")),
            test::route("/poster.png", test::textAnswer(test::pngBytes(400, 300, Qt::blue), "image/png")),
        });
        BrowserTab& tab = open(u"http://a.test/sized.md"_qs);
        VideoBox* box = boxesOnScreen(tab, 1).value(0);
        ASSERT_TRUE(box);
        const auto atRatio = [&] {
            const int off = std::abs(box->width() * each.shown.height() - box->height() * each.shown.width());
            return box->height() > 0 && off < each.shown.width() && box->geometry() == placeOf(tab, *box);
        };
        ASSERT_TRUE(test::waitUntil(atRatio)) << box->width() << "x" << box->height() << " before playing";
        EXPECT_FALSE(box->surface().player()->isPlaying());
        const QRect before = box->geometry();
        QTest::mouseClick(box->surface().playButton(), Qt::LeftButton);
        ASSERT_TRUE(test::videoPlaysPast(*box->surface().player(), 0.3));
        ASSERT_TRUE(test::waitUntil([&] { return box->surface().paintedFrames() > 2; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(box->geometry(), before) << "the page does not move as it plays";
        EXPECT_EQ(placeOf(tab, *box), before);
        tab.browserWindow()->close();
    }
}

TEST_F(VideoInAWindow, TheSameVideoTwiceSharesOnePlayerAndAudioPausesIt)
{
    rig.plainA.setRoutes({test::route("/twice.md", test::textAnswer("# Twice\n\n![Once](" + videoAt("/clip.mp4")
                                                                     + ")\n\n![Again](" + videoAt("/clip.mp4") + ")\n"))});
    BrowserTab& tab = open(u"http://a.test/twice.md"_qs);
    const QList<VideoBox*> boxes = boxesOnScreen(tab, 2);
    ASSERT_EQ(boxes.size(), 2);
    const std::shared_ptr<VideoPlayer> player = boxes[0]->surface().player();
    EXPECT_EQ(boxes[1]->surface().player(), player);
    EXPECT_EQ(playback.shownCount(boxes[0]->film().key()), 2);

    QTest::mouseClick(boxes[1]->surface().playButton(), Qt::LeftButton);
    ASSERT_TRUE(test::videoPlaysPast(*player, 0.1));
    EXPECT_TRUE(test::waitUntil([&] { return boxes[0]->surface().playButton()->toolTip() == u"Pause"_qs; }))
        << "both boxes show the one player";

    // Page audio starting pauses the video.
    const URL tone = *urlFromQUrl(videos.url(u"/tone.wav"));
    videos.setRoutes({test::rangedFile("/clip.mp4", *clip, "video/mp4"),
                      test::rangedFile("/tone.wav", test::toneWAV(4), "audio/wav")});
    AudioPlayer::shared().load(test::episodeOf(tone, address(u"http://a.test/twice.md"_qs)));
    ASSERT_TRUE(test::waitUntil([] { return AudioPlayer::shared().isPlaying(); }));
    EXPECT_TRUE(test::videoStandsPaused(*player));
    EXPECT_EQ(playback.player(boxes[0]->film().key()), player) << "paused, not removed";
}

TEST_F(VideoInAWindow, ClosingAWindowForgetsItsVideosButNotTheDockedOne)
{
    rig.plainA.setRoutes({
        test::route("/one.md", test::textAnswer("# One\n\n![One](" + videoAt("/clip.mp4") + ")\n")),
        test::route("/two.md", test::textAnswer("# Two\n\n![Two](" + videoAt("/other.mp4") + ")\n")),
    });
    BrowserTab& tab = open(u"http://a.test/one.md"_qs);
    VideoBox* one = boxesOnScreen(tab, 1).value(0);
    ASSERT_TRUE(one);
    const VideoPlayback::Key key = one->film().key();
    const std::shared_ptr<VideoPlayer> docked = one->surface().player();
    docked->play();
    ASSERT_TRUE(test::videoPlaysPast(*docked, 0.1));
    tab.model().open(address(u"http://a.test/two.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
    ASSERT_TRUE(test::waitForLoad(tab.model()));
    settleAfterLeaving(key);
    ASSERT_TRUE(playback.docked());

    VideoBox* box = boxesOnScreen(tab, 1).value(0);
    ASSERT_TRUE(box);
    const VideoPlayback::Key shown = box->film().key();
    const std::shared_ptr<VideoPlayer> player = box->surface().player();
    player->play();
    ASSERT_TRUE(test::videoPlaysPast(*player, 0.1));

    QPointer<BrowserWindow> window = tab.browserWindow();
    window->close();
    ASSERT_TRUE(test::waitUntil([&] { return !window || !window->isVisible(); }));
    EXPECT_TRUE(test::videoStandsPaused(*player));
    EXPECT_FALSE(playback.player(shown));
    EXPECT_FALSE(playback.shownCount(shown));
    settle();
    ASSERT_TRUE(playback.docked()) << "the docked video plays on";
    EXPECT_EQ(playback.docked()->player, docked);
    EXPECT_TRUE(docked->isPlaying());
}

// A drag of the mini player: `steps` pointer moves of `step` each
// `stepMilliseconds` apart, released `restMilliseconds` after the last.
struct MiniPlayerDrag {
    const char* name;
    QPointF step;
    int steps;
    int stepMilliseconds;
    int restMilliseconds;
    MiniPlayer::Corner corner;
};

void sendMouse(QWidget& widget, QEvent::Type type, QPointF at, quint64 time)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    event.setTimestamp(time);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST_F(VideoInAWindow, TheMiniPlayerSpringsToTheCornerWhereTheMotionWouldRest)
{
    rig.plainA.setRoutes({
        test::route("/one.md", test::textAnswer("# One\n\n![One](" + videoAt("/clip.mp4") + ")\n")),
        test::route("/plain.md", test::textAnswer("# No video here\n\n" + filler(60))),
    });
    BrowserTab& tab = open(u"http://a.test/one.md"_qs);
    VideoBox* one = boxesOnScreen(tab, 1).value(0);
    ASSERT_TRUE(one);
    const VideoPlayback::Key key = one->film().key();
    const std::shared_ptr<VideoPlayer> player = one->surface().player();
    player->play();
    ASSERT_TRUE(test::videoPlaysPast(*player, 0.1));
    tab.model().open(address(u"http://a.test/plain.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
    ASSERT_TRUE(test::waitForLoad(tab.model()));
    settleAfterLeaving(key);
    Settings::standard().remove(QLatin1String(MiniPlayer::cornerKey));
    MiniPlayer& mini = miniPlayerOf(*tab.browserWindow());
    ASSERT_TRUE(mini.isVisible());
    QWidget& content = *mini.parentWidget();
    const QWidget& viewport = *textOf(tab).viewport();
    const QRect page(viewport.mapTo(&content, QPoint()), viewport.size());
    QScrollBar& scrollBar = *textOf(tab).verticalScrollBar();
    ASSERT_TRUE(scrollBar.isVisible()) << "a page long enough to scroll";
    const QRect bar(scrollBar.mapTo(&content, QPoint()), scrollBar.size());
    EXPECT_EQ(mini.corner(), MiniPlayer::Corner::bottomTrailing) << "with nothing stored";
    EXPECT_EQ(mini.geometry().right(), page.right() - MiniPlayer::outerMargin) << "inside the page, clear of its scroll bar";
    EXPECT_EQ(mini.geometry().bottom(), page.bottom() - MiniPlayer::outerMargin);
    EXPECT_FALSE(mini.geometry().intersects(bar));
    EXPECT_EQ(mini.width(), MiniPlayer::panelWidth);
    // What is painted over the scroll bar is the scroll bar.
    ASSERT_TRUE(test::waitUntil([&] { return !mini.isTransitioning(); }));
    const QImage painted = content.grab(bar).toImage();
    const QImage alone = scrollBar.grab().toImage();
    EXPECT_EQ(painted.convertToFormat(QImage::Format_RGB32), alone.convertToFormat(QImage::Format_RGB32));

    const MiniPlayerDrag drags[] = {
        {"TooShortToDrag", {-3, 0}, 1, 16, 0, MiniPlayer::Corner::bottomTrailing},
        {"SlowAndShort", {-10, 0}, 3, 16, 200, MiniPlayer::Corner::bottomTrailing},
        {"FlickTowardsTheLeft", {-20, 0}, 3, 16, 0, MiniPlayer::Corner::bottomLeading},
        {"FlickUpwards", {0, -12}, 3, 16, 0, MiniPlayer::Corner::topLeading},
        {"SlowAcrossToTheRight", {100, 0}, 8, 50, 200, MiniPlayer::Corner::topTrailing},
    };
    quint64 time = 1000;
    for (const MiniPlayerDrag& drag : drags) {
        SCOPED_TRACE(drag.name);
        QPointF at(mini.width() / 2.0, mini.height() - 10.0);
        sendMouse(mini, QEvent::MouseButtonPress, at, time);
        for (int i = 0; i < drag.steps; ++i) {
            at += drag.step;
            time += quint64(drag.stepMilliseconds);
            sendMouse(mini, QEvent::MouseMove, at, time);
        }
        time += quint64(drag.restMilliseconds);
        sendMouse(mini, QEvent::MouseButtonRelease, at, time);
        EXPECT_EQ(mini.corner(), drag.corner);
        ASSERT_TRUE(test::waitUntil([&] { return !mini.isSpringing(); }));
        EXPECT_EQ(mini.pos(), mini.restingPlace());
        time += 1000;
    }
    EXPECT_EQ(Settings::standard().value(QLatin1String(MiniPlayer::cornerKey)).toString(), u"topTrailing"_qs)
        << "kept for every window";
    Settings::standard().remove(QLatin1String(MiniPlayer::cornerKey));
}

// How much of `picture` is painted: its alpha summed, as a share of all of it.
double paintedShare(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    double alpha = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            alpha += qAlpha(argb.pixel(x, y));
    return alpha / (255.0 * argb.width() * argb.height());
}

// Qt's animations on the test's clock: each step lets the event loop turn
// (where animations just begun start their timer) and moves them on by one
// frame, however long the machine takes to paint it.
class SteppedAnimations final : public QAnimationDriver {
public:
    static constexpr qint64 frameMilliseconds = 16;
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    void step()
    {
        QCoreApplication::processEvents();
        m_now += frameMilliseconds;
        advance();
    }
    qint64 elapsed() const override { return m_now; }

protected:
    void start() override
    {
        m_now = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_now = 0;
};

// The mini player comes in fading and growing from its corner, and goes
// the same way; when the desktop asks for less motion it comes and goes at once.
TEST_F(VideoInAWindow, TheMiniPlayerComesAndGoesThroughItsTransition)
{
    rig.plainA.setRoutes({
        test::route("/one.md", test::textAnswer("# One\n\n![One](" + videoAt("/clip.mp4") + ")\n")),
        test::route("/plain.md", test::textAnswer("# No video here")),
    });
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "LessMotion" : "Motion");
        DesktopMotion::shared().setReduced(reduced);
        BrowserTab& tab = open(u"http://a.test/one.md"_qs);
        MiniPlayer& mini = miniPlayerOf(*tab.browserWindow());
        SteppedAnimations frames;
        ASSERT_TRUE(playAndDock(tab));
        ASSERT_TRUE(mini.isVisible());
        // What the panel paints, frame after frame, as it comes in; the
        // spring is at rest well within two seconds.
        constexpr int framesAtMost = 2000 / SteppedAnimations::frameMilliseconds;
        std::vector<double> coming;
        do {
            coming.push_back(paintedShare(mini.grab().toImage()));
            frames.step();
        } while (mini.isTransitioning() && coming.size() < framesAtMost);
        EXPECT_FALSE(mini.isTransitioning());
        const double still = paintedShare(mini.grab().toImage());
        EXPECT_GT(still, 0.8);
        if (reduced) {
            EXPECT_EQ(coming.front(), still) << "at once";
        } else {
            ASSERT_GE(coming.size(), 2u);
            EXPECT_LT(coming.front(), still * 0.8) << "faded and smaller at first";
            EXPECT_TRUE(std::any_of(coming.begin(), coming.end(), [&](double share) {
                return share > coming.front() + 0.1 && share < still - 0.01;
            })) << "growing over several frames";
        }
        QTest::mouseClick(mini.closeButton(), Qt::LeftButton);
        if (reduced) {
            EXPECT_FALSE(mini.isVisible()) << "gone at once";
        } else {
            std::vector<double> going;
            while (mini.isVisible() && going.size() < framesAtMost) {
                going.push_back(paintedShare(mini.grab().toImage()));
                frames.step();
            }
            EXPECT_FALSE(mini.isVisible());
            ASSERT_GE(going.size(), 2u);
            EXPECT_LT(going.back(), still * 0.8) << "faded and smaller at last";
        }
        tab.browserWindow()->close();
    }
    DesktopMotion::shared().setReduced(false);
}

TEST_F(VideoInAWindow, ALocalVideoOnAWebPageNeverPlays)
{
    const QUrl local = QUrl::fromLocalFile(folder->write(u"local.mp4"_qs, *clip));
    rig.plainA.setRoutes({test::route("/local.md", test::textAnswer("# Local\n\n![Mine](" + local.toEncoded() + ")\n"))});
    BrowserTab& tab = open(u"http://a.test/local.md"_qs);
    LinkTextView& text = textOf(tab);
    std::vector<PageLayout::PlacedPicture> placed;
    ASSERT_TRUE(test::waitUntil([&] {
        placed = text.pageLayout() ? text.pageLayout()->picturesIn(text.visibleRect()) : placed;
        return !placed.empty();
    }));
    EXPECT_FALSE(placed.front().attachment->video) << "a web page reaches no local video";
    EXPECT_TRUE(text.videoBoxes().boxes().isEmpty());
    EXPECT_FALSE(playback.player({address(u"http://a.test/local.md"_qs), *urlFromQUrl(local)}));
}

// A portrait video from a phone: its box stands upright at the ratio it is
// shown at, and its picture, turned as the stream says (which brings the
// red strip down the left of its frames to the foot), fills the box.
TEST_F(VideoInAWindow, APortraitVideoStandsUpright)
{
    rig.plainA.setRoutes({test::route(
        "/portrait.md", test::textAnswer("# Upright\n\n![Phone](" + videoAt("/portrait.mp4") + ")\n"))});
    BrowserTab& tab = open(u"http://a.test/portrait.md"_qs);
    VideoBox* box = boxesOnScreen(tab, 1).value(0);
    ASSERT_TRUE(box);
    QTest::mouseClick(box->surface().playButton(), Qt::LeftButton);
    ASSERT_TRUE(test::videoPlaysPast(*box->surface().player(), 0.2));
    EXPECT_EQ(box->surface().player()->videoSize(), QSize(36, 64));
    ASSERT_TRUE(test::waitUntil([&] {
        return box->height() > box->width() && std::abs(box->width() * 64 - box->height() * 36) < 64;
    })) << box->width() << "x" << box->height();
    ASSERT_TRUE(test::waitUntil([&] { return box->surface().paintedFrames() > 0; }));
    const QImage painted = box->surface().grab().toImage();
    const auto at = [&](double x, double y) {
        return painted.pixelColor(int(x * painted.width()), int(y * painted.height()));
    };
    EXPECT_NE(at(0.05, 0.4), QColor(Qt::black)) << "the picture fills the box's width";
    const QColor foot = at(0.5, 0.8);
    EXPECT_TRUE(foot.red() > 200 && foot.green() < 60 && foot.blue() < 60)
        << "the red strip at the foot, not " << foot.name().toStdString();
}

// A portrait video's frames tell its turn only once it plays: while a
// control of its block is held down, the page keeps still under the
// pointer, and the block stands upright once it is let go.
TEST_F(VideoInAWindow, ThePageKeepsStillWhileAControlIsHeld)
{
    rig.plainA.setRoutes({test::route(
        "/portrait.md", test::textAnswer("# Upright\n\n![Phone](" + videoAt("/portrait.mp4") + ")\n\nUnder it.\n"))});
    BrowserTab& tab = open(u"http://a.test/portrait.md"_qs);
    VideoBox* box = boxesOnScreen(tab, 1).value(0);
    ASSERT_TRUE(box);
    VideoSurface& surface = box->surface();
    const std::shared_ptr<VideoPlayer> player = surface.player();
    ASSERT_TRUE(test::waitUntil([&] { return !player->videoSize().isEmpty() && box->geometry() == placeOf(tab, *box); }));
    ASSERT_EQ(player->videoSize(), QSize(64, 36)) << "its metadata names no turn";
    const QRect before = box->geometry();
    QTest::mouseClick(surface.playButton(), Qt::LeftButton);
    QTest::mousePress(surface.muteButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return player->videoSize() == QSize(36, 64); }));
    const int painted = surface.paintedFrames();
    ASSERT_TRUE(test::waitUntil([&] { return surface.paintedFrames() > painted + 5; }));
    EXPECT_EQ(box->geometry(), before) << "still while held";
    EXPECT_EQ(placeOf(tab, *box), before);
    QTest::mouseRelease(surface.muteButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] {
        return box->height() > box->width() && box->geometry() == placeOf(tab, *box);
    })) << "upright once let go";
}

// The texts `label` showed when painted, with the width each had, and those
// painted cut.
class PaintedTexts final : public QObject {
public:
    explicit PaintedTexts(QLabel* label) : m_label(label) { label->installEventFilter(this); }
    QStringList cut;
    QHash<QString, int> widths;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_label || event->type() != QEvent::Paint)
            return false;
        const QString text = m_label->text();
        widths.insert(text, m_label->width());
        if (m_label->fontMetrics().horizontalAdvance(text) > m_label->width())
            cut.append(text + u" in "_qs + QString::number(m_label->width()));
        return false;
    }

private:
    QLabel* m_label;
};

// The time beside the seek bar shows whole while the video plays, in
// GNOME's font, whose digits differ in width, as the desktop's font.
TEST_F(VideoInAWindow, TheTimeShowsWholeWhilePlaying)
{
    const int cantarell =
        QFontDatabase::addApplicationFont(u"/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"_qs);
    ASSERT_GE(cantarell, 0) << "fonts-cantarell";
    const QFont pinned = QApplication::font();
    QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(cantarell).value(0), 11));
    rig.plainA.setRoutes(
        {test::route("/clip.md", test::textAnswer("# Clip\n\n![Clip](" + videoAt("/clip.mp4") + ")\n"))});
    BrowserTab& tab = open(u"http://a.test/clip.md"_qs);
    VideoBox* box = boxesOnScreen(tab, 1).value(0);
    ASSERT_TRUE(box);
    QLabel* time = box->surface().timeLabel();
    PaintedTexts painted(time);
    QTest::mouseClick(box->surface().playButton(), Qt::LeftButton);
    const bool played = test::videoPlaysPast(*box->surface().player(), 3.2);
    QApplication::setFont(pinned);
    QFontDatabase::removeApplicationFont(cantarell);
    ASSERT_TRUE(played);
    EXPECT_TRUE(painted.cut.isEmpty()) << painted.cut.join(u", "_qs).toStdString();
    // Its width stays put as the time moves: no text waits for the bar to
    // make room, and the seek bar beside it keeps still.
    QSet<int> playingWidths;
    for (auto it = painted.widths.begin(); it != painted.widths.end(); ++it) {
        if (it.key().endsWith(u" / 0:04"_qs))
            playingWidths.insert(it.value());
    }
    EXPECT_EQ(playingWidths.size(), 1) << QStringList(painted.widths.keys()).join(u", "_qs).toStdString();
    EXPECT_EQ(time->text(), u"0:03 / 0:04"_qs);
}

// A video streamed as HLS plays from its playlist on through its segments.
TEST_F(VideoInAWindow, AnHLSStreamPlays)
{
    rig.plainA.setRoutes({test::route(
        "/live.md", test::textAnswer("# Streamed\n\n![Stream](" + videoAt("/hls/clip.m3u8") + ")\n"))});
    BrowserTab& tab = open(u"http://a.test/live.md"_qs);
    VideoBox* box = boxesOnScreen(tab, 1).value(0);
    ASSERT_TRUE(box);
    QTest::mouseClick(box->surface().playButton(), Qt::LeftButton);
    ASSERT_TRUE(test::videoPlaysPast(*box->surface().player(), 1.5)) << "past its first segment";
    ASSERT_TRUE(test::waitUntil([&] { return box->surface().paintedFrames() > 0; }));
}

}  // namespace
}  // namespace verrin
