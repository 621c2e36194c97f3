// From process start to the first painted page: `verrin` opening a Markdown
// file, beside a bare QTextBrowser (bench/bare_text_browser) showing the same
// file, alternately in the same run. Each program runs offscreen with fresh
// settings in a folder of its own and writes "page drawn" to standard error
// when the page is first painted: the time is taken from the start of the
// process to that line. The peak memory (VmHWM) is read once it has stopped
// growing, as the rest of the page is rendered and laid out after the first
// paint. Counters: each program's median milliseconds, processor
// milliseconds up to the first paint (all its threads; less sensitive to a
// loaded machine than the wall time) and MiB, and `time_ratio`,
// `cpu_ratio` and `memory_ratio` (verrin over the bare browser).

#include "bench/BenchPages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Long enough for a slow shared machine; a program that takes longer has failed.
constexpr int lineTimeoutMilliseconds = 300'000;

struct Run {
    double milliseconds = 0;
    double cpuMilliseconds = 0;
    double peakMiB = 0;
};

// The processor time of the process so far, user and system, all threads:
// fields 14 and 15 of /proc/PID/stat, in clock ticks.
double cpuMilliseconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold blanks, follow its closing parenthesis.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr qsizetype userField = 14 - 3;
    if (fields.size() <= userField + 1)
        return 0;
    return double(fields[userField].toLongLong() + fields[userField + 1].toLongLong()) * 1000 / double(sysconf(_SC_CLK_TCK));
}

double peakMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// The peak once it has stopped growing: the rest of the page is rendered
// and laid out after the first paint, and counts.
double settledPeakMiB(qint64 pid)
{
    constexpr int settledSamples = 10;  // a second without growth
    double peak = peakMiB(pid);
    for (int same = 0, sample = 0; same < settledSamples && sample < 300; ++sample) {
        QThread::msleep(100);
        const double now = peakMiB(pid);
        same = now > peak ? 0 : same + 1;
        peak = std::max(peak, now);
    }
    return peak;
}

QProcessEnvironment freshEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(name), home + u'/' + QString::fromLatin1(name).toLower());
    // The single-instance socket lives here: a browser running elsewhere is not asked.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("VNLaunchTrace"), QStringLiteral("1"));
    environment.insert(QStringLiteral("VNDebugInstance"), QStringLiteral("1"));
    return environment;
}

Run runUntilDrawn(const QString& program, const QString& page)
{
    QTemporaryDir home;
    QDir(home.path()).mkdir(QStringLiteral("runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess process;
    process.setProcessEnvironment(freshEnvironment(home.path()));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {page});
    QByteArray seen;
    Run run;
    while (!seen.contains("page drawn")) {
        if (!process.waitForReadyRead(lineTimeoutMilliseconds))
            throw std::runtime_error(program.toStdString() + " drew no page: " + seen.toStdString());
        seen += process.readAllStandardError();
    }
    run.milliseconds = double(timer.nsecsElapsed()) / 1e6;
    run.cpuMilliseconds = cpuMilliseconds(process.processId());
    run.peakMiB = settledPeakMiB(process.processId());
    process.kill();
    process.waitForFinished();
    return run;
}

// The medians of the runs' times and of their peaks, taken apart.
Run median(std::vector<Run> runs)
{
    const auto middle = [&](auto field) {
        std::ranges::sort(runs, {}, field);
        return std::invoke(field, runs[runs.size() / 2]);
    };
    return {middle(&Run::milliseconds), middle(&Run::cpuMilliseconds), middle(&Run::peakMiB)};
}

void BM_FirstPage(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("page.md"));
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the page");
    file.write(verrin::bench::pageOfSize(state.range(0)).toUtf8());
    file.close();
    std::vector<Run> verrin, bare;
    for (auto _ : state) {
        verrin.push_back(runUntilDrawn(QStringLiteral(VERRIN_PROGRAM), page));
        bare.push_back(runUntilDrawn(QStringLiteral(BARE_TEXT_BROWSER), page));
        state.SetIterationTime(verrin.back().milliseconds / 1000);
    }
    const Run mine = median(verrin), anchor = median(bare);
    state.counters["verrin_ms"] = mine.milliseconds;
    state.counters["bare_ms"] = anchor.milliseconds;
    state.counters["time_ratio"] = mine.milliseconds / anchor.milliseconds;
    state.counters["verrin_cpu_ms"] = mine.cpuMilliseconds;
    state.counters["bare_cpu_ms"] = anchor.cpuMilliseconds;
    state.counters["cpu_ratio"] = mine.cpuMilliseconds / anchor.cpuMilliseconds;
    state.counters["verrin_peak_MiB"] = mine.peakMiB;
    state.counters["bare_peak_MiB"] = anchor.peakMiB;
    state.counters["memory_ratio"] = mine.peakMiB / anchor.peakMiB;
}
BENCHMARK(BM_FirstPage)->Arg(100'000)->Arg(1 << 20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
