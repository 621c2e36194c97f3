#pragma once

// One step of the page view's time-boxed measuring pass, called for each
// laid-out paragraph in order: it records where the paragraph ends and
// answers whether there is time left for the next one. GUI thread only.

#include <chrono>

class QTextBlock;

namespace verrin {

// Stores the end of `fragment` (its position plus its length, separator
// included) in `endLocation`; true while the clock is before `deadline`.
bool continuesLayout(const QTextBlock& fragment, int& endLocation, std::chrono::steady_clock::time_point deadline);

}  // namespace verrin
