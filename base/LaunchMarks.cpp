/*
 * Supplies one shared recorder that drops whatever it is given, so that callers without a trace
 * need no null check.
 */
#include "base/LaunchMarks.h"

namespace verrin {
namespace {

class NoMarks final : public LaunchMarks {
public:
    bool enabled() const override { return false; }
    void mark(const QString&) override {}
    void time(std::chrono::steady_clock::time_point, const QString&) override {}
};

}  // namespace

LaunchMarks& LaunchMarks::off()
{
    static NoMarks none;
    return none;
}

}  // namespace verrin
