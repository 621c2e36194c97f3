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
    // The match of `needle` that starts exactly at `at` in the original, or none.
    std::optional<std::pair<int, int>> matchAt(QStringView needle, int at) const;

private:
    // A stretch of the folded text and where it came from: either one
    // folded unit for each original unit (most text, ASCII above all), or
    // every unit of one folded scalar, all from that scalar. Scalars that
    // fold to nothing (dropped marks) have none and belong to the unit
    // before. Kept sparse so that a large page costs no per-unit table.
    struct Segment {
        int folded = 0;    // the first folded unit
        int original = 0;  // where it starts in the original
        int length = 0;    // folded units
        bool oneToOne = false;
    };
    // Appends `folded`, made from the original units [start, start + width):
    // unit by unit when `oneToOne`, else all of it from one scalar.
    void append(QStringView folded, int start, int width, bool oneToOne);
    // The original start of folded unit `index`, and the start of the scalar
    // after its own (or the end of the original).
    int originalStart(qsizetype index) const;
    int originalEnd(qsizetype index) const;
    std::pair<int, int> originalRange(qsizetype start, qsizetype length) const;
    qsizetype foldedIndex(int original) const;
    std::vector<Segment>::const_iterator segmentOf(qsizetype index) const;

    QString m_text;
    std::vector<Segment> m_segments;
    int m_originalSize = 0;
};

}  // namespace verrin
