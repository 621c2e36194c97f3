/*
 * Keeps a string and a sorted list of attribute runs in step, so that the runs cover the text
 * without gaps and equal neighbours are joined. Edits go through one pattern: clamp the range,
 * split runs at both of its ends, change or replace the whole runs between, then join equal
 * neighbours again. Appending needs no split, since it can only extend the last run or add one.
 * Lookups rely on the runs' order and use a binary search.
 */
#include "QuilletEditor/AttributedString.h"

#include <algorithm>

namespace verrin {

AttributedString::AttributedString(const QString& text, const TextAttributes& attributes)
{
    append(text, attributes);
}

// A range partly outside is cut, not moved: {-2, 5} in ten characters becomes {0, 3}. A negative
// length gives an empty range.
CharacterRange AttributedString::clamped(CharacterRange range) const
{
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, length());
    const qsizetype end = std::clamp<qsizetype>(range.end(), location, length());
    return {location, end - location};
}

std::size_t AttributedString::runIndexAt(qsizetype index) const
{
    // Finds the first run that starts after the index, then steps back one: with runs starting at
    // 0, 4 and 9, index 5 finds run 2 and gives 1. The text must not be empty, or there is no run
    // to step back to.
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), index,
                                        [](qsizetype position, const Run& run) { return position < run.range.location; });
    return std::size_t(after - m_runs.begin()) - 1;
}

const TextAttributes& AttributedString::attributesAt(qsizetype index, CharacterRange* effectiveRange) const
{
    Q_ASSERT(index >= 0 && index < length());
    const Run& run = m_runs[runIndexAt(index)];
    if (effectiveRange)
        *effectiveRange = run.range;
    return run.attributes;
}

QVariant AttributedString::attribute(const AttributeKey& key, qsizetype index, CharacterRange* longestRange) const
{
    const std::size_t at = runIndexAt(index);
    const QVariant value = m_runs[at].attributes.value(key);
    if (longestRange) {
        std::size_t first = at;
        // Neighbouring runs may differ in other keys and still agree on this one, so the range can
        // span several runs.
        while (first > 0 && m_runs[first - 1].attributes.value(key) == value)
            --first;
        std::size_t last = at;
        while (last + 1 < m_runs.size() && m_runs[last + 1].attributes.value(key) == value)
            ++last;
        *longestRange = {m_runs[first].range.location, m_runs[last].range.end() - m_runs[first].range.location};
    }
    return value;
}

void AttributedString::append(QStringView text, const TextAttributes& attributes)
{
    appendRun(text, attributes);
}

void AttributedString::appendRun(QStringView text, const TextAttributes& attributes)
{
    if (text.isEmpty())
        return;
    if (!m_runs.empty() && m_runs.back().attributes == attributes)
        m_runs.back().range.length += text.size();
    else
        m_runs.push_back(Run{{length(), text.size()}, attributes});
    // The text grows last, because length() above must still be the start of the new run.
    m_text += text;
}

void AttributedString::append(const AttributedString& other)
{
    // Onto nothing, the other's text and runs are shared as they are.
    if (isEmpty()) {
        *this = other;
        return;
    }
    for (const Run& run : other.m_runs)
        appendRun(QStringView(other.m_text).sliced(run.range.location, run.range.length), run.attributes);
}

std::size_t AttributedString::splitAt(qsizetype position)
{
    // The end of the text needs no split; the index past the last run serves as an exclusive bound
    // or an insertion point.
    if (position >= length())
        return m_runs.size();
    const std::size_t at = runIndexAt(position);
    Run& run = m_runs[at];
    if (run.range.location == position)
        return at;
    // The tail is built before the run is shortened, since it needs the old end. The insertion may
    // move the runs, so the reference is not used after it.
    Run tail{{position, run.range.end() - position}, run.attributes};
    run.range.length = position - run.range.location;
    m_runs.insert(m_runs.begin() + std::ptrdiff_t(at) + 1, std::move(tail));
    return at + 1;
}

