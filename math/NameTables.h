#pragma once

// The command names that map straight to a value: spaces, styles, alphabets,
// text fonts, atom classes, \big sizes and size switches.

#include "math/Alphabet.h"
#include "math/Node.h"
#include "math/Names.h"

namespace verrin::math {

const NameMap<double>& spacingTable();       // em
const NameMap<Style>& styleTable();
const NameMap<Alphabet>& alphabetTable();    // commands taking an argument
const NameMap<Alphabet>& alphabetSwitchTable();  // switches for the rest of the group
const NameMap<TextFont>& textFontTable();
const NameMap<Kind>& classTable();
const NameMap<int>& bigSizeTable();
const NameMap<double>& sizeSwitchTable();    // factor on the font size

}  // namespace verrin::math
