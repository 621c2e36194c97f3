// A page with one large SVG picture (3,000 paths, about 400 KB) shown in the
// page view and zoomed in four steps, each step waited out until the
// picture's sharper drawing at its new size is in and painted: the longest
// time the GUI thread is kept from its event loop (`longest_stall_ms`,
// target at most 16 ms; `longest_work_ms` counts the thread's own time
// alone). Beside it, measured in the same run, what a paint cost when it
// waited for the redraw of the picture at the new size (`waited_redraw_ms`,
// the longest of the four), and the ratio of the two. The picture is linked
// from a local page (`linked`) or written into the page (`inline`).

#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/rendering/ImageCache.h"
#include "Verrin/rendering/PageLayout.h"
#include "Verrin/rendering/SharpRasters.h"
#include "bench/ThreadTime.h"
#include "markdown/MarkdownParser.h"
#include "svg/DrawingThreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace verrin;
using bench::threadMilliseconds;

namespace {

constexpr double zooms[] = {1, 1.25, 1.5, 1.75, 2};

// 3,000 filled and stroked curves, half transparent, over 800 by 600 units.
QByteArray largePicture()
{
    quint32 seed = 7;
    const auto next = [&](double range) {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24) * range;
    };
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='800' height='600' viewBox='0 0 800 600'>\n";
    for (int i = 0; i < 3000; ++i) {
        const double x = next(800);
        const double y = next(600);
        QByteArray d = "M" + QByteArray::number(x, 'f', 1) + ' ' + QByteArray::number(y, 'f', 1);
        for (int curve = 0; curve < 2; ++curve) {
            d += " C";
            for (int k = 0; k < 6; ++k)
                d += ' ' + QByteArray::number((k % 2 ? y : x) + next(80) - 40, 'f', 1);
        }
        svg += "<path d='" + d + "Z' fill='#" + QByteArray::number(int(next(0xffffff)), 16).rightJustified(6, '0')
            + "' fill-opacity='.6' stroke='#" + QByteArray::number(int(next(0xffffff)), 16).rightJustified(6, '0')
            + "'/>\n";
    }
    return svg + "</svg>\n";
}

MarkdownView::Inputs inputsFor(const QString& page, const URL& base)
{
    MarkdownView::Inputs inputs;
    inputs.document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    inputs.baseURL = base;
    inputs.documentID = 1;
    return inputs;
}

// The redraw at `pixels` wide run on a drawing thread and waited for, as a
// paint did when it needed the picture at a new size.
double waitedRedraw(const SVGImage& picture, int pixels)
{
    QElapsedTimer waited;
    waited.start();
    QFuture<std::optional<QImage>> drawing = QtConcurrent::run(
        &svg::drawingThreads(), [&picture, pixels] { return picture.render(pixels / picture.size().width()); });
    drawing.waitForFinished();
    return double(waited.nsecsElapsed()) / 1e6;
}

void BM_SVGZoom(benchmark::State& state)
{
    const bool inlined = state.range(0) != 0;
    const QByteArray svg = largePicture();
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("picture.svg")));
    if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size())
        throw std::runtime_error("the picture cannot be written");
    file.close();
    const URL base = *URL::parse(QUrl::fromLocalFile(folder.filePath(QStringLiteral("page.md"))).toString());
    const QString page = u"# A large picture\n\nA paragraph before it.\n\n"_qs
        + (inlined ? u"```svg\n"_qs + QString::fromUtf8(svg) + u"```\n"_qs : u"![A map](picture.svg)\n"_qs)
        + u"\nA paragraph after it.\n"_qs;
    const std::shared_ptr<const SVGImage> picture = SVGImage::load(svg, SVGImage::EmbeddedFonts::ignored);
    // Parsed once: zooming shows the same page again, it does not read it again.
    MarkdownView::Inputs inputs = inputsFor(page, base);
    double longest = 0, longestWork = 0, waited = 0;
    for (auto _ : state) {
        ImageCache& cache = ImageCache::shared();
        cache.clear();
        const SharpRasters& rasters = cache.sharpRasters();
        MarkdownView view;
        view.setImageCache(cache);
        view.resize(1500, 900);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            throw std::runtime_error("the view is not shown");
        const auto settle = [&](int drawnBefore) {
            QElapsedTimer limit;
            limit.start();
            // The page, its picture and the picture's drawing at this size are in and painted.
            while (limit.elapsed() < 60'000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                const PageLayout* layout = view.textView().pageLayout();
                if (layout && layout->isComplete() && rasters.pending() == 0 && rasters.redraws() > drawnBefore) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                    return;
                }
            }
            throw std::runtime_error("the picture's drawing never came");
        };
        const int first = rasters.redraws();
        inputs.zoom = zooms[0];
        view.update(inputs);
        settle(first);
        // A timer of no interval fires once per turn of the event loop: the
        // gaps between its firings are the times the loop was kept busy.
        QElapsedTimer sinceTick;
        double gap = 0, cpuGap = 0, cpuTick = threadMilliseconds();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
            cpuGap = std::max(cpuGap, threadMilliseconds() - cpuTick);
            cpuTick = threadMilliseconds();
            sinceTick.restart();
        });
        tick.start(0);
        sinceTick.start();
        for (size_t step = 1; step < std::size(zooms); ++step) {
            const int drawn = rasters.redraws();
            inputs.zoom = zooms[step];
            view.update(inputs);
            settle(drawn);
        }
        tick.stop();
        longest = std::max(longest, gap);
        longestWork = std::max(longestWork, cpuGap);
    }
    // The anchor: the paint that waited for the picture's redraw at each new width.
    for (size_t step = 1; step < std::size(zooms); ++step)
        waited = std::max(waited, waitedRedraw(*picture, int(720 * zooms[step])));
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_work_ms"] = longestWork;
    state.counters["waited_redraw_ms"] = waited;
    state.counters["stall_to_waited_redraw"] = longest / waited;
    state.SetLabel(inlined ? "inline" : "linked");
}
BENCHMARK(BM_SVGZoom)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
