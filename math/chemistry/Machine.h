#pragma once

// The thirteen chemistry machines: for each state, the ordered list of
// (pattern, task) pairs that a step tries. A table is written as entries,
// each a pattern key and rows of a state key and a task; keys name several
// patterns or states at once with "|", and the state "*" puts its row into
// the list of every state. Built once, on first use; read-only afterwards.

#include "math/Names.h"
#include "math/chemistry/Buffer.h"
#include "math/chemistry/Chemistry.h"
#include "math/chemistry/Match.h"

#include <memory>
#include <optional>
#include <vector>

namespace verrin::math::chemistry {

// What one action is given, besides the option of the row that names it.
struct ActionContext {
    const std::optional<Name>& option;
    Buffer& buffer;
    const Match& match;
    Budget& budget;
};
using ActionFunction = OutList (*)(const ActionContext&);

// The action of that type in the machine: its own first, then the generic
// ones; null when neither has it.
ActionFunction findAction(NameView machine, NameView type);

struct Action {
    Name type;
    std::optional<Name> option;
    ActionFunction perform = nullptr;  // null: no such action, which is malformed when it runs
};

struct Transition;
using TransitionList = std::vector<Transition>;

struct Task {
    std::vector<Action> actions;
    std::optional<Name> next;  // none keeps the state
    bool revisit = false;      // the matched text is not consumed
    bool toContinue = false;   // the step goes on with the next pair of the same list
    // The list of the next state: its own, else that of "*", else an empty one.
    const TransitionList* nextList = nullptr;
};

struct Transition {
    Name pattern;
    const Pattern* matcher = nullptr;  // null: no such pattern, which is malformed when tried
    const Task* task = nullptr;
};

// How a table is written.
struct ActionText {
    ActionText(const char32_t* type) : type(type) {}
    ActionText(NameView type, NameView option) : type(type), option(option) {}
    NameView type;
    std::optional<NameView> option;
};
enum RowFlag { revisit = 1, toContinue = 2 };
struct RowText {
    NameView states;
    std::vector<ActionText> actions;
    NameView next = {};  // empty: none
    int flags = 0;
};
struct EntryText {
    NameView patterns;
    std::vector<RowText> rows;
};
struct MachineText {
    NameView name;
    std::vector<EntryText> entries;
};

class Machine {
public:
    explicit Machine(const MachineText& table);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const Name& name() const { return m_name; }
    size_t entryCount() const { return m_entryCount; }
    // The lists by state name, "*" included.
    const NameMap<TransitionList>& transitions() const { return m_transitions; }
    // The list a step in `state` tries: the state's own, else that of "*",
    // else an empty one.
    const TransitionList& list(NameView state) const;

private:
    Task makeTask(const RowText& row) const;

    Name m_name;
    size_t m_entryCount = 0;
    NameMap<TransitionList> m_transitions;
    std::vector<std::unique_ptr<Task>> m_tasks;
};

const NameMap<std::unique_ptr<Machine>>& machines();
const Machine* findMachine(NameView name);

}  // namespace verrin::math::chemistry
