/*
 * Folds a text from front to back into m_text, while append() notes in m_segments which original
 * units each stretch came from. A search folds its needle with foldedForMatching(), looks it up in
 * m_text and maps the hit back to a range of the original. Because the constructor never steps
 * back, the segments are sorted both by folded and by original position, and the binary searches
 * in segmentOf() and foldedIndex() depend on that double order.
 */
#include "base/FoldedText.h"

#include "base/UnicodeText.h"

#include <algorithm>
#include <unordered_map>

namespace verrin {

namespace {

// A stop request is looked at after this many units.
constexpr qsizetype stopCheckInterval = 1 << 14;

}  // namespace

FoldedText::FoldedText(QStringView original, std::stop_token stop) : m_originalSize(int(original.size()))
{
    m_text.reserve(original.size());
    QString lowered;
    // A page uses few distinct letters outside ASCII, each many times: each
    // is folded once (folding one takes several ICU calls).
    std::unordered_map<char32_t, QString> foldedScalars;
    for (qsizetype i = 0; i < original.size();) {
        if (stop.stop_requested()) {
            *this = FoldedText();
            return;
        }
        // Runs of ASCII, most of any page, are lower-cased in one tight loop.
        const qsizetype runEnd = std::min(original.size(), i + stopCheckInterval);
        // The run is cut at stopCheckInterval so that a long ASCII text still returns to the stop
        // check; append() joins the pieces into one segment again.
        qsizetype end = i;
        while (end < runEnd && original[end].unicode() < 0x80)
            ++end;
        if (end > i) {
            lowered.resize(end - i);
            char16_t* out = reinterpret_cast<char16_t*>(lowered.data());
            for (qsizetype k = i; k < end; ++k) {
                const char16_t unit = original[k].unicode();
                out[k - i] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
            }
            append(lowered, int(i), int(end - i), true);
            i = end;
            continue;
        }
        const char32_t scalar = scalarAt(original, i);
        const qsizetype width = scalar > 0xFFFF ? 2 : 1;
        auto [known, isNew] = foldedScalars.try_emplace(scalar);
        if (isNew)
            known->second = foldedForMatching(original.sliced(i, width));
        const QString& folded = known->second;
        // A surrogate pair is never marked one to one, even when it folds to a single unit,
        // because its two original units must not be split.
        append(folded, int(i), int(width), width == 1 && folded.size() == 1);
        i += width;
    }
}

// Extends the last segment when both sides continue without a gap, else starts a new one. After
// "e", a dropped mark and "x", the "x" has folded index 1 but original index 2: the first segment
// {0, 0, 1} would expect original 1, so {1, 2, 1} is added.
void FoldedText::append(QStringView folded, int start, int width, bool oneToOne)
{
    if (folded.isEmpty())
        return;
    const int at = int(m_text.size());
    m_text.append(folded);
    if (oneToOne && !m_segments.empty()) {
        Segment& last = m_segments.back();
        if (last.oneToOne && last.folded + last.length == at && last.original + last.length == start) {
            last.length += width;
            return;
        }
    }
    m_segments.push_back({at, start, int(folded.size()), oneToOne});
}

// Finds the first segment that starts after `index` and steps back one. `index` must lie inside
// m_text: the first segment starts at 0, so there is then one to step back to, while with no
// segments there is none.
std::vector<FoldedText::Segment>::const_iterator FoldedText::segmentOf(qsizetype index) const
{
    return std::prev(std::upper_bound(m_segments.begin(), m_segments.end(), index,
        [](qsizetype wanted, const Segment& segment) { return wanted < segment.folded; }));
}

int FoldedText::originalStart(qsizetype index) const
{
    const auto segment = segmentOf(index);
    return segment->oneToOne ? segment->original + int(index - segment->folded) : segment->original;
}

// The last unit of a segment ends where the next segment starts, not one unit on, so that dropped
// marks behind a letter are part of the match. For "e", a mark and "x", folded unit 0 ends at
// original 2.
int FoldedText::originalEnd(qsizetype index) const
{
    const auto segment = segmentOf(index);
    if (segment->oneToOne && index + 1 < segment->folded + segment->length)
        return segment->original + int(index - segment->folded) + 1;
    const auto next = std::next(segment);
    return next == m_segments.end() ? m_originalSize : next->original;
}

// `length` must be at least 1, since the end is taken from the last matched unit.
std::pair<int, int> FoldedText::originalRange(qsizetype start, qsizetype length) const
{
    return {originalStart(start), originalEnd(start + length - 1)};
}

qsizetype FoldedText::foldedIndex(int original) const
{
    // The first folded unit whose original start is at or after `original`.
    const auto after = std::upper_bound(m_segments.begin(), m_segments.end(), original,
        [](int wanted, const Segment& segment) { return wanted < segment.original; });
    // A position inside a scalar that folds to several units, or on a dropped mark, has no folded
    // unit of its own and moves on to the next segment, or to the end of m_text.
    if (after != m_segments.begin()) {
        const Segment& segment = *std::prev(after);
        if (segment.original == original)
            return segment.folded;
        if (segment.oneToOne && original < segment.original + segment.length)
            return segment.folded + (original - segment.original);
    }
    return after == m_segments.end() ? m_text.size() : after->folded;
}

std::vector<std::pair<int, int>> FoldedText::findAll(QStringView needle, std::size_t limit, std::stop_token stop) const
{
    std::vector<std::pair<int, int>> matches;
    const QString folded = foldedForMatching(needle);
    if (folded.isEmpty())
        return matches;
    qsizetype checked = 0;
    // The search goes on behind the whole hit, so "aa" in "aaaa" is found at 0 and 2, not at 1.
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

std::optional<std::pair<int, int>> FoldedText::matchAt(QStringView needle, int at) const
{
    const QString folded = foldedForMatching(needle);
    const qsizetype index = foldedIndex(at);
    // The bound is tested first because sliced() and originalStart() need a valid index. The last
    // test refuses a position that foldedIndex() had to move forward.
    if (folded.isEmpty() || index >= m_text.size() || !QStringView(m_text).sliced(index).startsWith(folded)
        || originalStart(index) != at)
        return std::nullopt;
    return originalRange(index, folded.size());
}

}  // namespace verrin
