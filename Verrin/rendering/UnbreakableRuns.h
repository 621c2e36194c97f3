#pragma once

// Stretches of a paragraph's text with no line break opportunity in them.
// Qt wraps such a stretch at word boundaries by looking at the whole of it
// again for every line it fills, in time that grows with the square of its
// length; the layout breaks a long one anywhere instead, as browsers break a
// long word.

#include <QString>

#include <vector>

namespace verrin {

// Characters without a break opportunity beyond which a stretch is broken
// anywhere: Qt then never looks further than this ahead of a line's start.
inline constexpr int maxUnbreakableRun = 1000;

struct UnbreakableRun {
    int start = 0;
    int end = 0;  // exclusive
};

// The stretches of `text` longer than maxUnbreakableRun between one line
// break opportunity and the next, in text order.
std::vector<UnbreakableRun> longUnbreakableRuns(const QString& text);

}  // namespace verrin
