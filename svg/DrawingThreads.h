#pragma once

// The threads SVG pictures are drawn on away from the GUI thread: their
// stacks are large enough for the deepest drawing the engine allows, which
// stops on its own well before the end of the stack.

#include <QThreadPool>

#include <functional>

namespace verrin::svg {

// Bytes of stack of each drawing thread.
constexpr unsigned drawingStackBytes = 8u * 1024 * 1024;

QThreadPool& drawingThreads();

// Runs `work` over [0, count) cut into at most `bands` ranges of about
// equal size: the first on this thread, each other on a drawing thread
// that is free at once, or on this thread when none is (so a drawing that
// itself runs on a drawing thread never waits for a thread that cannot
// come). Returns once every range is done. The ranges must touch disjoint
// memory.
void runInBands(int count, int bands, const std::function<void(int from, int to)>& work);

}  // namespace verrin::svg
