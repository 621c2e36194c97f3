// Page audio in real windows on loopback pages: "Listen" in the path bar
// starts the page's enclosure, every window's audio bar shows and drives the
// one player, an audio link followed from a page plays, and stopping clears
// every bar; the Window menu's audio player shows the strip and the full
// player with its seek bar, driving the same player. The audio plays into
// the media backend's silent sink; the
// program finds no session bus (the media controls are tested apart).

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/audio/AudioBar.h"
#include "Verrin/app/audio/AudioPlayerWindow.h"
#include "Verrin/app/audio/Scrubber.h"
#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/app/audio/PageAudio.h"
#include "Verrin/app/audio/PageAudioService.h"
#include "Verrin/app/site/PathBar.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/media/AudioPlayer.h"
#include "Verrin/media/AudioTimes.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/media/MediaTestSetup.h"
#include "tests/support/AsyncTest.h"
#include "tests/app/window/ShownTab.h"
#include "tests/support/PrivateSecretService.h"
#include "base/motion/DesktopMotion.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QMenuBar>
#include <QElapsedTimer>
#include <QHoverEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;

// The windows' player finds no session bus, as in CI, and never the user's.
const bool bareBus = [] {
    test::useBareSessionBus();
    return true;
}();

URL at(const QUrl& url)
{
    return *urlFromQUrl(url);
}

class PageAudioInAWindow : public testing::Test {
protected:
    test::LoopBlockAllowance mediaWaits{test::mediaStateChangeBlock};
    ~PageAudioInAWindow() override { player.stop(); }

    BrowserServices windowServices()
    {
        BrowserServices made = rig.services();
        made.clock = &Clock::steady();
        made.audio = &PageAudioService::shared();
        return made;
    }
    BrowserTab& open(const QString& page)
    {
        BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), address(page)});
        EXPECT_TRUE(test::waitForLoad(tab->model()));
        EXPECT_EQ(tab->model().phase(), BrowserModel::Phase::loaded());
        return *tab;
    }
    // Clicks `button` and gives the seconds until the player's time first moves.
    double secondsToPlay(QAbstractButton* button)
    {
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return player.isPlaying() && !player.isLoading() && player.playerTime() > 0; }));
        return double(timer.nsecsElapsed()) / 1e9;
    }

    // An episode page and a plain one.
    void serveShow()
    {
        const QByteArray enclosure = audio.url(u"/tone.wav").toEncoded();
        rig.plainA.setRoutes({
            test::route("/show.md", test::textAnswer("---\nenclosure: " + enclosure
                                                     + "\nsource:\n  title: Pod Talk\n---\n# Episode One\n")),
            test::route("/plain.md", test::textAnswer("# No audio here")),
        });
    }
    // A shown window with the episode page, playing from its "Listen".
    BrowserTab& playingShow()
    {
        serveShow();
        BrowserTab& tab = *test::openShownTab(registry, address(u"http://a.test/show.md"_qs));
        QTest::mouseClick(tab.pathBar()->pageAudio(), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return player.isPlaying() && !player.isLoading() && player.duration(); }));
        return tab;
    }
    // The Window menu's "Show Audio Player" of `tab`'s window, which is made the active one.
    QAction* showAudioPlayer(BrowserTab& tab)
    {
        tab.browserWindow()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(tab.browserWindow()));
        return tab.browserWindow()->menuBar()->findChild<MenuBarCommands*>()->action(Command::showAudioPlayer);
    }
    // The sheet of `tab`'s audio player window, opened through the strip.
    AudioBar& openSheet(BrowserTab& tab)
    {
        showAudioPlayer(tab)->trigger();
        AudioPlayerWindow* window = tab.audioPlayerWindow();
        EXPECT_TRUE(window && window->isVisible());
        QTest::mouseClick(window->bar()->expandButton(), Qt::LeftButton);
        EXPECT_EQ(window->bar()->style(), AudioBar::Style::sheet);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return *window->bar();
    }
    // Drags the scrubber from 10 % of its width to `fraction`.
    static void dragScrubber(Scrubber& scrubber, double fraction, bool release = true)
    {
        const int y = scrubber.height() / 2;
        QTest::mousePress(&scrubber, Qt::LeftButton, {}, QPoint(scrubber.width() / 10, y));
        QTest::mouseMove(&scrubber, QPoint(int(scrubber.width() * fraction), y));
        if (release)
            QTest::mouseRelease(&scrubber, Qt::LeftButton, {}, QPoint(int(scrubber.width() * fraction), y));
    }

    test::BrowserRig rig;
    test::LoopbackServer audio{{test::rangedFile("/tone.wav", test::toneWAV(6), "audio/wav"),
        test::rangedFile("/other.wav", test::toneWAV(6), "audio/wav")}};
    WindowRegistry registry{std::nullopt, windowServices()};
    AudioPlayer& player = AudioPlayer::shared();
};

