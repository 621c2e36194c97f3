#include "Verrin/rendering/FormulaCache.h"

#include "math/MathMacros.h"

namespace verrin {

namespace {

// A page's own symbols and short formulas come again; long ones seldom do,
// and each kept formula holds its source.
constexpr qsizetype maxKeptLength = 256;
// Kept formulas of one rendering, a bound on what a page of millions of
// different formulas makes the cache hold beside its text.
constexpr qsizetype maxKeptFormulas = 4096;

}  // namespace

const FormulaCache::Entry* FormulaCache::find(const Key& key, const MathMacros& macros) const
{
    const auto found = m_entries.constFind(key.latex);
    if (found == m_entries.constEnd())
        return nullptr;
    for (const Entry& entry : *found)
        if (entry.display == key.display && entry.generation == macros.generation() && entry.color == key.color
            && entry.base == key.base)
            return &entry;
    return nullptr;
}

bool FormulaCache::charge(const Key& key, const MathMacros& macros, PageBudget& budget) const
{
    if (find(key, macros))
        return budget.charge(PageBudget::Piece::run);
    return budget.charge(PageBudget::Piece::formula)
        && budget.charge(PageBudget::Piece::formulaCharacter, key.latex.size());
}

AttributedText FormulaCache::text(const Key& key, const MathMacros& macros,
                                  const std::function<AttributedText()>& typeset)
{
    if (const Entry* entry = find(key, macros))
        return entry->text;
    const quint64 before = macros.generation();
    AttributedText text = typeset();
    // A formula that defined or expanded a macro may come out otherwise
    // next time; any other lays out alike until the macros change.
    if (macros.generation() != before || key.latex.size() > maxKeptLength)
        return text;
    if (m_count == maxKeptFormulas) {
        m_entries.clear();
        m_count = 0;
    }
    std::vector<Entry>& entries = m_entries[key.latex];
    m_count -= qsizetype(std::erase_if(entries, [&](const Entry& entry) { return entry.generation != before; }));
    entries.push_back({key.display, key.base, key.color, before, text});
    ++m_count;
    return text;
}

}  // namespace verrin
