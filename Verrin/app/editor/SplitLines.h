#pragma once

// A page's text as a reading view shows it: each line ending a line feed,
// and every line longer than `maxPiece` split into pieces of at most that
// many characters, so that no line laid out is long. Qt lays a line out
// whole, and wraps a stretch without a break opportunity by looking at all
// of it again for every line it fills, in time that grows with the square
// of its length: a page of one long line held its window for minutes. A
// piece ends at a break opportunity in its second half where it has one,
// else anywhere between two characters, as the page view breaks a long
// word. The splits are for the layout alone: positions in the shown text
// map back to the page's own text, byte for byte.

#include "QuilletEditor/SourceText.h"
#include "Verrin/rendering/UnbreakableRuns.h"

#include <QString>

#include <vector>

namespace verrin {

class SplitLines {
public:
    // The most characters of a line shown as one: the page view's bound on
    // a stretch it wraps at word boundaries.
    static constexpr int maxPiece = maxUnbreakableRun;

    explicit SplitLines(const QString& text = {});

    // The page's text.
    const QString& text() const { return m_source.text(); }
    // The text to show, with a line feed after each line and each piece.
    const QString& shown() const { return m_shown; }
    // The page's position of a shown one (a split's line feed: where the
    // piece after it starts).
    qsizetype storedPosition(int shown) const;
    // Whether the shown line that starts at `shown` carries on the line
    // before it, split from it.
    bool continuesLine(int shown) const;

private:
    // Appends the line of `text` from `from` to `end` (without its line
    // feed) in pieces.
    void appendSplit(const QString& text, qsizetype from, qsizetype end);

    SourceText m_source;
    QString m_shown;
    // The shown position of each split's line feed, in order.
    std::vector<int> m_splits;
};

}  // namespace verrin
