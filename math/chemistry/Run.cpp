// The run loop of the chemistry machines, with its limits.

#include "math/chemistry/Chemistry.h"

#include "math/chemistry/Machine.h"

namespace verrin::math::chemistry {

const char* Failure::what() const noexcept
{
    return kind == Kind::tooLong ? "the chemistry text is too long" : "the chemistry text cannot be read";
}

void fail(Failure::Kind kind)
{
    throw Failure(kind);
}

namespace {

qint64 scalarUtf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Line feeds as spaces, the dash-like signs as "-", and the ellipsis as
// three full stops, so that the patterns need to know only one of each.
Name normalized(NameView text)
{
    Name result;
    result.reserve(text.size());
    for (const char32_t c : text) {
        switch (c) {
        case U'\n':
            result += U' ';
            break;
        case 0x2212:
        case 0x2013:
        case 0x2014:
        case 0x2010:
            result += U'-';
            break;
        case 0x2026:
            result += U"...";
            break;
        default:
            result += c;
        }
    }
    return result;
}

// One level of run nesting for the time it lives.
class RunLevel {
public:
    explicit RunLevel(Budget& budget) : m_budget(budget)
    {
        // A constructor that throws gets no destructor call, so the count is taken back here
        // before failing.
        if (++budget.depth > maxRunDepth) {
            --budget.depth;
            fail(Failure::Kind::tooLong);
        }
    }
    ~RunLevel() { --m_budget.depth; }
    RunLevel(const RunLevel&) = delete;
    RunLevel& operator=(const RunLevel&) = delete;

private:
    Budget& m_budget;
};

}  // namespace

qint64 utf8Length(NameView text)
{
    qint64 length = 0;
    for (const char32_t c : text)
        length += scalarUtf8Length(c);
    return length;
}

OutList run(NameView text, NameView machineName, Budget& budget)
{
    // Empty text gives empty output before the machine is looked up, so even an unknown name does
    // not fail here.
    if (text.empty())
        return {};
    const Machine* machine = findMachine(machineName);
    if (!machine)
        fail(Failure::Kind::malformed);
    const RunLevel level(budget);
    const Name source = normalized(text);
    // This views source, so source must stay unchanged until the loop returns.
    NameView remaining = source;
    // The UTF-8 length of what remains, which every pattern try costs.
    qint64 remainingBytes = utf8Length(source);
    const TransitionList* state = &machine->list(U"0");
    Buffer buffer;
    OutList output;
    int watchdog = watchdogSteps;
    size_t previousStart = NameView::npos;
    for (;;) {
        if (watchdog == 0)
            fail(Failure::Kind::malformed);
        // Counts down the passes that leave the length of the remaining text unchanged; consumed
        // text sets it back to the full count. The npos start makes the first pass do so too.
        watchdog = remaining.size() == previousStart ? watchdog - 1 : watchdogSteps;
        previousStart = remaining.size();
        // A task may change state in mid-pass, but this pass keeps walking the list it began with;
        // the new one applies from the next pass.
        const TransitionList& list = *state;
        for (const Transition& transition : list) {
            // Charged before the match, and at least 1, so that tries at the end of the text count
            // against the limit as well.
            budget.steps += std::max<qint64>(1, remainingBytes);
            if (budget.steps > budget.stepLimit)
                fail(Failure::Kind::tooLong);
            if (!transition.matcher)
                fail(Failure::Kind::malformed);
            const std::optional<Matched> found = match(*transition.matcher, remaining);
            if (!found)
                continue;
            const Task& task = *transition.task;
            for (const Action& action : task.actions) {
                if (!action.perform)
                    fail(Failure::Kind::malformed);
                OutList items = action.perform({action.option, buffer, found->match, budget});
                output.insert(output.end(), std::make_move_iterator(items.begin()),
                              std::make_move_iterator(items.end()));
            }
            if (task.nextList)
                state = task.nextList;
            // Tested before the match is consumed: when a match uses up the text, one more pass
            // runs on empty text, and a transition that matches there can still act on the buffer
            // before the return.
            if (remaining.empty())
                return output;
            if (!task.revisit) {
                // Must run before remaining moves on, since it measures the part just consumed:
                // with 5 characters left and a remainder of 3, the first 2 are measured.
                remainingBytes -= utf8Length(remaining.substr(0, remaining.size() - found->remainder.size()));
                remaining = found->remainder;
            }
            if (!task.toContinue)
                break;
        }
    }
}

}  // namespace verrin::math::chemistry
