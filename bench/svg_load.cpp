// Loading SVG pictures: the project's own corpus and the large SVG files of
// this computer (icons, documentation, Python packages; read at run time),
// each file's load against Qt's bare XML scan of the same bytes; a 1 MiB
// style sheet against its 15 ms target; hostile documents, each in a child
// process, against 1 s and 256 MiB.

#include "svg/PathData.h"
#include "svg/SVGError.h"
#include "svg/SVGImage.h"
#include "svg/SVGTreeText.h"
#include "svg/StyleSheet.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace verrin;
using Clock = std::chrono::steady_clock;

namespace {

struct File {
    QString name;
    QByteArray bytes;
};

// Files that cannot be opened are left out, so the result may be shorter than `paths` and the two
// must not be matched by index.
std::vector<File> readAll(const QStringList& paths)
{
    std::vector<File> files;
    for (const QString& path : paths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.push_back({QFileInfo(path).fileName(), file.readAll()});
    }
    return files;
}

// Read once and kept, so that disk time stays out of the measured loads. Only files directly in
// the folder are taken, and entryList gives bare names, which is why each is joined to the folder
// again.
const std::vector<File>& ownCorpus()
{
    static const std::vector<File> files = [] {
        QStringList paths;
        const QDir folder(QStringLiteral(VERRIN_SVG_CORPUS));
        for (const QString& name : folder.entryList({QStringLiteral("*.svg")}, QDir::Files))
            paths.push_back(folder.filePath(name));
        return readAll(paths);
    }();
    return files;
}

// The largest SVG files under the usual folders of icons, documentation and
// Python packages, that read as pictures.
const std::vector<File>& systemFiles()
{
    constexpr int kept = 24;
    static const std::vector<File> files = [] {
        std::vector<std::pair<qint64, QString>> found;
        // A folder that does not exist on this computer simply yields no files.
        const QStringList roots{QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/share/doc"),
                                QStringLiteral("/usr/lib/python3"), QStringLiteral("/usr/local/lib"),
                                QStringLiteral("/usr/lib/google-cloud-sdk"), QStringLiteral("/usr/share/libwacom")};
        for (const QString& root : roots) {
            QDirIterator it(root, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                found.emplace_back(it.fileInfo().size(), it.filePath());
            }
        }
        // Sorting through reverse iterators puts the largest first. Equal sizes are ordered by
        // path, so the choice does not depend on the order in which the disk lists its files.
        std::sort(found.rbegin(), found.rend());
        QStringList paths;
        // The cut to 24 comes before the trial read, so refused files are not replaced: if 3 of
        // them are refused, 21 remain.
        for (const auto& [size, path] : found) {
            if (paths.size() == kept)
                break;
            paths.push_back(path);
        }
        std::vector<File> readable;
        for (File& file : readAll(paths)) {
            try {
                // This read is only a trial: a refusal arrives as an SVGError and drops the file,
                // so loadFiles need not handle one inside its timed loop.
                SVGImage::read(file.bytes, SVGImage::EmbeddedFonts::ignored);
                readable.push_back(std::move(file));
            } catch (const svg::SVGError&) {
            }
        }
        return readable;
    }();
    return files;
}

// Walks through all tokens and keeps none, as the least work any XML reader must do. The loop also
// ends on malformed input, since atEnd turns true after an error.
void scan(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd())
        benchmark::DoNotOptimize(xml.readNext());
}

// Takes a copy because it sorts. With an even count it gives the upper of the two middle values:
// 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Loads every file once per iteration, timing each load and each bare scan,
// and reports the median per file of both and their ratio.
void loadFiles(benchmark::State& state, const std::vector<File>& files)
{
    // One list of samples per file, kept across iterations, so each file gets its own median
    // before the files are compared.
    std::vector<std::vector<double>> loads(files.size());
    std::vector<std::vector<double>> scans(files.size());
    for (auto _ : state) {
        for (size_t i = 0; i < files.size(); ++i) {
            const auto start = Clock::now();
            const SVGImage image = SVGImage::read(files[i].bytes, SVGImage::EmbeddedFonts::ignored);
            const auto middle = Clock::now();
            benchmark::DoNotOptimize(image.root());
            scan(files[i].bytes);
            // Taken before `image` is destroyed at the end of the loop body, so freeing the tree
            // counts neither as load nor as scan.
            const auto end = Clock::now();
            loads[i].push_back(std::chrono::duration<double, std::micro>(middle - start).count());
            scans[i].push_back(std::chrono::duration<double, std::micro>(end - middle).count());
        }
    }
    std::vector<double> loadMedians;
    std::vector<double> ratios;
    qint64 bytes = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        loadMedians.push_back(median(loads[i]));
        // The ratio is formed per file and the median taken afterwards, so one huge file cannot
        // dominate. A load of 300 µs against a scan of 100 µs gives 3. The floor of 0.001 µs keeps
        // the division from meeting zero.
        ratios.push_back(median(loads[i]) / std::max(median(scans[i]), 1e-3));
        bytes += files[i].bytes.size();
    }
    state.counters["files"] = double(files.size());
    state.counters["median_load_us"] = median(loadMedians);
    state.counters["median_load_over_scan"] = median(ratios);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void BM_LoadOwnCorpus(benchmark::State& state)
{
    loadFiles(state, ownCorpus());
}
BENCHMARK(BM_LoadOwnCorpus)->Unit(benchmark::kMillisecond);

