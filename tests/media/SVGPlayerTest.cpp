#include "Verrin/media/SVGPlayer.h"

#include "base/motion/DesktopMotion.h"
#include "tests/support/AsyncTest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <map>
#include <thread>

using namespace verrin;

namespace {

// Time that passes only when the test says so; what is due then runs in
// the order it is due.
class TestClock final : public SVGPlayer::Clock {
public:
    double now() const override { return m_now.load(); }
    void after(QObject* context, double seconds, std::function<void()> run) override
    {
        m_pending.emplace(std::pair(now() + seconds, m_next++), Pending{context, std::move(run)});
    }
    // Lets `seconds` pass, running what falls due on the way.
    void advance(double seconds)
    {
        const double end = now() + seconds;
        while (!m_pending.empty() && m_pending.begin()->first.first <= end) {
            auto first = m_pending.begin();
            Pending due = std::move(first->second);
            m_now = std::max(now(), first->first.first);
            m_pending.erase(first);
            if (due.context)
                due.run();
        }
        m_now = end;
    }
    // Moves time on without running anything (from any thread).
    void skip(double seconds) { m_now = m_now.load() + seconds; }

private:
    struct Pending {
        QPointer<QObject> context;
        std::function<void()> run;
    };
    std::atomic<double> m_now{1000};
    std::map<std::pair<double, quint64>, Pending> m_pending;
    quint64 m_next = 0;
};

std::shared_ptr<const SVGImage> picture(const QString& body, const QString& size = QStringLiteral("40"))
{
    const QString xml =
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%1'>%2</svg>").arg(size, body);
    return SVGImage::load(xml.toUtf8(), SVGImage::EmbeddedFonts::ignored);
}

const QString recoloured = QStringLiteral(
    "<rect width='20' height='20'><animate attributeName='fill' values='red;blue;lime' dur='3s' "
    "repeatCount='indefinite'/></rect>");
const QString sliding = QStringLiteral(
    "<rect width='10' height='10' fill='navy'><animateTransform attributeName='transform' type='translate' "
    "from='0 0' to='20 0' dur='2s' fill='freeze'/></rect>");

// What a test's owner of a player answers and what it was shown.
struct TestHost {
    double pixelsPerPoint = 1;
    bool visible = true;
    bool dark = false;
    int visibilityChecks = 0;
    std::vector<QImage> shown;

    SVGPlayer::Host host()
    {
        return {[this] { return pixelsPerPoint; },
                [this]() -> std::optional<bool> {
                    ++visibilityChecks;
                    return visible;
                },
                [this] { return dark; }, [this](const QImage& image) { shown.push_back(image); }};
    }
};

// A wait for a player's signal, a guard against a hang only.
constexpr int signalTimeoutMs = int(test::taskTimeout.count());

bool waitFor(QObject* sender, const char* signal)
{
    QSignalSpy spy(sender, signal);
    return spy.wait(signalTimeoutMs);
}

// Runs the clock on in steps of `step` until `done`, letting the workers'
// results in between; false after a wait's time-out of real time. The steps are paced a
// millisecond apart, so that a loaded machine's drawing threads are given
// their turn instead of the steps outrunning them.
template <typename Done>
bool runUntil(TestClock& clock, double step, Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < test::taskTimeout.count()) {
        clock.advance(step);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST(SVGPlayerTest, RedrawWaitGrowsWithTheWorkAndThePlayers)
{
    struct Case {
        double work;
        int players;
        double wait;
    };
    for (const Case& c : {Case{0.010, 2, 0.080}, Case{0.010, 1, 0.040}, Case{0.005, 1, 0.033}, Case{0, 3, 0.033}})
        EXPECT_DOUBLE_EQ(SVGPlayer::redrawWait(c.work, c.players), c.wait) << c.work << " " << c.players;
}

TEST(SVGPlayerTest, TwoRedrawingPlayersShareTheirPace)
{
    TestClock clocks[2];
    TestHost hosts[2];
    std::unique_ptr<SVGPlayer> players[2];
    for (int i = 0; i < 2; ++i) {
        players[i] = std::make_unique<SVGPlayer>(clocks[i]);
        // Each redraw takes 10 ms on its player's clock.
        players[i]->setRedrawHook([&clock = clocks[i]](const std::stop_token&) { clock.skip(0.010); });
        players[i]->play(picture(recoloured), hosts[i].host());
    }
    for (TestClock& clock : clocks)
        clock.advance(0);
    EXPECT_EQ(SVGPlayer::playingCount(), 2);
    for (int i = 0; i < 2; ++i) {
        if (players[i]->redraws() == 0) {
            ASSERT_TRUE(waitFor(players[i].get(), SIGNAL(redrawn())));
        }
        // 4 x 10 ms x 2 players.
        EXPECT_NEAR(players[i]->nextRedraw() - clocks[i].now(), 0.080, 1e-9);
    }
    // The cycles in between (every 33 ms) redraw nothing; the one past the
    // wait redraws.
    clocks[0].advance(0.070);
    QCoreApplication::processEvents();
    EXPECT_EQ(players[0]->redraws(), 1);
    QSignalSpy redrawn(players[0].get(), SIGNAL(redrawn()));
    clocks[0].advance(0.040);
    ASSERT_TRUE(redrawn.wait(signalTimeoutMs));
    EXPECT_EQ(players[0]->redraws(), 2);
}

TEST(SVGPlayerTest, GoingAwayDuringASlowRedrawNeverWaitsForIt)
{
    // A redraw held until it is cancelled, or for a long while at most: a
    // player that waited for it would block the GUI thread for that long,
    // which the event loop's stall check catches.
    constexpr auto longHold = std::chrono::seconds(10);
    TestClock clock;
    TestHost host;
    auto player = std::make_unique<SVGPlayer>(clock);
    std::atomic<bool> holding = false;
    std::atomic<bool> cancelled = false;
    std::atomic<bool> over = false;
    player->setRedrawHook([&](const std::stop_token& stop) {
        holding = true;
        const auto until = std::chrono::steady_clock::now() + longHold;
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cancelled = stop.stop_requested();
        over = true;
    });
    player->play(picture(recoloured), host.host());
    clock.advance(0);
    ASSERT_TRUE(test::waitUntil([&] { return holding.load(); }));
    const size_t shown = host.shown.size();
    QTimer::singleShot(0, [&] { player.reset(); });
    ASSERT_TRUE(test::waitUntil([&] { return over.load(); }));
    EXPECT_FALSE(player);
    EXPECT_TRUE(cancelled);
    // The cancelled redraw's result is dropped.
    test::letTimePass(std::chrono::milliseconds(50));
    EXPECT_EQ(host.shown.size(), shown);
    EXPECT_EQ(SVGPlayer::playingCount(), 0);
}

TEST(SVGPlayerTest, FiniteAnimationEndsOnItsLastFrame)
{
    TestClock clock;
    TestHost host;
    SVGPlayer player(clock);
    const auto image = picture(sliding);
    player.play(image, host.host());
    QSignalSpy ended(&player, SIGNAL(ended()));
    ASSERT_TRUE(runUntil(clock, 0.1, [&] { return ended.count() > 0; }));
    EXPECT_GE(player.builds(), 1);
    EXPECT_FALSE(player.hasStage());
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), *image->frame(2 + SVGPlayer::finalFrameDelay).render(1));
    EXPECT_NE(host.shown.back(), *image->frame(0).render(1));
}

