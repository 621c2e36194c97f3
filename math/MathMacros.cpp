/*
 * Enforces the limits on a page's macros and expansion work.
 */
#include "math/MathMacros.h"

#include <algorithm>

namespace verrin {

void MathMacros::defineMacro(const math::Name& name, Macro macro)
{
    // An overlong redefinition leaves the earlier one in force.
    if (qsizetype(macro.body.size()) > maxBodyLength)
        return;
    const auto found = m_definitions.find(name);
    if (found != m_definitions.end()) {
        // Replacing precedes the name limit, so a full store still accepts redefinitions.
        found->second = std::move(macro);
        ++m_generation;
        return;
    }
    if (m_definitions.size() >= size_t(maxNames))
        return;
    m_definitions.emplace(name, std::move(macro));
    ++m_generation;
}

bool MathMacros::chargeExpansion(qsizetype characters)
{
    // Landing exactly on the character limit passes: at 999,990 charged, 10 more fit and 11 fail.
    if (m_pageExpansions >= maxPageExpansions || m_pageCharacters + characters > maxPageCharacters)
        return false;
    ++m_pageExpansions;
    m_pageCharacters += characters;
    ++m_generation;
    return true;
}

void MathMacros::chargeCharacters(qint64 characters)
{
    m_pageCharacters = std::min(maxPageCharacters, m_pageCharacters + characters);
}

}  // namespace verrin