TEST_F(PageAudioInAWindow, ListenPlaysInEveryWindow)
{
    const QByteArray enclosure = audio.url(u"/tone.wav").toEncoded();
    rig.plainA.setRoutes({
        test::route("/show.md", test::textAnswer("---\nenclosure: " + enclosure + "\nsource:\n  title: Pod Talk\n---\n"
                                                 "# Episode One\n\nWe talk.")),
        test::route("/plain.md", test::textAnswer("# No audio here")),
    });
    BrowserTab& first = open(u"http://a.test/show.md"_qs);
    BrowserTab& second = open(u"http://a.test/plain.md"_qs);
    PageAudio& listen = *first.pathBar()->pageAudio();
    EXPECT_TRUE(listen.isVisibleTo(first.pathBar()));
    EXPECT_EQ(listen.text(), u"Listen"_qs);
    EXPECT_EQ(listen.toolTip(), u"Listen to this page\u2019s audio"_qs);
    EXPECT_FALSE(second.pathBar()->pageAudio()->isVisibleTo(second.pathBar())) << "no enclosure, no Listen";
    EXPECT_FALSE(first.pathBar()->audioBar()->isVisibleTo(first.pathBar()));

    const double seconds = secondsToPlay(&listen);
    std::printf("From Listen to the position moving (loopback): %.3f s\n", seconds);
    ASSERT_TRUE(player.episode());
    EXPECT_EQ(player.episode()->title, u"Episode One"_qs);
    EXPECT_EQ(player.episode()->show, u"Pod Talk"_qs);
    EXPECT_EQ(player.episode()->page, address(u"http://a.test/show.md"_qs));

    // The page's own audio loaded: a speaker that pauses; both windows' bars show it.
    ASSERT_TRUE(test::waitUntil([&] { return listen.text().isEmpty(); }));
    EXPECT_EQ(listen.toolTip(), u"Pause"_qs);
    for (BrowserTab* tab : {&first, &second}) {
        ASSERT_TRUE(test::waitUntil([&] { return tab->pathBar()->audioBar()->isVisibleTo(tab->pathBar()); }));
        EXPECT_EQ(tab->pathBar()->audioBar()->titleButton()->toolTip(), u"Episode One \u00B7 Pod Talk"_qs);
        EXPECT_EQ(tab->pathBar()->audioBar()->playButton()->toolTip(), u"Pause"_qs);
    }

    // The other window drives the same player.
    AudioBar& other = *second.pathBar()->audioBar();
    QTest::mouseClick(other.playButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !player.isPlaying(); }));
    EXPECT_EQ(first.pathBar()->audioBar()->playButton()->toolTip(), u"Play"_qs);
    EXPECT_EQ(listen.toolTip(), u"Play"_qs);
    QTest::mouseClick(other.speedButton(), Qt::LeftButton);
    EXPECT_EQ(player.rate(), 1.25f);
    EXPECT_EQ(first.pathBar()->audioBar()->speedButton()->text(), u"1.25\u00D7"_qs);
    QTest::mouseClick(other.speedButton(), Qt::LeftButton);
    QTest::mouseClick(other.speedButton(), Qt::LeftButton);
    QTest::mouseClick(other.speedButton(), Qt::LeftButton);
    EXPECT_EQ(player.rate(), 1.0f);
    // The skip is limited by the length, which a streamed file tells later.
    ASSERT_TRUE(test::waitUntil([&] { return player.duration().has_value(); }));
    QTest::mouseClick(other.forwardButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(player.position(), *player.duration() - AudioPlayer::endMargin) << "30 s on, limited";
    // The title opens the episode's page in the other window.
    QTest::mouseClick(other.titleButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return second.model().url() == address(u"http://a.test/show.md"_qs); }));

    // Hovering Listen in a window that shows the page anew names the length.
    ASSERT_TRUE(test::waitForLoad(second.model()));
    PageAudio& again = *second.pathBar()->pageAudio();
    player.stop();
    ASSERT_TRUE(test::waitUntil([&] { return !first.pathBar()->audioBar()->isVisibleTo(first.pathBar()); }));
    EXPECT_FALSE(second.pathBar()->audioBar()->isVisibleTo(second.pathBar()));
    ASSERT_TRUE(test::waitUntil([&] { return again.text() == u"Listen"_qs; }));
    const QPointF inside = QRectF(again.rect()).center();
    QHoverEvent enter(QEvent::HoverEnter, inside, again.mapToGlobal(inside), QPointF(-1, -1));
    QCoreApplication::sendEvent(&again, &enter);
    EXPECT_EQ(again.toolTip(), u"Episode One \u00B7 0 min"_qs);
}