void BM_LoadSystemFiles(benchmark::State& state)
{
    if (systemFiles().empty()) {
        state.SkipWithError("no SVG files found on this computer");
        return;
    }
    loadFiles(state, systemFiles());
}
BENCHMARK(BM_LoadSystemFiles)->Unit(benchmark::kMillisecond);

// Each large system file alone, with the cascade of its whole tree.
void BM_LoadAndCascadeLargest(benchmark::State& state)
{
    if (systemFiles().empty()) {
        state.SkipWithError("no SVG files found on this computer");
        return;
    }
    // systemFiles is sorted by size, so the front is the largest file that could be read; the
    // check above must come first, as front on an empty vector is undefined.
    const File& file = systemFiles().front();
    for (auto _ : state) {
        const SVGImage image = SVGImage::read(file.bytes, SVGImage::EmbeddedFonts::ignored);
        benchmark::DoNotOptimize(svg::treeText(image));
    }
    state.SetLabel(file.name.toStdString());
    state.SetBytesProcessed(int64_t(state.iterations()) * file.bytes.size());
}
BENCHMARK(BM_LoadAndCascadeLargest)->Unit(benchmark::kMillisecond);

// A mix of what pictures' sheets hold, repeated to 1 MiB: most of it past the
// rule cap, as a hostile sheet would be.
QString megabyteSheet()
{
    QString css;
    // The length is tested before each part is added, so the sheet ends a little over 1,048,576
    // characters. The number in each selector keeps the rules distinct.
    for (int i = 0; css.size() < (1 << 20); ++i) {
        // Added to 0x100000 below, this number always yields a six-digit colour: part 0 gives
        // 100000 and part 255 gives 1000ff.
        const QString n = QString::number(i);
        css += u"/* part "_qs + n + u" */\n.cls-"_qs + n + u" { fill: #"_qs + QString::number(0x100000 + i, 16)
            + u"; stroke: rgb(1 2 3 / 50%); stroke-width: 2px }\n"_qs;
        css += u"g > rect.a"_qs + n + u":nth-child(2n+1), #id"_qs + n + u" ~ circle { opacity: 0.5 !important; --v: var(--w, 1px) }\n"_qs;
        if (i % 50 == 0)
            css += u"@media (prefers-color-scheme: dark) { .d"_qs + n + u" { fill: white } }\n@keyframes k"_qs + n
                + u" { from { opacity: 0 } 50% { opacity: .5 } to { opacity: 1 } }\n"_qs;
    }
    return css;
}

void BM_StyleSheetOneMebibyte(benchmark::State& state)
{
    constexpr double targetMilliseconds = 15;
    const QString css = megabyteSheet();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(svg::StyleSheet::parse(css));
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["median_ms"] = median(times);
    state.counters["over_target"] = median(times) / targetMilliseconds;
    // A QString holds two bytes per UTF-16 unit, hence the factor of 2.
    state.SetBytesProcessed(int64_t(state.iterations()) * css.size() * 2);
}
BENCHMARK(BM_StyleSheetOneMebibyte)->Unit(benchmark::kMillisecond);

// Hostile documents.
QByteArray entityFanOut()
{
    // Each three-byte reference stands for 1000 characters, so about 1.4 million of them would
    // expand to some 1.4 billion characters if nothing stopped the reader.
    QByteArray document = "<!DOCTYPE svg [<!ENTITY e '" + QByteArray(1000, 'x') + "'>]><svg><text>";
    // The 20 bytes held back leave room for one last reference and the 13 bytes of closing tags,
    // so the document stays just under 4 MiB.
    while (document.size() < 4 * 1024 * 1024 - 20)
        document += "&e;";
    return document + "</text></svg>";
}

