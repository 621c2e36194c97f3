// Generated pathological pages through `verrin-render --dump` and `--png`,
// each as a process of its own: its seconds and peak memory, and how the
// time grows when the page is four times as large, measured in the same run
// ("dump_growth", "png_growth": at most 4.4 for linear growth). Beside each,
// the ordinary page of bench/BenchPages.h at 1 MiB, rendered in the same run
// ("ordinary_s", and the row's time as a multiple of it, "vs_ordinary").
// The targets: 2 s for a page of up to 5 MiB, 8 s for the rows named after
// the 16 MiB page limit (those are measured at 4 MiB as 1x and at 16 MiB as
// 4x), and 1 GiB of peak memory for every page. On a shared machine the
// processor seconds ("dump_cpu_s", "png_cpu_s" and their growth) say what
// the page costs where the wall-clock seconds also count the waiting. The
// pattern picture of the SVG row goes through `verrin-svg --png` drawn
// smaller than its own 600 pixels, as in a page column: 250 pixels wide at
// 1x and 500 (four times the pixels) at 4x.

#include "bench/BenchPages.h"
#include "bench/ToolRun.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A page slower than this has failed its target many times over; it is
// ended so that the table still comes.
constexpr double giveUpSeconds = 120;

using Run = verrin::bench::ToolRun;

Run runTool(const std::string& program, const std::vector<std::string>& arguments)
{
    return verrin::bench::runTool(program, arguments, giveUpSeconds);
}

Run render(const std::vector<std::string>& arguments)
{
    return runTool(VERRIN_RENDER, arguments);
}

// One pathological page, made `scale` times its stated size.
struct HostilePage {
    const char* name;
    std::function<QString(int scale)> make;
};

QString repeatedLines(int count, const std::function<QString(int)>& line)
{
    QString page;
    for (int i = 0; i < count; ++i)
        page += line(i);
    return page;
}

// Lines of `line` until the page holds `bytes` characters.
QString linesUpTo(qsizetype bytes, const std::function<QString(int)>& line)
{
    QString page;
    for (int i = 0; page.size() < bytes; ++i)
        page += line(i);
    return page;
}

// The rows named after the page limit are a quarter of it at 1x.
constexpr qsizetype pageLimit = 16 * 1024 * 1024;
qsizetype limitShare(int scale)
{
    return pageLimit / 4 * scale;
}

