#include "Verrin/app/application/LaunchTrace.h"

#include "base/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <time.h>
#include <unistd.h>

#include <optional>

namespace verrin {
namespace {

constexpr char switchName[] = "VNLaunchTrace";

bool readSwitch()
{
    const QByteArray environment = qgetenv(switchName);
    if (!environment.isEmpty())
        return environment != "0" && environment.toLower() != "false" && environment.toLower() != "no";
    // The settings belong to the GUI thread; a first mark from elsewhere
    // (never the case in the program, whose entry marks first) reads only
    // the environment.
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return false;
    return Settings::standard().value(QString::fromLatin1(switchName)).toBool(false);
}

double secondsSinceBoot()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// When the kernel started this process, in seconds since boot: field 22 of
// /proc/self/stat, in clock ticks. None when it cannot be read.
std::optional<double> processStartSinceBoot()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The command name in field 2 may hold blanks; the fields after it
    // follow its closing parenthesis.
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    constexpr qsizetype startTimeField = 22 - 3;  // fields 3 onwards follow the name
    if (fields.size() <= startTimeField)
        return std::nullopt;
    bool ok = false;
    const qulonglong ticks = fields[startTimeField].toULongLong(&ok);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!ok || ticksPerSecond <= 0)
        return std::nullopt;
    return double(ticks) / double(ticksPerSecond);
}

double millisecondsSinceProcessStart()
{
    // Without the kernel's record the first mark counts as the start.
    static const double start = processStartSinceBoot().value_or(secondsSinceBoot());
    return (secondsSinceBoot() - start) * 1000;
}

void writeToStandardError(const QByteArray& line)
{
    // One write per line, so that lines from several threads never mix; a
    // closed or full standard error loses the line and nothing else.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
}

}  // namespace

LaunchTrace& processLaunchTrace()
{
    static LaunchTrace trace(readSwitch(), millisecondsSinceProcessStart, writeToStandardError);
    return trace;
}

QByteArray traceLine(const char* kind, double milliseconds, const QString& label)
{
    char number[64];
    std::snprintf(number, sizeof number, " %7.1f ms  ", milliseconds);
    return QByteArray(kind) + number + label.toUtf8() + '\n';
}

LaunchTrace::LaunchTrace(bool enabled, Clock sinceStart, Writer write)
    : m_enabled(enabled)
    , m_sinceStart(std::move(sinceStart))
    , m_write(std::move(write))
{
}

void LaunchTrace::mark(const QString& label)
{
    if (!m_enabled)
        return;
    {
        const std::lock_guard guard(m_lock);
        if (!m_marked.insert(label).second)
            return;
    }
    m_write(traceLine("LAUNCH", m_sinceStart(), label));
}

void LaunchTrace::time(std::chrono::steady_clock::time_point start, const QString& label)
{
    if (!m_enabled)
        return;
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    m_write(traceLine("TIME", elapsed.count(), label));
}

}  // namespace verrin
