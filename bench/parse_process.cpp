// verrin-parse as a whole process (start, read, parse, write the JSON form)
// on 1 MiB and 4 MiB of varied Markdown, against md4c's own HTML renderer
// (md4c_html) over the same file in the same run. Both write to /dev/null.
// The "ratio" counter is verrin-parse's time over md4c_html's.

#include "bench/MarkdownCorpus.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace verrin;

namespace {

using Clock = std::chrono::steady_clock;

// Runs `program FILE` with its output thrown away; the time until it ended.
Clock::duration run(const char* program, const QByteArray& file)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* const arguments[] = {const_cast<char*>(program), const_cast<char*>(file.constData()), nullptr};
    const auto start = Clock::now();
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, program, &actions, nullptr, arguments, environ) == 0)
        waitpid(child, &status, 0);
    const auto elapsed = Clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s %s failed\n", program, file.constData());
    return elapsed;
}

void BM_ParseProcess(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("page.md"));
    QFile page(path);
    if (!page.open(QIODevice::WriteOnly) || page.write(bench::markdownCorpus(state.range(0)).toUtf8()) < 0) {
        state.SkipWithError("cannot write the page");
        return;
    }
    page.close();
    const QByteArray file = QFile::encodeName(path);
    Clock::duration ours{};
    Clock::duration md4c{};
    for (auto _ : state) {
        ours += run(VERRIN_PARSE, file);
        md4c += run(MD4C_HTML, file);
    }
    using Milliseconds = std::chrono::duration<double, std::milli>;
    state.counters["verrin_parse_ms"] = Milliseconds(ours).count() / double(state.iterations());
    state.counters["md4c_html_ms"] = Milliseconds(md4c).count() / double(state.iterations());
    state.counters["ratio"] = double(ours.count()) / double(std::max<Clock::rep>(1, md4c.count()));
}
BENCHMARK(BM_ParseProcess)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
