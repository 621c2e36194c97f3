// The transition tables of the chemistry machines, written as the notation
// lists them: entries in order, each a pattern key and its rows; a row is a
// state key, its actions (an action with an option as {type, option}), the
// next state when there is one, and the flags revisit and toContinue.

#include "math/chemistry/Machine.h"

namespace verrin::math::chemistry {

namespace {

using E = EntryText;
using R = RowText;
// Runs a row's actions without using up the text, then lets the same step try the pairs after it,
// so such a row only prepares the Buffer and some later pair still has to consume the text.
constexpr int revisitAndContinue = revisit | toContinue;

// The order of entries is the priority. The narrow forms "-$", "-9" and "- orbital overlap" stand
// before plain "-", and "else2" comes last to take whatever is left. Most states are named after
// the Buffer fields filled so far, so the same text is treated by what precedes it. In "H2O",
// "letters" leads from 0 to o, "digits" from o to q, and "letters" in q runs "output" before "o=",
// which ends the first formula and begins the second. The "else2" rows with revisit change state
// and leave the text to be read again there.
const MachineText formulaTable{U"ce", {
    E{U"empty", {R{U"*", {U"output"}}}},
    E{U"else", {R{U"0|1|2", {U"beginsWithBond=false"}, {}, revisitAndContinue}}},
    E{U"oxidation$", {R{U"0", {U"oxidation-output"}}}},
    E{U"CMT", {
        R{U"r", {U"rdt="}, U"rt"},
        R{U"rd", {U"rqt="}, U"rdt"},
    }},
    E{U"arrowUpDown", {R{U"0|1|2|as", {U"sb=false", U"output", U"operator"}, U"1"}}},
    E{U"uprightEntities", {R{U"0|1|2", {U"o=", U"output"}, U"1"}}},
    E{U"orbital", {R{U"0|1|2|3", {U"o="}, U"o"}}},
    E{U"->", {
        R{U"0|1|2|3", {U"r="}, U"r"},
        R{U"a|as", {U"output", U"r="}, U"r"},
        R{U"*", {U"output", U"r="}, U"r"},
    }},
    E{U"+", {
        R{U"o", {U"d= kv"}, U"d"},
        R{U"d|D", {U"d="}, U"d"},
        R{U"q", {U"d="}, U"qd"},
        R{U"qd|qD", {U"d="}, U"qd"},
        R{U"dq", {U"output", U"d="}, U"d"},
        R{U"3", {U"sb=false", U"output", U"operator"}, U"0"},
    }},
    E{U"amount", {R{U"0|2", {U"a="}, U"a"}}},
    E{U"pm-operator", {R{U"0|1|2|a|as", {U"sb=false", U"output", {U"operator", U"\\pm"}}, U"0"}}},
    E{U"operator", {R{U"0|1|2|a|as", {U"sb=false", U"output", U"operator"}, U"0"}}},
    E{U"-$", {
        R{U"o|q", {U"charge or bond", U"output"}, U"qd"},
        R{U"d", {U"d="}, U"d"},
        R{U"D", {U"output", {U"bond", U"-"}}, U"3"},
        R{U"qd", {U"d="}, U"qd"},
        R{U"qD|dq", {U"output", {U"bond", U"-"}}, U"3"},
    }},
    E{U"-9", {R{U"3|o", {U"output", {U"insert", U"hyphen"}}, U"3"}}},
    E{U"- orbital overlap", {
        R{U"o", {U"output", {U"insert", U"hyphen"}}, U"2"},
        R{U"d", {U"output", {U"insert", U"hyphen"}}, U"2"},
    }},
    E{U"-", {
        R{U"0|1|2", {{U"output", U"1"}, U"beginsWithBond=true", {U"bond", U"-"}}, U"3"},
        R{U"3", {{U"bond", U"-"}}},
        R{U"a", {U"output", {U"insert", U"hyphen"}}, U"2"},
        R{U"as", {{U"output", U"2"}, {U"bond", U"-"}}, U"3"},
        R{U"b", {U"b="}},
        R{U"o", {{U"- after o/d", U"false"}}, U"2"},
        R{U"q", {{U"- after o/d", U"false"}}, U"2"},
        R{U"d|qd|dq", {{U"- after o/d", U"true"}}, U"2"},
        R{U"D|qD|p", {U"output", {U"bond", U"-"}}, U"3"},
    }},
    E{U"amount2", {R{U"1|3", {U"a="}, U"a"}}},
    E{U"letters", {
        R{U"0|1|2|3|a|as|b|p|bp|o", {U"o="}, U"o"},
        R{U"q|dq", {U"output", U"o="}, U"o"},
        R{U"d|D|qd|qD", {U"o after d"}, U"o"},
    }},
    E{U"digits", {
        R{U"o", {U"q="}, U"q"},
        R{U"d|D", {U"q="}, U"dq"},
        R{U"q", {U"output", U"o="}, U"o"},
        R{U"a", {U"o="}, U"o"},
    }},
    E{U"space A", {R{U"b|p|bp", {}}}},
    E{U"space", {
        R{U"a", {}, U"as"},
        R{U"0", {U"sb=false"}},
        R{U"1|2", {U"sb=true"}},
        R{U"r|rt|rd|rdt|rdq", {U"output"}, U"0"},
        R{U"*", {U"output", U"sb=true"}, U"1"},
    }},
    E{U"1st-level escape", {
        R{U"1|2", {U"output", {U"insert+p1", U"1st-level escape"}}},
        R{U"*", {U"output", {U"insert+p1", U"1st-level escape"}}, U"0"},
    }},
    E{U"[(...)]", {
        R{U"r|rt", {U"rd="}, U"rd"},
        R{U"rd|rdt", {U"rq="}, U"rdq"},
    }},
    E{U"...", {
        R{U"o|d|D|dq|qd|qD", {U"output", {U"bond", U"..."}}, U"3"},
        R{U"*", {{U"output", U"1"}, {U"insert", U"ellipsis"}}, U"1"},
    }},
    E{U". |* ", {R{U"*", {U"output", {U"insert", U"addition compound"}}, U"1"}}},
    E{U"state of aggregation $", {R{U"*", {U"output", U"state of aggregation"}, U"1"}}},
    E{U"{[(", {
        R{U"a|as|o", {U"o=", U"output", U"parenthesisLevel++"}, U"2"},
        R{U"0|1|2|3", {U"o=", U"output", U"parenthesisLevel++"}, U"2"},
        R{U"*", {U"output", U"o=", U"output", U"parenthesisLevel++"}, U"2"},
    }},
    E{U")]}", {
        R{U"0|1|2|3|b|p|bp|o", {U"o=", U"parenthesisLevel--"}, U"o"},
        R{U"a|as|d|D|q|qd|qD|dq", {U"output", U"o=", U"parenthesisLevel--"}, U"o"},
    }},
    E{U", ", {R{U"*", {U"output", U"comma"}, U"0"}}},
    E{U"^_", {R{U"*", {}}}},
    E{U"^{(...)}|^($...$)", {
        R{U"0|1|2|as", {U"b="}, U"b"},
        R{U"p", {U"b="}, U"bp"},
        R{U"3|o", {U"d= kv"}, U"D"},
        R{U"q", {U"d="}, U"qD"},
        R{U"d|D|qd|qD|dq", {U"output", U"d="}, U"D"},
    }},
    E{U"^a|^\\x{}{}|^\\x{}|^\\x|'", {
        R{U"0|1|2|as", {U"b="}, U"b"},
        R{U"p", {U"b="}, U"bp"},
        R{U"3|o", {U"d= kv"}, U"d"},
        R{U"q", {U"d="}, U"qd"},
        R{U"d|qd|D|qD", {U"d="}},
        R{U"dq", {U"output", U"d="}, U"d"},
    }},
    E{U"_{(state of aggregation)}$", {R{U"d|D|q|qd|qD|dq", {U"output", U"q="}, U"q"}}},
    E{U"_{(...)}|_($...$)|_9|_\\x{}{}|_\\x{}|_\\x", {
        R{U"0|1|2|as", {U"p="}, U"p"},
        R{U"b", {U"p="}, U"bp"},
        R{U"3|o", {U"q="}, U"q"},
        R{U"d|D", {U"q="}, U"dq"},
        R{U"q|qd|qD|dq", {U"output", U"q="}, U"q"},
    }},
    E{U"=<>", {R{U"0|1|2|3|a|as|o|q|d|D|qd|qD|dq", {{U"output", U"2"}, U"bond"}, U"3"}}},
    E{U"#", {R{U"0|1|2|3|a|as|o", {{U"output", U"2"}, {U"bond", U"#"}}, U"3"}}},
    E{U"{}", {R{U"*", {{U"output", U"1"}}, U"1"}}},
    E{U"{...}", {
        R{U"0|1|2|3|a|as|b|p|bp", {U"o="}, U"o"},
        R{U"o|d|D|q|qd|qD|dq", {U"output", U"o="}, U"o"},
    }},
    E{U"$...$", {
        R{U"a", {U"a="}},
        R{U"0|1|2|3|as|b|p|bp|o", {U"o="}, U"o"},
        R{U"q|d|D|qd|qD|dq", {U"output", U"o="}, U"o"},
    }},
    E{U"\\bond{(...)}", {R{U"*", {{U"output", U"2"}, U"bond"}, U"3"}}},
    E{U"\\frac{(...)}", {R{U"*", {{U"output", U"1"}, U"frac-output"}, U"3"}}},
    E{U"\\overset{(...)}", {R{U"*", {{U"output", U"2"}, U"overset-output"}, U"3"}}},
    E{U"\\underset{(...)}", {R{U"*", {{U"output", U"2"}, U"underset-output"}, U"3"}}},
    E{U"\\underbrace{(...)}", {R{U"*", {{U"output", U"2"}, U"underbrace-output"}, U"3"}}},
    E{U"\\color{(...)}{(...)}1|\\color(...){(...)}2", {R{U"*", {{U"output", U"2"}, U"color-output"}, U"3"}}},
    E{U"\\color{(...)}0", {R{U"*", {{U"output", U"2"}, U"color0-output"}}}},
    E{U"\\ce{(...)}", {R{U"*", {{U"output", U"2"}, U"ce"}, U"3"}}},
    E{U"\\,", {R{U"*", {{U"output", U"1"}, U"copy"}, U"1"}}},
    E{U"\\x{}{}|\\x{}|\\x", {
        R{U"0|1|2|3|a|as|b|p|bp|o|c0", {U"o=", U"output"}, U"3"},
        R{U"*", {U"output", U"o=", U"output"}, U"3"},
    }},
    E{U"others", {R{U"*", {{U"output", U"1"}, U"copy"}, U"3"}}},
    E{U"else2", {
        R{U"a", {U"a to o"}, U"o", revisit},
        R{U"as", {U"output", U"sb=true"}, U"1", revisit},
        R{U"r|rt|rd|rdt|rdq", {U"output"}, U"0", revisit},
        R{U"*", {U"output", U"copy"}, U"3"},
    }},
}};

// "1/2$" is tried only in state 0, so a fraction counts only when it starts the text. If it fails,
// "else" moves to state 1 without consuming, and from there the "*" rows do the work. No row names
// state 1, so its list is that of "*". In state 0 the "*" rows written below "else" are not
// reached.
const MachineText amountTable{U"a", {
    E{U"empty", {R{U"*", {}}}},
    E{U"1/2$", {R{U"0", {U"1/2"}}}},
    E{U"else", {R{U"0", {}, U"1", revisit}}},
    E{U"$(...)$", {R{U"*", {U"tex-math tight"}, U"1"}}},
    E{U",", {R{U"*", {{U"insert", U"commaDecimal"}}}}},
    E{U"else2", {R{U"*", {U"copy"}}}},
}};

// Works like the amount table: state 0 tests once for a whole fraction, then hands the unread text
// to state 1, which uses the "*" list. "\\ca" has to precede "\\x", which would otherwise be tried
// first on the same backslash.
const MachineText bodyTable{U"o", {
    E{U"empty", {R{U"*", {}}}},
    E{U"1/2$", {R{U"0", {U"1/2"}}}},
    E{U"else", {R{U"0", {}, U"1", revisit}}},
    E{U"letters", {R{U"*", {U"rm"}}}},
    E{U"\\ca", {R{U"*", {{U"insert", U"circa"}}}}},
    E{U"\\x{}{}|\\x{}|\\x", {R{U"*", {U"copy"}}}},
    E{U"${(...)}$|$(...)$", {R{U"*", {U"tex-math"}}}},
    E{U"{(...)}", {R{U"*", {U"{text}"}}}},
    E{U"else2", {R{U"*", {U"copy"}}}},
}};

// Every row is under "*" and none names a next state, so the state never changes. Plain characters
// and brace groups gather in the buffer through "text=". The "\\greek" row and the backslash row
// run "output" first, so that text gathered earlier stays ahead of theirs, and "empty" puts out
// what remains at the end.
const MachineText textTable{U"text", {
    E{U"empty", {R{U"*", {U"output"}}}},
    E{U"{...}", {R{U"*", {U"text="}}}},
    E{U"${(...)}$|$(...)$", {R{U"*", {U"tex-math"}}}},
    E{U"\\greek", {R{U"*", {U"output", U"rm"}}}},
    E{U"\\,|\\x{}{}|\\x{}|\\x", {R{U"*", {U"output", U"copy"}}}},
    E{U"else", {R{U"*", {U"text="}}}},
}};

// State 0 classifies the text before reading it: "formula$" leads to f, while "i$" and "else" lead
// to !f, all with revisit so that nothing is lost. The two differ in one row: f has "a-z", placed
// before "letters", so a small letter there goes to "tex-math" instead of "rm". State !f has no
// rows of its own and uses the "*" list. "(KV letters)," returns to 0, so the text after the comma
// is classified afresh.
const MachineText scriptTable{U"pq", {
    E{U"empty", {R{U"*", {}}}},
    E{U"state of aggregation $", {R{U"*", {U"state of aggregation"}}}},
    E{U"i$", {R{U"0", {}, U"!f", revisit}}},
    E{U"(KV letters),", {R{U"0", {U"rm"}, U"0"}}},
    E{U"formula$", {R{U"0", {}, U"f", revisit}}},
    E{U"1/2$", {R{U"0", {U"1/2"}}}},
    E{U"else", {R{U"0", {}, U"!f", revisit}}},
    E{U"${(...)}$|$(...)$", {R{U"*", {U"tex-math"}}}},
    E{U"{(...)}", {R{U"*", {U"text"}}}},
    E{U"a-z", {R{U"f", {U"tex-math"}}}},
    E{U"letters", {R{U"*", {U"rm"}}}},
    E{U"-9.,9", {R{U"*", {U"9,9"}}}},
    E{U",", {R{U"*", {{U"insert+p1", U"comma enumeration S"}}}}},
    E{U"\\color{(...)}{(...)}1|\\color(...){(...)}2", {R{U"*", {U"color-output"}}}},
    E{U"\\color{(...)}0", {R{U"*", {U"color0-output"}}}},
    E{U"\\ce{(...)}", {R{U"*", {U"ce"}}}},
    E{U"\\,|\\x{}{}|\\x{}|\\x", {R{U"*", {U"copy"}}}},
    E{U"else2", {R{U"*", {U"copy"}}}},
}};

// Chooses between f and !f as the "pq" table does, with "x$" tested before "formula$" so that a
// lone x goes to !f. In f the "a-z" row stands before "x", which makes an x a variable there; in
// !f the "x" row is reached and inserts the "KV x" mark.
const MachineText superscriptTable{U"bd", {
    E{U"empty", {R{U"*", {}}}},
    E{U"x$", {R{U"0", {}, U"!f", revisit}}},
    E{U"formula$", {R{U"0", {}, U"f", revisit}}},
    E{U"else", {R{U"0", {}, U"!f", revisit}}},
    E{U"-9.,9 no missing 0", {R{U"*", {U"9,9"}}}},
    E{U".", {R{U"*", {{U"insert", U"electron dot"}}}}},
    E{U"a-z", {R{U"f", {U"tex-math"}}}},
    E{U"x", {R{U"*", {{U"insert", U"KV x"}}}}},
    E{U"letters", {R{U"*", {U"rm"}}}},
    E{U"'", {R{U"*", {{U"insert", U"prime"}}}}},
    E{U"${(...)}$|$(...)$", {R{U"*", {U"tex-math"}}}},
    E{U"{(...)}", {R{U"*", {U"text"}}}},
    E{U"\\color{(...)}{(...)}1|\\color(...){(...)}2", {R{U"*", {U"color-output"}}}},
    E{U"\\color{(...)}0", {R{U"*", {U"color0-output"}}}},
    E{U"\\ce{(...)}", {R{U"*", {U"ce"}}}},
    E{U"\\,|\\x{}{}|\\x{}|\\x", {R{U"*", {U"copy"}}}},
    E{U"else2", {R{U"*", {U"copy"}}}},
}};

const MachineText oxidationTable{U"oxidation", {
    E{U"empty", {R{U"*", {}}}},
    E{U"roman numeral", {R{U"*", {U"roman-numeral"}}}},
    E{U"${(...)}$|$(...)$", {R{U"*", {U"tex-math"}}}},
    E{U"else", {R{U"*", {U"copy"}}}},
}};

// Gathers everything in o until a nested \ce, whose row runs "output" first to keep the pieces in
// order. That row must stay above "\\x{}", which would otherwise be tried first on the command. A
// brace group is taken whole, so a \ce inside one remains part of the gathered text.
const MachineText texMathTable{U"tex-math", {
    E{U"empty", {R{U"*", {U"output"}}}},
    E{U"\\ce{(...)}", {R{U"*", {U"output", U"ce"}}}},
    E{U"{...}|\\,|\\x{}{}|\\x{}|\\x", {R{U"*", {U"o="}}}},
    E{U"else", {R{U"*", {U"o="}}}},
}};

// The "tex-math" table plus one entry for signs, which has to stand before "else" or the signs
// would be gathered as ordinary text.
const MachineText tightTexMathTable{U"tex-math tight", {
    E{U"empty", {R{U"*", {U"output"}}}},
    E{U"\\ce{(...)}", {R{U"*", {U"output", U"ce"}}}},
    E{U"{...}|\\,|\\x{}{}|\\x{}|\\x", {R{U"*", {U"o="}}}},
    E{U"-|+", {R{U"*", {U"tight operator"}}}},
    E{U"else", {R{U"*", {U"o="}}}},
}};

const MachineText decimalTable{U"9,9", {
    E{U"empty", {R{U"*", {}}}},
    E{U",", {R{U"*", {U"comma"}}}},
    E{U"else", {R{U"*", {U"copy"}}}},
}};

// The states follow the parts of a quantity: 0 before a number, a after it, d in the text before
// the slash, "/" just after the slash and q in the text behind it. For "5 kJ/mol" the number leads
// to a, the space is dropped, "kJ" goes to d, the slash to o and "mol" to q, and "empty" puts out
// the rest. "//" must precede "/", or its second slash would land in q. Only d has slash rows, so
// a further slash in q is gathered there as text.
const MachineText unitTable{U"pu", {
    E{U"empty", {R{U"*", {U"output"}}}},
    E{U"space$", {R{U"*", {U"output", U"space"}}}},
    E{U"{[(|)]}", {R{U"0|a", {U"copy"}}}},
    E{U"(-)(9)^(-9)", {R{U"0", {U"number^"}, U"a"}}},
    E{U"(-)(9.,9)(e)(99)", {R{U"0", {U"enumber"}, U"a"}}},
    E{U"space", {R{U"0|a", {}}}},
    E{U"pm-operator", {R{U"0|a", {{U"operator", U"\\pm"}}, U"0"}}},
    E{U"operator", {R{U"0|a", {U"copy"}, U"0"}}},
    E{U"//", {R{U"d", {U"o="}, U"/"}}},
    E{U"/", {R{U"d", {U"o="}, U"/"}}},
    E{U"{...}|else", {
        R{U"0|d", {U"d="}, U"d"},
        R{U"a", {U"space", U"d="}, U"d"},
        R{U"/|q", {U"q="}, U"q"},
    }},
}};

// The "*" that opens the second entry is a pattern, not the state that stands for all. State 1
// means that unit text has just been read, so a number there is an exponent: in "m2" the "m" leads
// to 1 and the "2" runs "^(-1)". In state 0 a number is only added to the unit text.
const MachineText unitPartTable{U"pu-2", {
    E{U"empty", {R{U"*", {U"output"}}}},
    E{U"*", {R{U"*", {U"output", U"cdot"}, U"0"}}},
    E{U"\\x", {R{U"*", {U"rm="}}}},
    E{U"space", {R{U"*", {U"output", U"space"}, U"0"}}},
    E{U"^{(...)}|^(-1)", {R{U"1", {U"^(-1)"}}}},
    E{U"-9.,9", {
        R{U"0", {U"rm="}, U"0"},
        R{U"1", {U"^(-1)"}, U"0"},
    }},
    E{U"{...}|else", {R{U"*", {U"rm="}, U"1"}}},
}};

// State 0 gathers the digits before the decimal sign and o those after it, since each part has its
// own output action. For "1234,5" the comma puts out "1234" through "output-0", and "empty" in o
// puts out "5" through "output-o". A second sign in o has no row and is gathered as text.
const MachineText unitNumberTable{U"pu-9,9", {
    E{U"empty", {
        R{U"0", {U"output-0"}},
        R{U"o", {U"output-o"}},
    }},
    E{U",", {R{U"0", {U"output-0", U"comma"}, U"o"}}},
    E{U".", {R{U"0", {U"output-0", U"copy"}, U"o"}}},
    E{U"else", {R{U"*", {U"text="}}}},
}};

// A machine exists only if its table is listed here; otherwise findMachine() returns null for its
// name. The order has no effect on lookup.
const MachineText* const tables[] = {
    &formulaTable, &amountTable,       &bodyTable,    &textTable, &scriptTable,     &superscriptTable, &oxidationTable,
    &texMathTable, &tightTexMathTable, &decimalTable, &unitTable, &unitPartTable,  &unitNumberTable,
};

// The pieces of a key between its "|".
std::vector<NameView> alternatives(NameView key)
{
    std::vector<NameView> pieces;
    for (;;) {
        const size_t bar = key.find(U'|');
        // With no bar left, substr(0, npos) takes the whole rest, so the last piece is stored
        // before the return. "0|1|2" gives three pieces, and a key without a bar gives itself.
        pieces.push_back(key.substr(0, bar));
        if (bar == NameView::npos)
            return pieces;
        key.remove_prefix(bar + 1);
    }
}

// One lasting object, because list() returns a reference to it and tasks keep its address.
const TransitionList noTransitions;

}  // namespace

// Builds in three passes: first a list for each state, then the pairs in written order, then the
// links from tasks to the lists of their next states.
Machine::Machine(const MachineText& table) : m_name(table.name), m_entryCount(table.entries.size())
{
    // All state lists must exist before any pair is added, because a "*" row is copied into the
    // lists present at that moment. Otherwise the "empty" row that opens the "ce" table would miss
    // state 0, which is first named in the entry after it.
    for (const EntryText& entry : table.entries) {
        for (const RowText& row : entry.rows) {
            for (const NameView state : alternatives(row.states))
                m_transitions.try_emplace(Name(state));
        }
    }
    for (const EntryText& entry : table.entries) {
        const std::vector<NameView> patterns = alternatives(entry.patterns);
        for (const RowText& row : entry.rows) {
            // One task serves all state and pattern combinations of its row. It is held by pointer
            // so that its address, kept in the transitions, survives the growth of m_tasks.
            m_tasks.push_back(std::make_unique<Task>(makeTask(row)));
            const Task* task = m_tasks.back().get();
            for (const NameView state : alternatives(row.states)) {
                for (const NameView pattern : patterns) {
                    const Transition transition{Name(pattern), findPattern(pattern), task};
                    if (state == U"*") {
                        // The list of "*" is among these and serves states without rows. A state
                        // named earlier in the same entry gets the pattern twice: in "ce", state 0
                        // holds "->" from its own row and again from "*", and the earlier pair
                        // wins. Specific rows therefore go before the "*" row.
                        for (auto& [name, list] : m_transitions)
                            list.push_back(transition);
                    } else {
                        m_transitions.find(state)->second.push_back(transition);
                    }
                }
            }
        }
    }
    // The map gets no new states after the first pass, so these addresses stay valid for the life
    // of the machine. A task without a next state keeps a null nextList.
    for (const std::unique_ptr<Task>& task : m_tasks) {
        if (task->next)
            task->nextList = &list(*task->next);
    }
}

// Looks up the actions now, under this machine's name, so its own actions come before generic
// ones. An unknown action is stored as null and matters only when it runs. nextList is left for
// the constructor to fill.
Task Machine::makeTask(const RowText& row) const
{
    Task task;
    for (const ActionText& action : row.actions) {
        task.actions.push_back({Name(action.type), action.option ? std::optional(Name(*action.option)) : std::nullopt,
                                findAction(m_name, action.type)});
    }
    if (!row.next.empty())
        task.next = Name(row.next);
    // Flags are bits: revisitAndContinue is 3, and 3 & 1 and 3 & 2 are both nonzero, so both
    // fields become true.
    task.revisit = row.flags & revisit;
    task.toContinue = row.flags & toContinue;
    return task;
}

// The state's own list already contains the "*" pairs in their written places, so the two lists
// are never merged here.
const TransitionList& Machine::list(NameView state) const
{
    if (const TransitionList* own = lookup(m_transitions, state))
        return *own;
    if (const TransitionList* any = lookup(m_transitions, U"*"))
        return *any;
    return noTransitions;
}

const NameMap<std::unique_ptr<Machine>>& machines()
{
    // The language runs this initializer once, even when threads arrive together. findPattern()
    // and findAction(), called while it runs, must not call machines() themselves.
    static const NameMap<std::unique_ptr<Machine>> all = [] {
        NameMap<std::unique_ptr<Machine>> map;
        for (const MachineText* table : tables)
            map.emplace(table->name, std::make_unique<Machine>(*table));
        return map;
    }();
    return all;
}

// The map keeps ownership, and the pointer stays valid because the map is never changed after it
// is built.
const Machine* findMachine(NameView name)
{
    const std::unique_ptr<Machine>* found = lookup(machines(), name);
    return found ? found->get() : nullptr;
}

}  // namespace verrin::math::chemistry
