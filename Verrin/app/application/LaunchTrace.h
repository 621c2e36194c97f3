#pragma once

// The developer's launch trace: with the setting "VNLaunchTrace" (or the
// environment variable of the same name) on, named launch marks go to
// standard error once per label with the time since the process started
// ("LAUNCH  1234.6 ms  App.init"), and timed steps with their duration
// ("TIME     12.0 ms  render on the main thread"). With the switch off a mark
// costs one read of a flag. Marks may come from any thread.

#include "base/LaunchMarks.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>

namespace verrin {

// The line of one mark: `kind` ("LAUNCH" or "TIME"), the milliseconds
// right-aligned in seven characters with one decimal, two blanks, the label.
QByteArray traceLine(const char* kind, double milliseconds, const QString& label);

// The marks of one trace: the process-wide one writes to standard error;
// tests give their own writer and clock.
class LaunchTrace final : public LaunchMarks {
public:
    using Writer = std::function<void(const QByteArray&)>;
    // Milliseconds since the process started.
    using Clock = std::function<double()>;

    LaunchTrace(bool enabled, Clock sinceStart, Writer write);

    bool enabled() const override { return m_enabled; }
    void mark(const QString& label) override;
    void time(std::chrono::steady_clock::time_point start, const QString& label) override;

private:
    const bool m_enabled;
    Clock m_sinceStart;
    Writer m_write;
    std::mutex m_lock;
    std::set<QString> m_marked;
};

// The program's trace, on when the switch is; read once, on first use, for
// the life of the process.
LaunchTrace& processLaunchTrace();

}  // namespace verrin
