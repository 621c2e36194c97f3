#pragma once

// A text folded for matching what a user typed (case folded, diacritics of
// decomposable letters removed, as foldedForMatching does) that remembers
// where each of its units came from, so that a match found in the folded
// text is a range of the original. Finding in a page and resolving a text
// fragment both match this way.

#include <QString>
#include <QStringView>

#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace verrin {

class FoldedText {
public:
    FoldedText() = default;
    // Folds `original`; a stop request ends the work early with an empty text.
    explicit FoldedText(QStringView original, std::stop_token stop = {});

    const QString& text() const { return m_text; }

    // The original range [from, to) of every match of `needle` (folded here),
    // in order, not overlapping; at most `limit` of them.
    std::vector<std::pair<int, int>> findAll(QStringView needle, std::size_t limit, std::stop_token stop = {}) const;
    // The first match of `needle` that starts at or after `from` in the
    // original, or none.
    std::optional<std::pair<int, int>> findFirst(QStringView needle, int from = 0) const;

private:
    std::pair<int, int> originalRange(qsizetype start, qsizetype length) const;
    qsizetype foldedIndex(int original) const;

    QString m_text;
    // For each unit of m_text, where its scalar starts in the original and
    // where the next kept scalar starts (dropped marks belong to the letter before).
    std::vector<int> m_starts;
    std::vector<int> m_ends;
};

}  // namespace verrin
