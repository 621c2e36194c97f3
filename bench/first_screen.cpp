// From the bytes of a page to its first screen painted into an image, the
// way a page reaches a window: the text decoded, parsed, its first screen
// rendered (the whole page's rendering starts on another thread meanwhile,
// as in the browser), laid out and painted. Each stage's time is printed,
// and beside the total Qt's own way to the same picture: the same text
// through QTextDocument::setMarkdown, laid out and painted ("qt_ratio": how
// many times longer Qt takes).

#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/PageColumn.h"
#include "Verrin/rendering/PageLayout.h"
#include "base/UnicodeText.h"
#include "bench/BenchPages.h"
#include "markdown/MarkdownParser.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace verrin;

namespace {

// The page area of a window of the default size.
constexpr int screenWidth = 1100;
constexpr int screenHeight = 760;

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QImage screenImage()
{
    QImage image(screenWidth, screenHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Qt's own way from the bytes to the same painted screen, in milliseconds.
double qtMilliseconds(const QByteArray& bytes)
{
    QElapsedTimer timer;
    timer.start();
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(bytes));
    document.setTextWidth(screenWidth);
    QImage image = screenImage();
    QPainter painter(&image);
    document.drawContents(&painter, QRectF(0, 0, screenWidth, screenHeight));
    return milliseconds(timer);
}

void BM_FirstScreen(benchmark::State& state)
{
    const QByteArray bytes = bench::pageOfSize(state.range(0)).toUtf8();
    const Theme& theme = Theme::standard();
    double decode = 0, parse = 0, render = 0, paint = 0;
    for (auto _ : state) {
        QElapsedTimer stage;
        stage.start();
        const QString text = decodeUTF8(std::string_view(bytes.constData(), size_t(bytes.size())));
        decode += milliseconds(stage);
        stage.restart();
        const MarkdownDocument document = MarkdownParser::parse(text, MarkdownParser::Macros::expand);
        parse += milliseconds(stage);
        stage.restart();
        DocumentRenderer::Parts parts = DocumentRenderer::renderInParts(
            document.blocks, document.frontMatter, URL::parse(u"https://example.com/page"), theme, 1,
            QThread::currentThread());
        render += milliseconds(stage);
        stage.restart();
        {
            QTextDocument& shown = *parts.first.text;
            auto* layout = new PageLayout(&shown);
            shown.setDocumentMargin(0);
            shown.setDocumentLayout(layout);
            layout->setColumn(PageColumn::width(theme));
            shown.setTextWidth(screenWidth);
            QImage image = screenImage();
            QPainter painter(&image);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, 0, screenWidth, screenHeight);
            layout->draw(&painter, context);
        }
        paint += milliseconds(stage);
        // Untimed: the whole page's rendering is not waited for by the first screen.
        state.PauseTiming();
        parts.whole.cancel();
        parts.whole.waitForFinished();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    const double total = (decode + parse + render + paint) / runs;
    state.counters["decode_ms"] = decode / runs;
    state.counters["parse_ms"] = parse / runs;
    state.counters["render_ms"] = render / runs;
    state.counters["layout_paint_ms"] = paint / runs;
    state.counters["total_ms"] = total;
    const double qt = qtMilliseconds(bytes);
    state.counters["qt_ms"] = qt;
    state.counters["qt_ratio"] = qt / total;
}
BENCHMARK(BM_FirstScreen)->Arg(100'000)->Arg(1 << 20)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
