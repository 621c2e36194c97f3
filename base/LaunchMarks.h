#pragma once

// Where the libraries record the steps of a launch and of the first page:
// named launch marks, each kept the first time only, and timed steps. The
// application gives its launch trace (Verrin/app/application/LaunchTrace) to the models
// and views it makes; without one nothing is recorded. Marks may come from
// any thread.

#include <QString>

#include <chrono>

namespace verrin {

class LaunchMarks {
public:
    virtual ~LaunchMarks() = default;
    // Whether anything is recorded; callers that time a step ask first,
    // before they take its start time.
    virtual bool enabled() const = 0;
    // The launch mark `label`, the first time it is marked.
    virtual void mark(const QString& label) = 0;
    // How long ago `start` was, under `label`, every time.
    virtual void time(std::chrono::steady_clock::time_point start, const QString& label) = 0;

    // Records nothing.
    static LaunchMarks& off();
};

}  // namespace verrin
