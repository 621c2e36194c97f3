/*
 * Works as a bounded stack: remember() pushes at the back and takeLast() pops there, while the
 * front loses the oldest entry.
 */
#include "Verrin/app/application/ClosedTabs.h"

#include <algorithm>

namespace verrin {

void ClosedTabs::remember(const URL& address, QObject* window, int index)
{
    // Keeps each address once, with its latest place: closing a, b, a leaves b, a.
    std::erase_if(m_tabs, [&](const Tab& tab) { return tab.url == address; });
    m_tabs.push_back({address, window, index});
    if (m_tabs.size() > maxClosedTabs)
        m_tabs.pop_front();
}

std::optional<ClosedTabs::Tab> ClosedTabs::takeLast()
{
    if (m_tabs.empty())
        return std::nullopt;
    Tab tab = m_tabs.back();
    m_tabs.pop_back();
    const QString scheme = tab.url.scheme.value_or(QString()).toLower();
    // One call takes one entry, so none here can still leave older tabs in the list.
    if (scheme != u"http"_qs && scheme != u"https"_qs && scheme != u"file"_qs)
        return std::nullopt;
    return tab;
}

std::deque<URL> ClosedTabs::addresses() const
{
    std::deque<URL> addresses;
    for (const Tab& tab : m_tabs)
        addresses.push_back(tab.url);
    return addresses;
}

}  // namespace verrin
