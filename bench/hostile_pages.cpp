// Generated pathological pages through `verrin-render --dump` and `--png`,
// each as a process of its own: its seconds and peak memory, and how the
// time grows when the page is four times as large, measured in the same run
// ("dump_growth", "png_growth": at most 4.4 for linear growth). The targets
// are 2 s and 512 MiB for each page at its stated size. On a shared machine
// the processor seconds ("dump_cpu_s", "png_cpu_s" and their growth) say
// what the page costs where the wall-clock seconds also count the waiting.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A page slower than this has failed its target many times over; it is
// ended so that the table still comes.
constexpr double giveUpSeconds = 120;

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system
    double peakMiB = 0;
    bool finished = true;
};

// Runs verrin-render with `arguments`, its output thrown away.
Run runTool(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    const std::string program = VERRIN_RENDER;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot start verrin-render");
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (double(timer.nsecsElapsed()) / 1e9 > giveUpSeconds) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            run.finished = false;
            break;
        }
        usleep(2000);
    }
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.peakMiB = double(usage.ru_maxrss) / 1024;
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (run.finished && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        throw std::runtime_error("verrin-render failed on " + arguments.front());
    return run;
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
    };
    return pages;
}

void BM_HostilePage(benchmark::State& state, const HostilePage& page)
{
    QTemporaryDir folder;
    const auto write = [&](int scale) {
        const QString path = folder.filePath(QStringLiteral("page%1.md").arg(scale));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(page.make(scale).toUtf8()) < 0)
            throw std::runtime_error("cannot write the page");
        return path.toStdString();
    };
    const std::string one = write(1), four = write(4);
    const std::string png = folder.filePath(QStringLiteral("page.png")).toStdString();
    Run dump, picture, dump4, picture4;
    for (auto _ : state) {
        dump = runTool({one, "--dump"});
        picture = runTool({one, "--png", png});
        dump4 = runTool({four, "--dump"});
        picture4 = runTool({four, "--png", png});
        state.SetIterationTime(dump.seconds + picture.seconds);
    }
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

const bool registered = [] {
    for (const HostilePage& page : hostilePages())
        benchmark::RegisterBenchmark((std::string("BM_HostilePage/") + page.name).c_str(), BM_HostilePage, page)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    return true;
}();

}  // namespace
