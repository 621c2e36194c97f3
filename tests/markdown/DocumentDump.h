#pragma once

// A one-line text form of parsed blocks for tests, e.g.
//   h1("Hi " em("there")) ul(tight item(p("a")) item[x](p("b")))

#include "markdown/MarkdownDocument.h"
#include "markdown/MarkdownParser.h"

#include <initializer_list>
#include <string>

namespace verrin::test {

std::string dump(const Blocks& blocks);
std::string dump(const Inlines& inlines);

// The blocks of `markdown`, parsed, dumped.
std::string parsedDump(const QString& markdown, MarkdownParser::Macros macros = MarkdownParser::Macros::keep);

struct ParseCase {
    QString markdown;
    std::string blocks;  // dumped
};

// Expects each case's Markdown to parse (page macros kept) into its blocks.
void expectParses(std::initializer_list<ParseCase> cases);

}  // namespace verrin::test