void AttributedString::coalesce(std::size_t first, std::size_t last)
{
    // Starts one run early, as the run before the change may now equal the first changed one.
    // After a join the index stays put to test the next neighbour, and the bound drops with the
    // erased run. With runs A, B, A and B changed to A, first 1 and last 2 leave a single run.
    std::size_t i = first > 0 ? first - 1 : 0;
    while (i < last && i + 1 < m_runs.size()) {
        if (m_runs[i].attributes == m_runs[i + 1].attributes) {
            m_runs[i].range.length += m_runs[i + 1].range.length;
            m_runs.erase(m_runs.begin() + std::ptrdiff_t(i) + 1);
            --last;
        } else {
            ++i;
        }
    }
}

template <class Change> void AttributedString::changeAttributes(CharacterRange range, Change&& change)
{
    range = clamped(range);
    if (range.length == 0)
        return;
    // The start is split first: the second split inserts only behind it, so this index stays
    // valid. For 3 to 7 in one run of ten, the results are 1 and 2.
    const std::size_t first = splitAt(range.location);
    const std::size_t last = splitAt(range.end());
    for (std::size_t i = first; i < last; ++i)
        change(m_runs[i].attributes);
    coalesce(first, last);
}

void AttributedString::setAttributes(const TextAttributes& attributes, CharacterRange range)
{
    changeAttributes(range, [&](TextAttributes& target) { target = attributes; });
}

void AttributedString::addAttribute(const AttributeKey& key, const QVariant& value, CharacterRange range)
{
    changeAttributes(range, [&](TextAttributes& target) { target.set(key, value); });
}

void AttributedString::addAttributes(const TextAttributes& attributes, CharacterRange range)
{
    changeAttributes(range, [&](TextAttributes& target) { target.merge(attributes); });
}

void AttributedString::removeAttribute(const AttributeKey& key, CharacterRange range)
{
    changeAttributes(range, [&](TextAttributes& target) { target.remove(key); });
}

void AttributedString::replaceCharacters(CharacterRange range, const AttributedString& text)
{
    range = clamped(range);
    const std::size_t first = splitAt(range.location);
    const std::size_t last = splitAt(range.end());
    m_runs.erase(m_runs.begin() + std::ptrdiff_t(first), m_runs.begin() + std::ptrdiff_t(last));
    const qsizetype shift = text.length() - range.length;
    // After the erase, these are the runs behind the replaced range.
    for (std::size_t i = first; i < m_runs.size(); ++i)
        m_runs[i].range.location += shift;
    std::vector<Run> inserted = text.m_runs;
    for (Run& run : inserted)
        run.range.location += range.location;
    m_runs.insert(m_runs.begin() + std::ptrdiff_t(first), inserted.begin(), inserted.end());
    m_text.replace(range.location, range.length, text.m_text);
    // Needed even when nothing was inserted: a deletion can bring two equal runs together, and the
    // pair at the seam is still compared.
    coalesce(first, first + inserted.size());
}

void AttributedString::replaceCharacters(CharacterRange range, const QString& text)
{
    range = clamped(range);
    // A copy, since the replacement below changes the runs that hold the original.
    TextAttributes attributes;
    if (range.length > 0)
        attributes = attributesAt(range.location);
    else if (range.location > 0)
        attributes = attributesAt(range.location - 1);
    else if (!isEmpty())
        attributes = attributesAt(0);
    replaceCharacters(range, AttributedString(text, attributes));
}

void AttributedString::deleteCharacters(CharacterRange range)
{
    replaceCharacters(range, AttributedString());
}

AttributedString AttributedString::substring(CharacterRange range) const
{
    AttributedString result;
    forEachRun(clamped(range), [&](const TextAttributes& attributes, CharacterRange run) {
        result.append(QStringView(m_text).sliced(run.location, run.length), attributes);
    });
    return result;
}

bool AttributedString::operator==(const AttributedString& other) const
{
    if (m_text != other.m_text || m_runs.size() != other.m_runs.size())
        return false;
    // Comparing run by run is enough because equal neighbours are kept joined, so the same
    // attributes are divided in the same way.
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        if (m_runs[i].range != other.m_runs[i].range || !(m_runs[i].attributes == other.m_runs[i].attributes))
            return false;
    }
    return true;
}

}  // namespace verrin
