#pragma once

// The developer's launch trace: with the setting "VNLaunchTrace" (or the
// environment variable of the same name) on, named launch marks go to
// standard error once per label with the time since the process started
// ("LAUNCH  1234.6 ms  App.init"), and timed steps with their duration
// ("TIME     12.0 ms  render on the main thread"). With the switch off a mark
// costs one read of a flag. Marks may come from any thread.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>

namespace verrin {

// Whether the trace is on; read once, on first use, for the life of the process.
bool launchTraceEnabled();

// Writes the launch mark `label`, the first time it is marked, when the trace is on.
void launchMark(const QString& label);

// Writes how long ago `start` was, under `label`. Callers check
// launchTraceEnabled() themselves, before they take the start time.
void timeMark(std::chrono::steady_clock::time_point start, const QString& label);

// The line of one mark: `kind` ("LAUNCH" or "TIME"), the milliseconds
// right-aligned in seven characters with one decimal, two blanks, the label.
QByteArray traceLine(const char* kind, double milliseconds, const QString& label);

// The marks of one trace: the process-wide one writes to standard error;
// tests give their own writer and clock.
class LaunchTrace {
public:
    using Writer = std::function<void(const QByteArray&)>;
    // Milliseconds since the process started.
    using Clock = std::function<double()>;

    LaunchTrace(bool enabled, Clock sinceStart, Writer write);

    bool enabled() const { return m_enabled; }
    void mark(const QString& label);

private:
    const bool m_enabled;
    Clock m_sinceStart;
    Writer m_write;
    std::mutex m_lock;
    std::set<QString> m_marked;
};

}  // namespace verrin
