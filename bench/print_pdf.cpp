// A page of about 1 MiB (bench/BenchPages.h) to PDF through our printing
// (`verrin-render PAGE --pdf OUT`: parsed, laid out for A4 paper, cut into
// pages and drawn by PagePrinter), beside Qt's own Markdown document of the
// same text printed with QTextDocument::print into a QPdfWriter
// (bench/qt_markdown_pdf), alternately in the same run, each as a process of
// its own so that its peak memory is its own. Counters: each side's median
// seconds, processor seconds and peak MiB, the PDF's size and page count,
// and `time_ratio` (ours over Qt's; the target is at most 1.5) and
// `memory_ratio`.
//
// BM_PrintGrowth: how printing grows with the page, on the shapes that
// were quadratic (one paragraph over many pages) or long (many short
// blocks): the ordinary page, one line of a single letter, table rows and
// task items, each at a size and at four times it, beside the same page
// drawn as a picture (`verrin-render PAGE --png OUT`, which draws at most
// its first rows) in the same run. Counters: `pdf_s`, `pdf4_s`, `pdf_MiB`,
// `pdf4_MiB`, `growth` (pdf4_s over pdf_s; linear is at most 4.4),
// `png_s`, `png_MiB` and the ratios `time_ratio` and `memory_ratio` (PDF
// over picture, at the smaller size). The table and the tasks are measured
// from a quarter of their size up, as four times them would pass the
// printer's bound on pages.
#include "bench/BenchPages.h"
#include "bench/Percentiles.h"
#include "bench/ToolRun.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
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

// One line of `length` letters, a paragraph without a place to break.
QString oneLine(qsizetype length)
{
    return QString(length, QLatin1Char('a')) + QLatin1Char('\n');
}

QString tableRows(int rows)
{
    QString table = QStringLiteral("| Name | Count | Note |\n|---|---:|---|\n");
    for (int row = 0; row < rows; ++row)
        table += QStringLiteral("| row %1 | %2 | a note |\n").arg(row).arg(row * 3);
    return table;
}

QString taskItems(int items)
{
    QString tasks;
    for (int item = 0; item < items; ++item)
        tasks += QStringLiteral("- [%1] task %2\n").arg(item % 3 ? QLatin1Char(' ') : QLatin1Char('x')).arg(item);
    return tasks;
}

struct GrowthCase {
    const char* name;
    // The page at the smaller size and at four times it.
    QString (*page)(int quarters);
};

const GrowthCase growthCases[] = {
    {"page_1MiB", [](int quarters) { return verrin::bench::pageOfSize(qsizetype(quarters) << 18); }},
    {"line_1MB", [](int quarters) { return oneLine(qsizetype(quarters) * 250'000); }},
    {"table_25k_rows", [](int quarters) { return tableRows(quarters * 6'250); }},
    {"tasks_50k_items", [](int quarters) { return taskItems(quarters * 12'500); }},
};

QString writePage(const QTemporaryDir& folder, const QString& name, const QString& text)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error("cannot write the page");
    return path;
}

void BM_PrintGrowth(benchmark::State& state)
{
    const GrowthCase& c = growthCases[state.range(0)];
    state.SetLabel(c.name);
    QTemporaryDir folder;
    const std::string one = writePage(folder, QStringLiteral("one.md"), c.page(4)).toStdString();
    const std::string four = writePage(folder, QStringLiteral("four.md"), c.page(16)).toStdString();
    const std::string pdf = folder.filePath(QStringLiteral("page.pdf")).toStdString();
    const std::string png = folder.filePath(QStringLiteral("page.png")).toStdString();
    Side printed, printed4, picture;
    for (auto _ : state) {
        printed.add(verrin::bench::runTool(VERRIN_RENDER, {one, "--pdf", pdf}, giveUpSeconds));
        picture.add(verrin::bench::runTool(VERRIN_RENDER, {one, "--png", png}, giveUpSeconds));
        printed4.add(verrin::bench::runTool(VERRIN_RENDER, {four, "--pdf", pdf}, giveUpSeconds));
        state.SetIterationTime(printed.seconds.back() + printed4.seconds.back());
    }
    using verrin::bench::median;
    state.counters["pdf_s"] = median(printed.seconds);
    state.counters["pdf4_s"] = median(printed4.seconds);
    state.counters["pdf_MiB"] = median(printed.peakMiB);
    state.counters["pdf4_MiB"] = median(printed4.peakMiB);
    state.counters["growth"] = median(printed4.seconds) / median(printed.seconds);
    state.counters["cpu_growth"] = median(printed4.cpuSeconds) / median(printed.cpuSeconds);
    state.counters["png_s"] = median(picture.seconds);
    state.counters["png_MiB"] = median(picture.peakMiB);
    state.counters["time_ratio"] = median(printed.seconds) / median(picture.seconds);
    state.counters["memory_ratio"] = median(printed.peakMiB) / median(picture.peakMiB);
}
BENCHMARK(BM_PrintGrowth)
    ->DenseRange(0, int(std::size(growthCases)) - 1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
