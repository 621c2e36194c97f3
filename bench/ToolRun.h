#pragma once

// One run of a command-line program as a process of its own, its standard
// output thrown away: its wall-clock and processor seconds and its peak
// memory (the child's maximum resident set).

#include <QElapsedTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace verrin::bench {

struct ToolRun {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system
    double peakMiB = 0;
    bool finished = true;  // false: ended at the time limit, its figures a lower bound
};

// Runs `program` with `arguments` offscreen, ending it after `giveUpSeconds`.
// Throws when it cannot start or fails.
inline ToolRun runTool(const std::string& program, const std::vector<std::string>& arguments, double giveUpSeconds)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot start " + program);
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ToolRun run;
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
        throw std::runtime_error(program + " failed on " + (arguments.empty() ? std::string() : arguments.front()));
    return run;
}

}  // namespace verrin::bench
