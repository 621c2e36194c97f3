#pragma once

// The TeX macros that the formulas of one page define. One store serves every
// formula of a page in document order, so a definition reaches the formulas
// after it and nothing outside the page.

#include <QHash>
#include <QString>

namespace verrin {

struct MathMacros {
    QHash<QString, QString> definitions;  // macro name to its replacement text
    int pageExpansions = 0;               // expansions charged to the page so far
    int characters = 0;                   // characters produced by expansions so far
};

}  // namespace verrin
