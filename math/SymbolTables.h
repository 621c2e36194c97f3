#pragma once

// The fixed tables through which the parser turns command names and typed
// characters into nodes, and the colour parser. Each table is built once per
// process on first use, in the order its texts are written, and never changes.

#include "math/Node.h"
#include "math/Names.h"

#include <optional>
#include <utility>
#include <vector>

namespace verrin::math {

struct Symbol {
    Name text;  // usually one scalar; some relations combine two signs
    Kind kind = Kind::ord;
};
struct BigOperator {
    QString text;
    std::optional<bool> limits;  // no for the integrals, unset for the others
};
struct AccentMark {
    QString character;  // a combining mark
    bool stretchy = false;
};
struct WideMark {
    QString character;
    bool over = true;  // above the body, else below
};

const NameMap<Symbol>& symbolTable();
const NameMap<BigOperator>& bigOperatorTable();
const NameSet& integralCharacters();
const NameSet& functionNames();
const NameSet& limitFunctionNames();
const NameMap<AccentMark>& accentTable();
const NameMap<WideMark>& wideAccentTable();
const NameMap<QString>& extensibleArrowTable();
// Keys are typed characters as themselves and commands with their backslash.
const NameMap<QString>& delimiterTable();
const NameMap<QString>& negationTable();
// The kind of a character typed in a formula; absent ones are ordinary.
const NameMap<Kind>& characterKinds();
// Lower-case colour names to 24-bit RGB.
const NameMap<quint32>& colorNames();

// A colour name or a three- or six-digit hexadecimal code, with or without "#".
std::optional<RGBA> parseColor(NameView text);

// "name text name text ..." split at white space into pairs; a trailing
// unpaired piece is ignored.
std::vector<std::pair<Name, Name>> readSymbolPairs(NameView text);

}  // namespace verrin::math
