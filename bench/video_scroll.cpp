// A page with four playing 640×360 videos scrolled up and down in a page
// view for ten seconds, beside the same page with pictures in their place:
// the GUI thread's longest stall (`longest_stall_ms`, at most 16 ms for a
// frame), the page's paints a second (`page_paints_per_s`) and, for the
// videos, the video frames painted a second (`video_frames_per_s`). The
// videos are decoded in the media backend's threads into its silent sink;
// the GUI thread only paints them. The ratio of the two longest stalls is
// printed at the end (at most 2).

#include "Verrin/media/VideoPlayback.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/VideoSurface.h"
#include "markdown/MarkdownParser.h"
#include "tests/media/MediaTestSetup.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace verrin;

namespace {

constexpr int videoCount = 4;
constexpr qint64 scrollMilliseconds = 10'000;
constexpr int scrollStep = 24;

struct Figures {
    double longestStall = 0;
    double pagePaints = 0;
    double videoFrames = 0;
};

// Counts the paints of the page's viewport and of the video surfaces.
class PaintCounter : public QObject {
public:
    int page = 0;
    int video = 0;
    QObject* viewport = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (watched == viewport)
                ++page;
            else if (qobject_cast<VideoSurface*>(watched))
                ++video;
        }
        return false;
    }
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

Figures scroll(const QString& markdown, const URL& base)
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
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    PaintCounter counter;
    counter.viewport = view.textView().viewport();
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
    double gap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    scroller.start(16);
    tick.start(0);
    total.start();
    sinceTick.start();
    while (total.elapsed() < scrollMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    tick.stop();
    scroller.stop();
    qApp->removeEventFilter(&counter);
    const double seconds = double(total.elapsed()) / 1000;
    return {gap, counter.page / seconds, counter.video / seconds};
}

struct Media {
    test::TempFolder folder;
    QStringList videos;
    QStringList pictures;
    URL page;

    Media()
    {
        const QByteArray clip = test::testMP4(folder.path(), 12, QSize(640, 360));
        if (clip.isEmpty())
            throw std::runtime_error("ffmpeg made no video");
        QImage picture(640, 360, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        for (int i = 0; i < videoCount; ++i) {
            videos << QUrl::fromLocalFile(folder.write(u"clip%1.mp4"_qs.arg(i), clip)).toString();
            const QString path = folder.file(u"picture%1.png"_qs.arg(i));
            picture.save(path);
            pictures << QUrl::fromLocalFile(path).toString();
        }
        page = *urlFromQUrl(QUrl::fromLocalFile(folder.file(u"page.md"_qs)));
    }
};

double anchorStall = 0;
double videoStall = 0;

void BM_ScrollPictures(benchmark::State& state)
{
    Media media;
    Figures figures;
    for (auto _ : state)
        figures = scroll(pageOf(media.pictures), media.page);
    anchorStall = figures.longestStall;
    state.counters["longest_stall_ms"] = figures.longestStall;
    state.counters["page_paints_per_s"] = figures.pagePaints;
}

void BM_ScrollVideos(benchmark::State& state)
{
    Media media;
    VideoPlayback& playback = VideoPlayback::shared();
    // The videos play on in the page however far it scrolls.
    playback.setWaiter([](std::function<void()>) {});
    std::vector<std::shared_ptr<VideoPlayer>> players;
    for (int i = 0; i < videoCount; ++i) {
        players.push_back(playback.obtainPlayer({media.page, *URL::parse(media.videos[i]), u"Clip %1"_qs.arg(i + 1),
                                                 QStringLiteral("file://")}));
        players.back()->play();
    }
    Figures figures;
    for (auto _ : state)
        figures = scroll(pageOf(media.videos), media.page);
    for (const auto& player : players)
        player->pause();
    videoStall = figures.longestStall;
    state.counters["longest_stall_ms"] = figures.longestStall;
    state.counters["page_paints_per_s"] = figures.pagePaints;
    state.counters["video_frames_per_s"] = figures.videoFrames;
    if (anchorStall > 0)
        std::printf("longest stall, videos over pictures: %.2f (target at most 2)\n", videoStall / anchorStall);
}

BENCHMARK(BM_ScrollPictures)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollVideos)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
