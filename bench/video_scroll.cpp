// A page with four playing 640×360 videos scrolled up and down in a shown
// page view for ten seconds, beside the same page with pictures in their
// place in the same run. For each page: the GUI thread's longest stall
// (`*_longest_stall_ms`, at most 16 ms for a frame), the longest of the
// thread's own time alone (`*_longest_work_ms`, which another process's
// turn on a shared machine does not add to), the turns of the event loop
// longer than a frame a second (`*_stalls_over_16ms_per_s`) and the page's
// paints a second (`*_page_paints_per_s`); for the videos also the paints of their surfaces
// a second (`video_paints_per_s`: a new frame, or the box moved by the
// scroll). Then `stall_ratio` and `work_ratio`, the videos' figures over
// the pictures' (at most 2). The videos are decoded in the media backend's
// threads into its silent sink, as the media tests set it up; the GUI
// thread only paints them.

#include "Verrin/media/VideoPlayback.h"
#include "Verrin/mediaviews/VideoBoxes.h"
#include "Verrin/mediaviews/VideoSurface.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/rendering/PageLayout.h"
#include "bench/ThreadTime.h"
#include "markdown/MarkdownParser.h"
#include "tests/media/MediaTestSetup.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <stdexcept>

using namespace verrin;
using bench::threadMilliseconds;

namespace {

constexpr int videoCount = 4;
constexpr QSize videoSize{640, 360};
// Longer than the set-up and the scrolling together, so no video ends.
constexpr double clipSeconds = 40;
constexpr qint64 scrollMilliseconds = 10'000;
// Pixels a step and milliseconds between steps: a brisk scroll at 60 steps a second.
constexpr int scrollStep = 24;
constexpr int scrollInterval = 16;
constexpr qint64 giveUpMilliseconds = 120'000;
// One frame at 60 frames a second.
constexpr double frameMilliseconds = 16;

struct Figures {
    double longestStall = 0;
    double longestWork = 0;
    // Turns of the event loop longer than a frame, a second.
    double longStalls = 0;
    double pagePaints = 0;
    double videoPaints = 0;
};

// Counts the paints of the page's viewport and of the video surfaces.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QObject* viewport) : m_viewport(viewport) { }
    int page = 0;
    int video = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (watched == m_viewport)
                ++page;
            else if (qobject_cast<VideoSurface*>(watched))
                ++video;
        }
        return false;
    }

private:
    QObject* m_viewport;
};

QString pageOf(const QStringList& media)
{
    QString page = QStringLiteral("# Clips\n\n");
    for (int i = 0; i < media.size(); ++i) {
        page += u"![Clip %1](%2)\n\n"_qs.arg(i + 1).arg(media[i]);
        for (int p = 0; p < 6; ++p)
            page += QStringLiteral("A paragraph between the clips, long enough to take a line or two of the page.\n\n");
    }
    return page;
}

template<typename Condition>
void waitFor(Condition condition, const char* what)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > giveUpMilliseconds)
            throw std::runtime_error(what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Scrolls the page from top to bottom once, untimed, as a reader would
// have before, so neither page is timed on its first showing; on the page
// with videos each video is started as its box comes on screen, and the
// pass ends once every one of them plays. Then back to the top.
void scrollThrough(MarkdownView& view, bool videos)
{
    QScrollBar& bar = *view.textView().verticalScrollBar();
    QSet<VideoPlayer*> playing;
    for (int value = 0; !videos || playing.size() < videoCount; value += scrollStep) {
        if (value > bar.maximum()) {
            if (videos)
                throw std::runtime_error("not every video came on screen");
            break;
        }
        bar.setValue(value);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!videos)
            continue;
        for (VideoBox* box : view.textView().videoBoxes().boxes()) {
            const std::shared_ptr<VideoPlayer>& player = box->surface().player();
            if (player && !playing.contains(player.get())) {
                player->play();
                waitFor([&] { return player->isPlaying() && player->position() > 0; }, "a video does not play");
                playing.insert(player.get());
            }
        }
    }
    bar.setValue(0);
}

