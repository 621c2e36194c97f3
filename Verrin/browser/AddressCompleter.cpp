#include "Verrin/browser/AddressCompleter.h"

namespace verrin {

std::optional<AddressCompleter::Suggestion> AddressCompleter::selected() const
{
    if (!m_selectedIndex || *m_selectedIndex < 0 || *m_selectedIndex >= m_results.size())
        return std::nullopt;
    return m_results.at(*m_selectedIndex);
}

void AddressCompleter::setResults(QList<Suggestion> results, std::optional<int> selectedIndex)
{
    m_results = std::move(results);
    m_selectedIndex = selectedIndex;
}

void AddressCompleter::clear()
{
    // FIXME: a pending search is cancelled here once the completion service exists.
    m_results.clear();
    m_selectedIndex.reset();
}

}  // namespace verrin
