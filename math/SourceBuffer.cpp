#include "math/SourceBuffer.h"

#include <algorithm>

namespace verrin::math {

SourceBuffer::SourceBuffer(NameView text) : m_text(text.begin(), text.end()), m_origins(text.size())
{
    for (size_t k = 0; k < m_origins.size(); ++k)
        m_origins[k] = qsizetype(k);
    m_endOrigin = qsizetype(text.size());
}

SourceBuffer::SourceBuffer(NameView text, qsizetype origin)
    : m_text(text.begin(), text.end()), m_origins(text.size(), origin), m_endOrigin(origin)
{
}

void SourceBuffer::advance(qsizetype count)
{
    count = std::min(count, qsizetype(m_text.size()) - m_unread);
    if (m_read != m_unread) {
        // Source and destination may overlap; the destination lies before the source.
        std::copy_n(m_text.begin() + m_unread, count, m_text.begin() + m_read);
        std::copy_n(m_origins.begin() + m_unread, count, m_origins.begin() + m_read);
    }
    m_read += count;
    m_unread += count;
}

qsizetype SourceBuffer::lastOrigin() const
{
    return m_read > 0 ? m_origins[size_t(m_read - 1)] : nextOrigin();
}

qsizetype SourceBuffer::originAhead(qsizetype ahead) const
{
    const qsizetype index = m_unread + ahead;
    return index < qsizetype(m_text.size()) ? m_origins[size_t(index)] : m_endOrigin;
}

void SourceBuffer::widenGap(qsizetype needed)
{
    // Doubling keeps the total cost of all widenings linear in what is inserted.
    const qsizetype unreadCount = qsizetype(m_text.size()) - m_unread;
    const qsizetype gap = std::max(needed, qsizetype(m_text.size()) + 16);
    std::vector<char32_t> text(size_t(m_read + gap + unreadCount));
    std::vector<qsizetype> origins(text.size());
    std::copy_n(m_text.begin(), m_read, text.begin());
    std::copy_n(m_origins.begin(), m_read, origins.begin());
    std::copy_n(m_text.begin() + m_unread, unreadCount, text.begin() + m_read + gap);
    std::copy_n(m_origins.begin() + m_unread, unreadCount, origins.begin() + m_read + gap);
    m_text = std::move(text);
    m_origins = std::move(origins);
    m_unread = m_read + gap;
}

void SourceBuffer::insert(NameView text)
{
    const qsizetype count = qsizetype(text.size());
    if (m_unread - m_read < count)
        widenGap(count);
    const qsizetype origin = lastOrigin();
    m_unread -= count;
    std::copy(text.begin(), text.end(), m_text.begin() + m_unread);
    std::fill_n(m_origins.begin() + m_unread, count, origin);
}

void SourceBuffer::rewind(qsizetype position)
{
    const qsizetype count = m_read - std::clamp(position, qsizetype(0), m_read);
    // The destination lies after the source and ends at the gap's end; without
    // a gap the scalars are already in place.
    if (m_read != m_unread) {
        std::copy_backward(m_text.begin() + (m_read - count), m_text.begin() + m_read,
                           m_text.begin() + m_unread);
        std::copy_backward(m_origins.begin() + (m_read - count), m_origins.begin() + m_read,
                           m_origins.begin() + m_unread);
    }
    m_read -= count;
    m_unread -= count;
}

}  // namespace verrin::math
