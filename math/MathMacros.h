#pragma once

// The TeX macros that the formulas of one page define. One store serves every
// formula of a page in document order, so a definition reaches the formulas
// after it and nothing outside the page. The store also keeps the page's
// expansion budgets. It has no lock: one store serves one layout at a time.

#include "math/Names.h"

#include <QtGlobal>

#include <optional>

namespace verrin {

class MathMacros {
public:
    struct Macro {
        int parameters = 0;                          // 0...9
        std::optional<math::Name> defaultFirst;      // makes the first argument optional, in brackets
        math::Name body;                             // #1 ... #9 stand for the arguments, ## for one #
        bool operator==(const Macro&) const = default;
    };

    // A page defining thousands of names would grow the store without end.
    static constexpr int maxNames = 100;
    // One body bounds what a single expansion can insert.
    static constexpr qsizetype maxBodyLength = 10000;
    // Macros that expand each other could otherwise take a page's layout
    // unbounded time, spread over many small formulas.
    static constexpr int maxPageExpansions = 20000;
    static constexpr qint64 maxPageCharacters = 1'000'000;

    const Macro* find(math::NameView name) const { return math::lookup(m_definitions, name); }
    qsizetype size() const { return qsizetype(m_definitions.size()); }

    // Stores a definition, replacing an earlier one of the same name; a new
    // name past maxNames and a body past maxBodyLength are dropped.
    void defineMacro(const math::Name& name, Macro macro);

    // Charges one expansion producing `characters` scalars to the page, or
    // answers false, charging nothing, when that passes a page budget.
    bool chargeExpansion(qsizetype characters);

    // Charges work that produced no expansion (converting chemistry notation)
    // to the page's characters, which then stay at most maxPageCharacters.
    void chargeCharacters(qint64 characters);

    int pageExpansions() const { return m_pageExpansions; }
    qint64 pageCharacters() const { return m_pageCharacters; }
    // Changes whenever a definition is stored or an expansion charged: a
    // formula whose layout leaves it unchanged lays out the same way again
    // for as long as it stays unchanged.
    quint64 generation() const { return m_generation; }

private:
    math::NameMap<Macro> m_definitions;
    int m_pageExpansions = 0;
    qint64 m_pageCharacters = 0;
    quint64 m_generation = 0;
};

}  // namespace verrin
