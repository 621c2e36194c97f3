#include "base/FoldedText.h"

#include "base/UnicodeText.h"

#include <algorithm>

namespace verrin {

namespace {

// A stop request is looked at after this many units.
constexpr qsizetype stopCheckInterval = 1 << 14;

}  // namespace

FoldedText::FoldedText(QStringView original, std::stop_token stop)
{
    m_text.reserve(original.size());
    m_starts.reserve(size_t(original.size()));
    for (qsizetype i = 0; i < original.size();) {
        if (i % stopCheckInterval == 0 && stop.stop_requested()) {
            *this = FoldedText();
            return;
        }
        const char16_t unit = original[i].unicode();
        if (unit < 0x80) {
            m_text.append(QChar(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit));
            m_starts.push_back(int(i));
            ++i;
            continue;
        }
        const qsizetype width = scalarAt(original, i) > 0xFFFF ? 2 : 1;
        const QString folded = foldedForMatching(original.sliced(i, width));
        m_text.append(folded);
        m_starts.insert(m_starts.end(), size_t(folded.size()), int(i));
        i += width;
    }
    // Each unit ends where the next kept scalar starts, or at the end.
    m_ends.resize(m_starts.size());
    int next = int(original.size());
    for (size_t k = m_starts.size(); k-- > 0;) {
        m_ends[k] = next;
        if (k == 0 || m_starts[k - 1] != m_starts[k])
            next = m_starts[k];
    }
}

std::pair<int, int> FoldedText::originalRange(qsizetype start, qsizetype length) const
{
    return {m_starts[size_t(start)], m_ends[size_t(start + length - 1)]};
}

qsizetype FoldedText::foldedIndex(int original) const
{
    return std::lower_bound(m_starts.begin(), m_starts.end(), original) - m_starts.begin();
}

std::vector<std::pair<int, int>> FoldedText::findAll(QStringView needle, std::size_t limit, std::stop_token stop) const
{
    std::vector<std::pair<int, int>> matches;
    const QString folded = foldedForMatching(needle);
    if (folded.isEmpty())
        return matches;
    qsizetype checked = 0;
    for (qsizetype at = m_text.indexOf(folded); at >= 0 && matches.size() < limit;
         at = m_text.indexOf(folded, at + folded.size())) {
        if (at - checked > stopCheckInterval) {
            if (stop.stop_requested())
                return {};
            checked = at;
        }
        // Two matches inside one letter that folds to several ("s" in "ß") are one range.
        const std::pair<int, int> range = originalRange(at, folded.size());
        if (matches.empty() || range.first >= matches.back().second)
            matches.push_back(range);
    }
    return matches;
}

std::optional<std::pair<int, int>> FoldedText::findFirst(QStringView needle, int from) const
{
    const QString folded = foldedForMatching(needle);
    if (folded.isEmpty())
        return std::nullopt;
    const qsizetype at = m_text.indexOf(folded, foldedIndex(from));
    if (at < 0)
        return std::nullopt;
    return originalRange(at, folded.size());
}

}  // namespace verrin