const std::vector<HostilePage>& hostilePages()
{
    static const std::vector<HostilePage> pages{
        {"table_100k_rows", [](int scale) {
             return QStringLiteral("| Name | Count | Note |\n|---|--:|---|\n")
                 + repeatedLines(100'000 * scale, [](int i) { return QStringLiteral("| row %1 | %2 | *note* |\n").arg(i).arg(i % 97); });
         }},
        {"task_items_200k", [](int scale) {
             return repeatedLines(200'000 * scale, [](int i) {
                 return QStringLiteral("- [%1] task %2\n").arg(i % 3 ? u' ' : u'x').arg(i);
             });
         }},
        {"cpp_code_5MiB", [](int scale) {
             const QString line = QStringLiteral("    for (int i = 0; i < count; ++i) total += values[i] * 2; // sum\n");
             return QStringLiteral("```cpp\n") + line.repeated(5 * (1 << 20) * scale / int(line.size()))
                 + QStringLiteral("```\n");
         }},
        {"single_line_1MiB", [](int scale) {
             return QStringLiteral("word ").repeated((1 << 20) * scale / 5) + u'\n';
         }},
        {"headings_100k", [](int scale) {
             return repeatedLines(100'000 * scale, [](int i) { return QStringLiteral("## Heading %1\n\n").arg(i); });
         }},
        {"links_100k", [](int scale) {
             return repeatedLines(100'000 * scale, [](int i) {
                 return QStringLiteral("[link %1](https://example.com/%1)\n").arg(i);
             });
         }},
        {"table_cell_100k_words", [](int scale) {
             return QStringLiteral("| h |\n|---|\n| ") + QStringLiteral("word ").repeated(100'000 * scale)
                 + QStringLiteral("|\n");
         }},
        {"table_10k_columns", [](int scale) {
             const int columns = 10'000 * scale;
             return QStringLiteral("| h ").repeated(columns) + QStringLiteral("|\n")
                 + QStringLiteral("|---").repeated(columns) + QStringLiteral("|\n")
                 + QStringLiteral("| c ").repeated(columns) + QStringLiteral("|\n");
         }},
        {"combining_marks_200k", [](int scale) {
             // Ten marks on each letter, no spaces.
             return (u'e' + QString(10, QChar(0x0301))).repeated(20'000 * scale) + u'\n';
         }},
        {"bidi_100k_no_spaces", [](int scale) {
             // Hebrew and Latin letters and digits alternating, without a break opportunity.
             return QString::fromUtf8("abc\u05d0\u05d1\u05d2123\u05d3").repeated(10'000 * scale) + u'\n';
         }},
        {"inline_formulas_16MiB", [](int scale) {
             // Every formula its own, in paragraphs of eight lines of ten.
             return linesUpTo(limitShare(scale), [](int line) {
                 QString text;
                 for (int i = 0; i < 10; ++i)
                     text += QStringLiteral("$x_{%1}$ ").arg(line * 10 + i);
                 return text + (line % 8 == 7 ? QStringLiteral("\n\n") : QStringLiteral("\n"));
             });
         }},
        {"table_16MiB", [](int scale) {
             return QStringLiteral("| Name | Count | Note |\n|---|--:|---|\n")
                 + linesUpTo(limitShare(scale), [](int i) {
                       return QStringLiteral("| row %1 | %2 | *note* |\n").arg(i).arg(i % 97);
                   });
         }},
        {"link_definitions_200k", [](int scale) {
             // 50,000 references to as many definitions at 1x, in one paragraph.
             const int count = 50'000 * scale;
             return repeatedLines(count, [](int i) { return QStringLiteral("see [entry %1][r%1]\n").arg(i); })
                 + u'\n'
                 + repeatedLines(count, [](int i) {
                       return QStringLiteral("[r%1]: https://example.com/page/%1 \"Entry %1\"\n").arg(i);
                   });
         }},
    };
    return pages;
}

std::string writeFile(const QTemporaryDir& folder, const QString& name, const QString& text)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error("cannot write " + name.toStdString());
    return path.toStdString();
}

// The ordinary page at 1 MiB, rendered once per run: its dump and its
// picture, and the larger peak of the two.
const Run& ordinaryPage()
{
    static const Run run = [] {
        QTemporaryDir folder;
        const std::string page = writeFile(folder, QStringLiteral("ordinary.md"), verrin::bench::pageOfSize(1 << 20));
        const Run dump = render({page, "--dump"});
        const Run picture = render({page, "--png", folder.filePath(QStringLiteral("page.png")).toStdString()});
        return Run{dump.seconds + picture.seconds, dump.cpuSeconds + picture.cpuSeconds,
                   std::max(dump.peakMiB, picture.peakMiB), true};
    }();
    return run;
}

void reportOrdinary(benchmark::State& state, double seconds)
{
    state.counters["ordinary_s"] = ordinaryPage().seconds;
    state.counters["ordinary_peak_MiB"] = ordinaryPage().peakMiB;
    state.counters["vs_ordinary"] = seconds / ordinaryPage().seconds;
}

void BM_HostilePage(benchmark::State& state, const HostilePage& page)
{
    QTemporaryDir folder;
    const std::string one = writeFile(folder, QStringLiteral("page1.md"), page.make(1));
    const std::string four = writeFile(folder, QStringLiteral("page4.md"), page.make(4));
    const std::string png = folder.filePath(QStringLiteral("page.png")).toStdString();
    Run dump, picture, dump4, picture4;
    for (auto _ : state) {
        dump = render({one, "--dump"});
        picture = render({one, "--png", png});
        dump4 = render({four, "--dump"});
        picture4 = render({four, "--png", png});
        state.SetIterationTime(dump.seconds + picture.seconds);
    }
    reportOrdinary(state, dump.seconds + picture.seconds);
    state.counters["dump_s"] = dump.seconds;
    state.counters["png_s"] = picture.seconds;
    state.counters["peak_MiB"] = std::max(dump.peakMiB, picture.peakMiB);
    state.counters["dump_growth"] = dump4.seconds / dump.seconds;
    state.counters["png_growth"] = picture4.seconds / picture.seconds;
    state.counters["peak4_MiB"] = std::max(dump4.peakMiB, picture4.peakMiB);
    state.counters["dump_cpu_s"] = dump.cpuSeconds;
    state.counters["png_cpu_s"] = picture.cpuSeconds;
    state.counters["dump_cpu_growth"] = dump4.cpuSeconds / dump.cpuSeconds;
    state.counters["png_cpu_growth"] = picture4.cpuSeconds / picture.cpuSeconds;
    // 1 where a run was ended at giveUpSeconds, its figures then a lower bound.
    state.counters["gave_up"] = !(dump.finished && picture.finished && dump4.finished && picture4.finished);
}

// The pattern picture a page column draws smaller than its own size, tile
// by tile.
const char* const patternPicture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"300\">\n"
    "<pattern id=\"p\" width=\"10\" height=\"1e89\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(30)\"><circle cx=\"5\" cy=\"5\" r=\"2\"/></pattern>\n"
    "<rect width=\"600\" height=\"300\" fill=\"url(#p)\"/></svg>\n";

void BM_HostilePicture(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::string picture = writeFile(folder, QStringLiteral("pattern.svg"), QString::fromLatin1(patternPicture));
    const std::string png = folder.filePath(QStringLiteral("pattern.png")).toStdString();
    Run one, four;
    for (auto _ : state) {
        one = runTool(VERRIN_SVG, {picture, "--png", png, "--width", "250"});
        four = runTool(VERRIN_SVG, {picture, "--png", png, "--width", "500"});
        state.SetIterationTime(one.seconds);
    }
    reportOrdinary(state, one.seconds);
    state.counters["png_s"] = one.seconds;
    state.counters["peak_MiB"] = one.peakMiB;
    state.counters["png_growth"] = four.seconds / one.seconds;
    state.counters["peak4_MiB"] = four.peakMiB;
    state.counters["png_cpu_s"] = one.cpuSeconds;
    state.counters["png_cpu_growth"] = four.cpuSeconds / one.cpuSeconds;
    state.counters["gave_up"] = !(one.finished && four.finished);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_HostilePage/ordinary_1MiB", BM_HostilePage,
                                 HostilePage{"ordinary_1MiB", [](int scale) { return verrin::bench::pageOfSize((1 << 20) * scale); }})
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_HostilePicture/svg_pattern", BM_HostilePicture)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    for (const HostilePage& page : hostilePages())
        benchmark::RegisterBenchmark((std::string("BM_HostilePage/") + page.name).c_str(), BM_HostilePage, page)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    return true;
}();

}  // namespace
