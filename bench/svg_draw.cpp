// Drawing SVG pictures: load plus draw of each corpus file at 512 pixels
// wide (median per file, target 20 ms) and of the whole corpus, beside
// rsvg-convert drawing the same files to PNG in the same run, each a whole
// process, as the ratio's base (target: ours at most half of its time).

#include "svg/SVGImage.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

// POSIX leaves this declaration to the program; the spawned tool inherits the environment through
// it.
extern char** environ;

using namespace verrin;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int drawnWidth = 512;

struct File {
    QString path;
    QByteArray bytes;
};

const std::vector<File>& corpus()
{
    // Filled on the first call, which comes before the timing loop, so reading our input from disk
    // is in no measurement.
    static const std::vector<File> files = [] {
        std::vector<File> read;
        const QDir folder(QStringLiteral(VERRIN_SVG_CORPUS));
        for (const QString& name : folder.entryList({QStringLiteral("*.svg")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            // A file that cannot be opened is left out for both sides and is not counted in
            // `files`.
            if (file.open(QIODevice::ReadOnly))
                read.push_back({file.fileName(), file.readAll()});
        }
        return read;
    }();
    return files;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values: 1, 2, 3, 4 gives index 2, so
    // 3.
    return values[values.size() / 2];
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void drawOurs(const File& file)
{
    const auto image = SVGImage::load(file.bytes, SVGImage::EmbeddedFonts::allowed);
    if (!image || image->size().width() <= 0)
        return;
    // The quotient scales the picture to the drawn width: one 256 wide is drawn at 2. The check
    // above keeps a zero width out of the division.
    benchmark::DoNotOptimize(image->render(drawnWidth / image->size().width()));
}

// rsvg-convert drawing `path` 512 wide, its PNG on standard output thrown
// away; false when it cannot run or fails.
bool drawWithRsvg(const QString& path)
{
    // These arrays own the bytes that `arguments` points into, so they must live until the spawn
    // has returned.
    const QByteArray file = path.toLocal8Bit();
    const QByteArray width = QByteArray::number(drawnWidth);
    char program[] = "rsvg-convert";
    char widthFlag[] = "-w";
    char* arguments[] = {program, widthFlag, const_cast<char*>(width.constData()), const_cast<char*>(file.constData()),
                         nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Applied in the child only; the benchmark's own standard output stays as it was.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool started = posix_spawnp(&child, program, &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return false;
    int status = 0;
    // Waiting makes the caller's time cover the whole process, and reaps the child.
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_DrawCorpusBesideRsvgConvert(benchmark::State& state)
{
    const std::vector<File>& files = corpus();
    // Parallel to `files`: entry i gets one time per iteration.
    std::vector<std::vector<double>> perFile(files.size());
    double ours = 0, theirs = 0;
    // One failure clears this for the whole run. The call stands before `&&`, so the remaining
    // files are still drawn after it.
    bool rsvgRan = true;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (size_t i = 0; i < files.size(); ++i) {
            const Clock::time_point before = Clock::now();
            drawOurs(files[i]);
            perFile[i].push_back(milliseconds(Clock::now() - before));
        }
        // Ends our share of the iteration and starts the other's.
        const Clock::time_point middle = Clock::now();
        for (const File& file : files)
            rsvgRan = drawWithRsvg(file.path) && rsvgRan;
        ours += milliseconds(middle - start);
        theirs += milliseconds(Clock::now() - middle);
    }
    std::vector<double> medians;
    for (const std::vector<double>& times : perFile)
        medians.push_back(median(times));
    const double iterations = double(state.iterations());
    state.counters["files"] = double(files.size());
    state.counters["median_file_ms"] = median(medians);
    state.counters["slowest_file_ms"] = *std::max_element(medians.begin(), medians.end());
    state.counters["ours_corpus_ms"] = ours / iterations;
    if (rsvgRan) {
        state.counters["rsvg_corpus_ms"] = theirs / iterations;
        // Both sums cover the same iterations, so they are divided as they are; the lower bound
        // keeps the divisor above zero.
        state.counters["ours_over_rsvg"] = ours / std::max(theirs, 1e-3);
    } else {
        state.SkipWithError("rsvg-convert (librsvg2-bin) did not run");
    }
}
// With five iterations, a file's median is its third-fastest time.
BENCHMARK(BM_DrawCorpusBesideRsvgConvert)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
