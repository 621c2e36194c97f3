// Page audio in real windows on loopback pages: "Listen" in the path bar
// starts the page's enclosure, every window's audio bar shows and drives the
// one player, an audio link followed from a page plays, and stopping clears
// every bar. The audio plays into the media backend's silent sink; the
// program finds no session bus (the media controls are tested apart).

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/audio/AudioBar.h"
#include "Verrin/app/audio/PageAudio.h"
#include "Verrin/app/audio/PageAudioService.h"
#include "Verrin/app/site/PathBar.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/media/AudioPlayer.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/media/MediaTestSetup.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/PrivateSecretService.h"

#include <QAbstractButton>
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
    QTest::mouseClick(other.forwardButton(), Qt::LeftButton);
    ASSERT_TRUE(player.duration());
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

}  // namespace
}  // namespace verrin
