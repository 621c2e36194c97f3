#pragma once

// A one-line text form of parsed blocks for tests, e.g.
//   h1("Hi " em("there")) ul(tight item(p("a")) item[x](p("b")))

#include "markdown/MarkdownDocument.h"

#include <string>

namespace verrin::test {

std::string dump(const Blocks& blocks);
std::string dump(const Inlines& inlines);

}  // namespace verrin::test