TEST_F(PageAudioInAWindow, AudioLinksPlayInPlaceOfOpening)
{
    const QByteArray link = audio.url(u"/other.wav").toEncoded();
    rig.plainA.setRoutes({test::route("/links.md", test::textAnswer("# Links\n\n[Hear it](" + link + ")"))});
    BrowserTab& tab = open(u"http://a.test/links.md"_qs);
    tab.model().openLink(at(audio.url(u"/other.wav")));
    ASSERT_TRUE(test::waitUntil([&] { return player.isPlaying() && !player.isLoading(); }));
    EXPECT_EQ(player.episode()->title, u"other"_qs);
    EXPECT_EQ(tab.model().url(), address(u"http://a.test/links.md"_qs)) << "the page stays";
    ASSERT_TRUE(test::waitUntil([&] { return tab.pathBar()->audioBar()->isVisibleTo(tab.pathBar()); }));
    QTest::mouseClick(tab.pathBar()->audioBar()->stopButton(), Qt::LeftButton);
    EXPECT_FALSE(player.episode());
    ASSERT_TRUE(test::waitUntil([&] { return !tab.pathBar()->audioBar()->isVisibleTo(tab.pathBar()); }));
}

TEST_F(PageAudioInAWindow, ListenOnALocalPage)
{
    rig.folder.write(u"tone.wav"_qs, test::toneWAV(6));
    rig.folder.write(u"episode.md"_qs, "---\nenclosure: tone.wav\n---\n# Local Episode\n");
    BrowserTab& tab = open(QUrl::fromLocalFile(rig.folder.file(u"episode.md"_qs)).toString());
    PageAudio& listen = *tab.pathBar()->pageAudio();
    ASSERT_TRUE(listen.isVisibleTo(tab.pathBar()));
    const double seconds = secondsToPlay(&listen);
    std::printf("From Listen to the position moving (local file): %.3f s\n", seconds);
    EXPECT_EQ(player.episode()->title, u"Local Episode"_qs);
}

