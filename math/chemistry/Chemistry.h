#pragma once

// The chemistry notation of \ce (chemical formulas and equations) and \pu
// (physical quantities with units): the argument text of one command becomes
// a list of output items, and the items become TeX that the formula parser
// reads like any other source. Nothing here draws or measures.
//
// Thirteen small state machines read the text from left to right. In each
// step the machine's state selects an ordered list of (pattern, task) pairs;
// the first pattern that matches the start of the remaining text has its
// task run: its actions update the run's Buffer and emit items, the machine
// may change state, and the matched text is consumed. Actions run other
// machines on pieces of the text, so runs nest.
//
// Every operation returns its result or throws Failure. The tables are built
// once, on first use, and are read-only afterwards; a Budget belongs to one
// command on one thread.

#include "math/Names.h"
#include "math/chemistry/Out.h"

#include <QtGlobal>

#include <exception>

namespace verrin::math::chemistry {

// Why a command's conversion stopped; it ends the whole \ce or \pu command.
class Failure : public std::exception {
public:
    enum class Kind { tooLong, malformed };
    explicit Failure(Kind kind) : kind(kind) {}
    const char* what() const noexcept override;
    Kind kind;
};

[[noreturn]] void fail(Failure::Kind kind);

// The counters of one command, shared by every run it starts, nested ones
// included. The caller sets stepLimit and charges the page with what was spent.
struct Budget {
    qint64 steps = 0;    // the cost of all pattern tries: each costs the UTF-8 length of the text still to read
    qint64 emitted = 0;  // UTF-8 bytes of TeX produced, counted at every nesting level
    int depth = 0;       // runs now active
    qint64 stepLimit = 0;
};

// Actions start runs inside runs; a text built to nest them would otherwise
// recurse without end.
constexpr int maxRunDepth = 40;
// Nested items are counted at every level, so this bounds the work of the
// conversion as well as the size of the TeX that the parser reads again.
constexpr qint64 maxEmittedBytes = 100000;
// A run whose text stays unchanged this many steps more than once is stuck:
// every table consumes text in all its states, so only a fault stops it.
constexpr int watchdogSteps = 10;

// The machine names the command parser starts.
inline constexpr NameView formulaMachine = U"ce";
inline constexpr NameView unitMachine = U"pu";

// Runs `machine` on `text`. An empty text gives an empty list without
// looking the machine up.
OutList run(NameView text, NameView machine, Budget& budget);

// Whether texify's result is the inside of a larger TeX text.
enum class Inner { no, yes };

// The TeX of a list of items. Not inner, a non-empty result is braced unless
// an item passes a row or cell mark through.
Name texify(const OutList& items, Inner inner, Budget& budget);

// The entries of the four tables of texify; a name lost or written twice
// changes them.
struct TeXTableSizes {
    size_t marks = 0;
    size_t bonds = 0;
    size_t operators = 0;
    size_t arrows = 0;
};
TeXTableSizes texTableSizes();

// The UTF-8 length of a text.
qint64 utf8Length(NameView text);

}  // namespace verrin::math::chemistry
