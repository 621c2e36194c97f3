#pragma once

// The threads SVG pictures are drawn on away from the GUI thread: their
// stacks are large enough for the deepest drawing the engine allows, which
// stops on its own well before the end of the stack.

#include <QThreadPool>

namespace verrin::svg {

// Bytes of stack of each drawing thread.
constexpr unsigned drawingStackBytes = 8u * 1024 * 1024;

QThreadPool& drawingThreads();

}  // namespace verrin::svg