// The Window menu opens the strip while an episode is loaded; the strip
// expands into the full player, whose seek bar, keys, speed and play button
// drive the one player that the other window's path bar shows.
TEST_F(PageAudioInAWindow, TheAudioPlayerWindowDrivesTheOnePlayer)
{
    serveShow();
    BrowserTab& other = *test::openShownTab(registry, address(u"http://a.test/plain.md"_qs));
    EXPECT_FALSE(showAudioPlayer(other)->isEnabled()) << "nothing to show before an episode";
    BrowserTab& show = playingShow();
    ASSERT_TRUE(showAudioPlayer(other)->isEnabled());

    // The strip: the title and show, a play button of the one player.
    showAudioPlayer(other)->trigger();
    AudioPlayerWindow* window = other.audioPlayerWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->isVisible());
    AudioBar& mini = *window->bar();
    EXPECT_EQ(mini.style(), AudioBar::Style::mini);
    EXPECT_EQ(mini.expandButton()->accessibleName(), u"Episode One, Pod Talk"_qs);
    QTest::mouseClick(mini.playButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !player.isPlaying(); }));
    EXPECT_EQ(show.pathBar()->audioBar()->playButton()->toolTip(), u"Play"_qs);

    // The full player: dragging the seek bar shows the time under the
    // pointer and seeks there when let go; playing goes on from there.
    QTest::mouseClick(mini.expandButton(), Qt::LeftButton);
    AudioBar& sheet = *window->bar();
    ASSERT_EQ(sheet.style(), AudioBar::Style::sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Scrubber& scrubber = *sheet.scrubber();
    ASSERT_TRUE(scrubber.isEnabled());
    const double duration = *player.duration();
    dragScrubber(scrubber, 0.5, false);
    ASSERT_TRUE(scrubber.dragged());
    EXPECT_EQ(sheet.timeLine()->text(), playTime(duration * *scrubber.dragged()) + u" / "_qs + playTime(duration)
        + u" \u00B7 Pod Talk"_qs);
    QTest::mouseRelease(&scrubber, Qt::LeftButton, {}, QPoint(scrubber.width() / 2, scrubber.height() / 2));
    EXPECT_FALSE(scrubber.dragged());
    EXPECT_NEAR(player.position(), duration / 2, duration / scrubber.width() + 0.01);
    const double seekedTo = player.position();
    QTest::mouseClick(sheet.playButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return player.isPlaying() && !player.isLoading(); }));
    ASSERT_TRUE(test::waitUntil([&] { return player.playerTime() > seekedTo + 0.2; }));
    EXPECT_LT(player.playerTime(), duration) << "on from the new place, not from the start";

    // A click without a drag seeks nowhere; the arrow keys step 30 on and 15 back.
    const double before = player.playerTime();
    QTest::mouseClick(&scrubber, Qt::LeftButton, {}, QPoint(2, scrubber.height() / 2));
    EXPECT_GE(player.playerTime(), before);
    QTest::keyClick(&scrubber, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(player.position(), duration - AudioPlayer::endMargin);
    QTest::keyClick(&scrubber, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(player.position(), 0);

    // The speed and the stop of the sheet are the one player's too.
    QTest::mouseClick(sheet.speedButton(), Qt::LeftButton);
    EXPECT_EQ(show.pathBar()->audioBar()->speedButton()->text(), u"1.25\u00D7"_qs);
    QTest::mouseClick(sheet.speedButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.speedButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.speedButton(), Qt::LeftButton);

    // Its title opens the page in its window and turns it back into the strip.
    QTest::mouseClick(sheet.titleButton(), Qt::LeftButton);
    EXPECT_EQ(window->bar()->style(), AudioBar::Style::mini);
    ASSERT_TRUE(test::waitUntil([&] { return other.model().url() == address(u"http://a.test/show.md"_qs); }));
    ASSERT_TRUE(test::waitForLoad(other.model()));

    AudioBar& again = openSheet(other);
    QTest::mouseClick(again.stopButton(), Qt::LeftButton);
    EXPECT_FALSE(player.episode());
    EXPECT_FALSE(window->isVisible()) << "no episode, no player window";
    ASSERT_TRUE(test::waitUntil([&] { return !show.pathBar()->audioBar()->isVisibleTo(show.pathBar()); }));
    EXPECT_FALSE(showAudioPlayer(other)->isEnabled());
}

// What a screen reader hears of the seek bar: "Position", the time in words,
// steps as the keys step.
TEST_F(PageAudioInAWindow, TheSeekBarSpeaksItsTime)
{
    BrowserTab& show = playingShow();
    AudioBar& sheet = openSheet(show);
    Scrubber& scrubber = *sheet.scrubber();
    player.pause();
    ASSERT_TRUE(test::waitUntil([&] { return !player.isPlaying(); }));
    player.seek(3);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&scrubber);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->role(), QAccessible::Slider);
    EXPECT_EQ(reader->text(QAccessible::Name), u"Position"_qs);
    EXPECT_EQ(reader->text(QAccessible::Value), u"3 seconds of "_qs + spokenTime(*player.duration()));
    QAccessibleActionInterface* actions = reader->actionInterface();
    ASSERT_TRUE(actions);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(player.position(), 0);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(player.position(), *player.duration() - AudioPlayer::endMargin);

}

// The seek bar grows while dragged: at once when the desktop keeps motion
// down, else over a short animation.
TEST_F(PageAudioInAWindow, TheSeekBarGrowsAsTheDesktopSays)
{
    BrowserTab& show = playingShow();
    Scrubber& scrubber = *openSheet(show).scrubber();
    for (const bool reduced : {true, false}) {
        DesktopMotion::shared().setReduced(reduced);
        dragScrubber(scrubber, 0.3, false);
        ASSERT_TRUE(scrubber.dragged());
        if (reduced)
            EXPECT_EQ(scrubber.barScale(), Scrubber::draggedScale);
        else
            EXPECT_LT(scrubber.barScale(), Scrubber::draggedScale) << "grows, not jumps";
        EXPECT_TRUE(test::waitUntil([&] { return scrubber.barScale() == Scrubber::draggedScale; }));
        QTest::mouseRelease(&scrubber, Qt::LeftButton, {}, QPoint(scrubber.width() * 3 / 10, scrubber.height() / 2));
        EXPECT_TRUE(test::waitUntil([&] { return scrubber.barScale() == 1; }));
    }
    DesktopMotion::shared().setReduced(false);
}

}  // namespace
}  // namespace verrin
