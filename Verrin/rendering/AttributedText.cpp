#include "Verrin/rendering/AttributedText.h"

#include <algorithm>

namespace verrin {

void AttributedText::append(const QString& text, const QTextCharFormat& format)
{
    if (text.isEmpty())
        return;
    m_length += text.size();
    // Attachment characters keep a run each: each is one object. Formats
    // are compared first, as most are shared and compare at once, while
    // reading a property searches the format's list of them.
    if (!m_runs.empty() && m_runs.back().format == format && format.objectType() == QTextFormat::NoObject) {
        QString& joined = m_runs.back().text;
        // A run's text may be a slice of the page's own text, which grown in
        // place would be copied with all the room of the page's buffer.
        if (!joined.isDetached())
            joined.reserve(joined.size() + text.size());
        joined += text;
        return;
    }
    m_runs.push_back({text, format});
}

void AttributedText::append(const AttributedText& other)
{
    for (const Run& run : other.m_runs)
        append(run.text, run.format);
}

void AttributedText::prepend(const AttributedText& other)
{
    AttributedText joined = other;
    joined.append(*this);
    *this = std::move(joined);
}

void AttributedText::merge(const QTextCharFormat& format)
{
    for (Run& run : m_runs)
        run.format.merge(format);
}

bool AttributedText::hasProperty(int property) const
{
    return std::any_of(m_runs.begin(), m_runs.end(), [property](const Run& run) {
        return run.format.hasProperty(property);
    });
}

QTextCharFormat AttributedText::lastFormat() const
{
    return m_runs.empty() ? QTextCharFormat() : m_runs.back().format;
}

QString AttributedText::text() const
{
    QString joined;
    joined.reserve(m_length);
    for (const Run& run : m_runs)
        joined += run.text;
    return joined;
}

}  // namespace verrin
