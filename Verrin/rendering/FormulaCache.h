#pragma once

// The typeset formulas of one rendering, kept by their source and run
// format, so that a formula a page writes many times is typeset once and
// its copies share one attachment and one format: each copy then costs the
// text document one more run, where a formula of its own costs it a format
// of its own and its typeset pieces.

#include "Verrin/rendering/AttributedText.h"
#include "Verrin/rendering/PageBudget.h"
#include "Verrin/rendering/Theme.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace verrin {

class MathMacros;

class FormulaCache {
public:
    struct Key {
        QString latex;
        bool display = false;
        QTextCharFormat base;  // the run's format
        ThemeColor color;
    };

    // The formula as `typeset` makes it, or as it made it before while the
    // page's macros have not changed since.
    AttributedText text(const Key& key, const MathMacros& macros, const std::function<AttributedText()>& typeset);
    // Charges `budget` for the formula before it is made: one run more for
    // a formula kept, else the formula and the characters of its source.
    bool charge(const Key& key, const MathMacros& macros, PageBudget& budget) const;

private:
    struct Entry {
        bool display;
        QTextCharFormat base;
        ThemeColor color;
        quint64 generation;  // of the page's macros when it was typeset
        AttributedText text;
    };
    const Entry* find(const Key& key, const MathMacros& macros) const;

    QHash<QString, std::vector<Entry>> m_entries;  // by source
    qsizetype m_count = 0;
};

}  // namespace verrin