TEST(SVGPlayerTest, UnseenPictureOnlyChecksItsVisibility)
{
    TestClock clock;
    TestHost host;
    host.visible = false;
    SVGPlayer player(clock);
    player.play(picture(recoloured), host.host());
    clock.advance(0);
    for (int i = 0; i < 20; ++i) {
        clock.advance(0.05);
        QCoreApplication::processEvents();
    }
    // One check when it started and one every 0.1 s of the second that passed.
    EXPECT_NEAR(host.visibilityChecks, 11, 1);
    EXPECT_EQ(player.builds(), 0);
    EXPECT_EQ(player.redraws(), 0);
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(SVGPlayer::playingCount(), 0);
    host.visible = true;
    QSignalSpy redrawn(&player, SIGNAL(redrawn()));
    clock.advance(0.1);
    ASSERT_TRUE(redrawn.wait(signalTimeoutMs));
    EXPECT_EQ(SVGPlayer::playingCount(), 1);
}

TEST(SVGPlayerTest, NewPixelRatioRebuildsTheLayers)
{
    TestClock clock;
    TestHost host;
    SVGPlayer player(clock);
    player.play(picture(sliding), host.host());
    clock.advance(0);
    ASSERT_TRUE(waitFor(&player, SIGNAL(built())));
    EXPECT_EQ(player.stageFrame(0).size(), QSize(40, 40));
    host.pixelsPerPoint = 2;
    QSignalSpy built(&player, SIGNAL(built()));
    ASSERT_TRUE(runUntil(clock, 0.05, [&] { return built.count() > 0; }));
    EXPECT_EQ(player.builds(), 2);
    EXPECT_EQ(player.stageFrame(0).size(), QSize(80, 80));
}

TEST(SVGPlayerTest, MovedLayersAreCompositedAlongTheirMotion)
{
    TestClock clock;
    TestHost host;
    SVGPlayer player(clock);
    const auto image = picture(sliding);
    player.play(image, host.host());
    clock.advance(0);
    ASSERT_TRUE(waitFor(&player, SIGNAL(built())));
    const int redrawsBefore = player.redraws();
    const size_t framesBefore = host.shown.size();
    // Frames come at 60 a second from the motion alone, nothing redrawn.
    clock.advance(0.5);
    EXPECT_GE(host.shown.size() - framesBefore, 25u);
    EXPECT_EQ(player.redraws(), redrawsBefore);
    const QImage stage = player.stageFrame(1);
    const QImage whole = *image->frame(1).render(1);
    int differing = 0;
    for (int y = 0; y < stage.height(); ++y)
        for (int x = 0; x < stage.width(); ++x)
            differing += std::abs(qAlpha(stage.pixel(x, y)) - qAlpha(whole.pixel(x, y))) > 32;
    EXPECT_LE(differing, 4);
}

TEST(SVGPlayerTest, ReducedMotionShowsOnlyTheLastFrameOfFiniteAnimations)
{
    DesktopMotion::shared().setReduced(true);
    TestClock clock;
    TestHost host;
    SVGPlayer endless(clock);
    endless.play(picture(recoloured), host.host());
    EXPECT_FALSE(endless.isPlaying());
    SVGPlayer finite(clock);
    const auto image = picture(sliding);
    QSignalSpy ended(&finite, SIGNAL(ended()));
    finite.play(image, host.host());
    clock.advance(0);
    ASSERT_TRUE(ended.wait(signalTimeoutMs));
    EXPECT_EQ(finite.builds(), 0);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0], *image->frame(2 + SVGPlayer::finalFrameDelay).render(1));
    DesktopMotion::shared().setReduced(false);
}

TEST(SVGPlayerTest, StillPictureIsNotPlayed)
{
    TestClock clock;
    TestHost host;
    SVGPlayer player(clock);
    player.play(picture(QStringLiteral("<rect width='5' height='5'/>")), host.host());
    EXPECT_FALSE(player.isPlaying());
}

}  // namespace
