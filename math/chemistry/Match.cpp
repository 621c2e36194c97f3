/*
 * Reads a match in either of its two shapes, one text or a list of possibly absent elements, so
 * that an action can ask for the joined text or a numbered piece without knowing which shape the
 * pattern gave.
 */
#include "math/chemistry/Match.h"

namespace verrin::math::chemistry {

Name Match::text() const
{
    if (const Name* one = std::get_if<Name>(&m_value))
        return *one;
    Name joined;
    for (const std::optional<Name>& element : std::get<Elements>(m_value)) {
        if (element)
            joined += *element;
    }
    return joined;
}

std::optional<Name> Match::element(size_t k) const
{
    if (const Name* one = std::get_if<Name>(&m_value))
        return k == 0 ? std::optional(*one) : std::nullopt;
    const Elements& elements = std::get<Elements>(m_value);
    return k < elements.size() ? elements[k] : std::nullopt;
}

std::optional<Name> Match::nonEmptyElement(size_t k) const
{
    std::optional<Name> found = element(k);
    return found && !found->empty() ? found : std::nullopt;
}

// A single text gives an empty list here, although element(0) would return it.
std::vector<Name> Match::presentElements() const
{
    std::vector<Name> present;
    if (const Elements* elements = std::get_if<Elements>(&m_value)) {
        for (const std::optional<Name>& element : *elements) {
            if (element)
                present.push_back(*element);
        }
    }
    return present;
}

}  // namespace verrin::math::chemistry
