#include "Verrin/app/application/ClosedTabs.h"

#include <algorithm>

namespace verrin {

void ClosedTabs::remember(const URL& address)
{
    std::erase(m_addresses, address);
    m_addresses.push_back(address);
    if (m_addresses.size() > maxClosedTabs)
        m_addresses.pop_front();
}

std::optional<URL> ClosedTabs::takeLast()
{
    if (m_addresses.empty())
        return std::nullopt;
    URL address = m_addresses.back();
    m_addresses.pop_back();
    const QString scheme = address.scheme.value_or(QString()).toLower();
    if (scheme != u"http"_qs && scheme != u"https"_qs && scheme != u"file"_qs)
        return std::nullopt;
    return address;
}

}  // namespace verrin