QByteArray manyElements()
{
    QByteArray document = "<svg><style>";
    // The first rule of each pair names a class the rectangles carry but needs a `g` ancestor that
    // none of them has, so the search for one fails. The second matches every element, giving the
    // cascade many competing declarations.
    for (int i = 0; i < 2000; ++i)
        document += "g .c" + QByteArray::number(i) + " { fill: red } * { stroke: blue } ";
    document += "</style>";
    // With the root and the style element, exactly the reader's limit.
    for (int i = 2; i < 50'000; ++i)
        document += "<rect class='c" + QByteArray::number(i % 2000) + "' width='1' style='--a: 1'/>";
    return document + "</svg>";
}

QByteArray deepNesting()
{
    // Every group is closed, so the document is well formed and depth alone is what it tests, for
    // example in code that recurses once per level.
    return "<svg>" + QByteArray("<g>").repeated(10'000) + QByteArray("</g>").repeated(10'000) + "</svg>";
}

QByteArray hugePath()
{
    QByteArray document = "<svg><path d='M0 0";
    // Each pass adds 20 bytes, so the path holds roughly 210,000 lines and as many arcs. Radii 3
    // and 2 are too small to span a step of 4,4, so by SVG's rules each arc must also have its
    // radii scaled up, by about 1.2.
    for (int i = 0; document.size() < 4 * 1024 * 1024 - 64; ++i)
        document += " l1 " + QByteArray::number(i % 7) + " a3 2 0 0 1 4 4";
    return document + "'/></svg>";
}

// Crosses the pipe as raw bytes, so it must stay trivially copyable: no strings, containers or
// pointers.
struct Outcome {
    double seconds = 0;
    double mebibytes = 0;
    bool refused = false;
};

// Loads `document`, cascades its tree and reads its paths, in a child
// process, so its peak memory is its own.
Outcome measureInChild(const QByteArray& document)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // ru_maxrss is a high-water mark that never falls, so the child notes it first and reports
        // only the growth. Linux gives it in KiB: from 40,960 to 143,360 is 100 MiB.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        Outcome outcome;
        const auto start = Clock::now();
        try {
            const SVGImage image = SVGImage::read(document, SVGImage::EmbeddedFonts::ignored);
            benchmark::DoNotOptimize(svg::treeText(image));
            // Looks only at the root's direct children, which is where hugePath puts its path.
            for (const svg::Element& element : image.root().children())
                if (const std::optional<QString> d = element.attribute(u"d"))
                    benchmark::DoNotOptimize(svg::PathData::parse(*d));
        } catch (const svg::SVGError&) {
            // A refusal is a valid outcome, and the time and memory spent reaching it are still
            // reported.
            outcome.refused = true;
        }
        outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        outcome.mebibytes = double(after.ru_maxrss - before.ru_maxrss) / 1024;
        (void)!write(channel[1], &outcome, sizeof outcome);
        // Leaves without running static destructors or flushing stdio buffers copied from the
        // parent, which would print the parent's pending output twice.
        _exit(0);
    }
    // The parent must drop its own write end: otherwise, if the child died before writing, the
    // read below would never see the end of the pipe and would wait for ever.
    close(channel[1]);
    Outcome outcome;
    (void)!read(channel[0], &outcome, sizeof outcome);
    close(channel[0]);
    // Reaps the child so that it does not remain as a zombie; the read above has already waited
    // for its result.
    waitpid(child, nullptr, 0);
    return outcome;
}

void BM_Hostile(benchmark::State& state, QByteArray (*make)())
{
    constexpr double secondsTarget = 1;
    constexpr double mebibytesTarget = 256;
    // Built once in the parent, so making the document is in neither the child's time nor its
    // memory growth.
    const QByteArray document = make();
    Outcome outcome;
    for (auto _ : state)
        outcome = measureInChild(document);
    state.counters["seconds"] = outcome.seconds;
    state.counters["over_1s"] = outcome.seconds / secondsTarget;
    state.counters["peak_MiB"] = outcome.mebibytes;
    state.counters["over_256MiB"] = outcome.mebibytes / mebibytesTarget;
    // Shown as 1 when the reader refused the document and 0 when it was read through.
    state.counters["refused"] = outcome.refused;
}
BENCHMARK_CAPTURE(BM_Hostile, entity_fan_out, entityFanOut)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, elements_50000, manyElements)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, depth_10000, deepNesting)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, path_4MiB, hugePath)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
