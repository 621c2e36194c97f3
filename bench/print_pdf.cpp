// A page of about 1 MiB (bench/BenchPages.h) to PDF through our printing
// (`verrin-render PAGE --pdf OUT`: parsed, laid out for A4 paper, cut into
// pages and drawn by PagePrinter), beside Qt's own Markdown document of the
// same text printed with QTextDocument::print into a QPdfWriter
// (bench/qt_markdown_pdf), alternately in the same run, each as a process of
// its own so that its peak memory is its own. Counters: each side's median
// seconds, processor seconds and peak MiB, the PDF's size and page count,
// and `time_ratio` (ours over Qt's; the target is at most 1.5) and
// `memory_ratio`.

#include "bench/BenchPages.h"
#include "bench/Percentiles.h"
#include "bench/ToolRun.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using verrin::bench::ToolRun;

// A printout slower than this has failed its target many times over.
constexpr double giveUpSeconds = 300;

struct Side {
    std::vector<double> seconds, cpuSeconds, peakMiB;

    void add(const ToolRun& run)
    {
        if (!run.finished)
            throw std::runtime_error("a printout took longer than its time limit");
        seconds.push_back(run.seconds);
        cpuSeconds.push_back(run.cpuSeconds);
        peakMiB.push_back(run.peakMiB);
    }
};

// The number of pages of a PDF: its "/Type /Page" objects, not "/Pages".
int pageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray pdf = file.readAll();
    int count = 0;
    for (const char* spelling : {"/Type /Page", "/Type/Page"})
        for (qsizetype at = pdf.indexOf(spelling); at >= 0; at = pdf.indexOf(spelling, at + 1))
            count += pdf.mid(at + qsizetype(strlen(spelling)), 1) != "s";
    return count;
}

void report(benchmark::State& state, const char* name, const Side& side, const QString& pdf)
{
    const std::string prefix(name);
    state.counters[prefix + "_s"] = verrin::bench::median(side.seconds);
    state.counters[prefix + "_cpu_s"] = verrin::bench::median(side.cpuSeconds);
    state.counters[prefix + "_peak_MiB"] = verrin::bench::median(side.peakMiB);
    state.counters[prefix + "_pages"] = pageCount(pdf);
    state.counters[prefix + "_pdf_KiB"] = double(QFile(pdf).size()) / 1024;
}

void BM_PrintPDF(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("page.md"));
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly) || file.write(verrin::bench::pageOfSize(state.range(0)).toUtf8()) < 0)
        throw std::runtime_error("cannot write the page");
    file.close();
    const QString ours = folder.filePath(QStringLiteral("ours.pdf")), qt = folder.filePath(QStringLiteral("qt.pdf"));
    Side verrin, anchor;
    for (auto _ : state) {
        verrin.add(verrin::bench::runTool(VERRIN_RENDER, {page.toStdString(), "--pdf", ours.toStdString()},
                                          giveUpSeconds));
        anchor.add(verrin::bench::runTool(QT_MARKDOWN_PDF, {page.toStdString(), qt.toStdString()}, giveUpSeconds));
        state.SetIterationTime(verrin.seconds.back());
    }
    report(state, "verrin", verrin, ours);
    report(state, "qt", anchor, qt);
    state.counters["time_ratio"] = verrin::bench::median(verrin.seconds) / verrin::bench::median(anchor.seconds);
    state.counters["cpu_ratio"] = verrin::bench::median(verrin.cpuSeconds) / verrin::bench::median(anchor.cpuSeconds);
    state.counters["memory_ratio"] = verrin::bench::median(verrin.peakMiB) / verrin::bench::median(anchor.peakMiB);
}
BENCHMARK(BM_PrintPDF)->Arg(1 << 20)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
