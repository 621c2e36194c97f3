#include "Verrin/rendering/AttributedText.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace verrin {

static_assert(std::is_nothrow_move_constructible_v<AttributedText::Run>);

void AttributedText::append(const QString& text, const QTextCharFormat& format, const QString& link)
{
    if (text.isEmpty())
        return;
    m_length += text.size();
    if (joins(format, link)) {
        QString& joined = m_runs.back().text;
        // A run's text may be a slice of the page's own text, which grown in
        // place would be copied with all the room of the page's buffer.
        if (!joined.isDetached())
            joined.reserve(joined.size() + text.size());
        joined += text;
        return;
    }
    m_runs.push_back({text, format, link});
}

bool AttributedText::joins(const QTextCharFormat& format, const QString& link) const
{
    // Attachment characters keep a run each: each is one object. Formats
    // are compared first, as most are shared and compare at once, while
    // reading a property searches the format's list of them.
    return !m_runs.empty() && m_runs.back().format == format && m_runs.back().link == link
        && format.objectType() == QTextFormat::NoObject;
}

void AttributedText::append(Run&& run)
{
    if (run.text.isEmpty() || joins(run.format, run.link)) {
        append(run.text, run.format, run.link);
        return;
    }
    m_length += run.text.size();
    m_runs.push_back(std::move(run));
}

std::vector<AttributedText> AttributedText::splitLines(qsizetype lines, qsizetype characters) &&
{
    std::vector<AttributedText> pieces(1);
    LineCuts cuts(lines, characters);
    qsizetype at = 0;  // where the run being split begins in the whole text
    for (Run& run : m_runs) {
        qsizetype from = 0;  // in the run
        for (qsizetype i = run.text.indexOf(QChar::LineSeparator); i >= 0;
             i = run.text.indexOf(QChar::LineSeparator, i + 1)) {
            if (!cuts.cutsAt(at + i))
                continue;
            pieces.back().append(run.text.sliced(from, i - from), run.format, run.link);
            pieces.emplace_back();
            from = i + 1;
        }
        at += run.text.size();
        if (from == 0)
            pieces.back().append(std::move(run));
        else
            pieces.back().append(run.text.sliced(from), run.format, run.link);
    }
    m_runs.clear();
    m_length = 0;
    return pieces;
}

bool AttributedText::LineCuts::cutsAt(qsizetype position)
{
    if (m_lines < m_maxLines && position - m_start < m_maxCharacters) {
        ++m_lines;
        return false;
    }
    m_start = position + 1;
    m_lines = 1;
    return true;
}

void AttributedText::append(const AttributedText& other)
{
    for (const Run& run : other.m_runs)
        append(run.text, run.format, run.link);
}

void AttributedText::append(AttributedText&& other)
{
    for (Run& run : other.m_runs)
        append(std::move(run));
    other.m_runs.clear();
    other.m_length = 0;
}

void AttributedText::prepend(const AttributedText& other)
{
    // The runs go once into room made for both: a list item's marker is
    // prepended to each item's text.
    AttributedText joined;
    joined.m_runs.reserve(other.m_runs.size() + m_runs.size());
    joined.append(other);
    joined.append(std::move(*this));
    *this = std::move(joined);
}

void AttributedText::prependApart(const QString& text, const QTextCharFormat& format)
{
    if (text.isEmpty())
        return;
    m_runs.insert(m_runs.begin(), Run(text, format));
    m_length += text.size();
}

void AttributedText::merge(const QTextCharFormat& format)
{
    for (Run& run : m_runs)
        run.format.merge(format);
}

void AttributedText::linkTo(const QString& address)
{
    for (Run& run : m_runs)
        run.link = address;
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