Figures scroll(const QString& markdown, const URL& base, bool videos)
{
    MarkdownView view;
    view.resize(1000, 760);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        throw std::runtime_error("the view is not shown");
    MarkdownView::Inputs inputs;
    inputs.document = MarkdownParser::parse(markdown, MarkdownParser::Macros::expand);
    inputs.baseURL = base;
    inputs.documentID = 1;
    view.update(inputs);
    waitFor([&] {
        const PageLayout* layout = view.textView().pageLayout();
        return layout && layout->isComplete() && view.textView().verticalScrollBar()->maximum() > 0;
    }, "the page is not laid out");
    scrollThrough(view, videos);
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    PaintCounter counter(view.textView().viewport());
    qApp->installEventFilter(&counter);
    QScrollBar& bar = *view.textView().verticalScrollBar();
    int direction = 1;
    QTimer scroller;
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        if ((direction > 0 && bar.value() >= bar.maximum()) || (direction < 0 && bar.value() <= 0))
            direction = -direction;
        bar.setValue(bar.value() + direction * scrollStep);
    });
    // A timer of no interval fires once per turn of the event loop: the gaps
    // between its firings are the times the loop was kept busy.
    QElapsedTimer sinceTick, total;
    double gap = 0, cpuGap = 0, cpuTick = threadMilliseconds();
    int longStalls = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double turn = double(sinceTick.nsecsElapsed()) / 1e6;
        gap = std::max(gap, turn);
        longStalls += turn > frameMilliseconds;
        const double now = threadMilliseconds();
        cpuGap = std::max(cpuGap, now - cpuTick);
        cpuTick = now;
        sinceTick.restart();
    });
    scroller.start(scrollInterval);
    tick.start(0);
    total.start();
    sinceTick.start();
    while (total.elapsed() < scrollMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    tick.stop();
    scroller.stop();
    qApp->removeEventFilter(&counter);
    const double seconds = double(total.elapsed()) / 1000;
    if (videos)
        VideoPlayback::shared().pauseAll();
    return {gap, cpuGap, longStalls / seconds, counter.page / seconds, counter.video / seconds};
}

struct Media {
    test::TempFolder folder;
    QStringList videos;
    QStringList pictures;
    URL page;

    Media()
    {
        const QByteArray clip = test::testMP4(folder.path(), clipSeconds, videoSize);
        if (clip.isEmpty())
            throw std::runtime_error("ffmpeg made no video");
        QImage picture(videoSize, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        for (int i = 0; i < videoCount; ++i) {
            videos << QUrl::fromLocalFile(folder.write(u"clip%1.mp4"_qs.arg(i), clip)).toString();
            const QString path = folder.file(u"picture%1.png"_qs.arg(i));
            if (!picture.save(path))
                throw std::runtime_error("cannot write a picture");
            pictures << QUrl::fromLocalFile(path).toString();
        }
        page = *urlFromQUrl(QUrl::fromLocalFile(folder.file(u"page.md"_qs)));
    }
};

void BM_VideoScroll(benchmark::State& state)
{
    Media media;
    // The videos play on in the page however far it scrolls: none docks.
    VideoPlayback::shared().setWaiter([](std::function<void()>) {});
    Figures pictures, videos;
    for (auto _ : state) {
        pictures = scroll(pageOf(media.pictures), media.page, false);
        videos = scroll(pageOf(media.videos), media.page, true);
    }
    state.counters["pictures_longest_stall_ms"] = pictures.longestStall;
    state.counters["pictures_longest_work_ms"] = pictures.longestWork;
    state.counters["pictures_stalls_over_16ms_per_s"] = pictures.longStalls;
    state.counters["pictures_page_paints_per_s"] = pictures.pagePaints;
    state.counters["videos_longest_stall_ms"] = videos.longestStall;
    state.counters["videos_longest_work_ms"] = videos.longestWork;
    state.counters["videos_stalls_over_16ms_per_s"] = videos.longStalls;
    state.counters["videos_page_paints_per_s"] = videos.pagePaints;
    state.counters["video_paints_per_s"] = videos.videoPaints;
    state.counters["stall_ratio"] = videos.longestStall / pictures.longestStall;
    state.counters["work_ratio"] = videos.longestWork / pictures.longestWork;
}

}  // namespace

BENCHMARK(BM_VideoScroll)->Iterations(1)->Unit(benchmark::kMillisecond);
