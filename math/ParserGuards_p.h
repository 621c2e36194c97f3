#pragma once

// Scoped changes of the parser's state, undone also when parsing fails.

#include "math/Parser.h"

namespace verrin::math {

// One level of nesting for the time it lives: every list and every command
// takes one, and this is the one place where the depth is checked.
class Parser::Level {
public:
    explicit Level(Parser& parser) : m_parser(parser)
    {
        if (++parser.m_depth > maxDepth) {
            --parser.m_depth;
            parser.fail(MathError::Kind::tooDeep);
        }
    }
    ~Level() { --m_parser.m_depth; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

private:
    Parser& m_parser;
};

// Puts the parser's alphabet back when it goes, also when parsing fails.
class Parser::KeepAlphabet {
public:
    explicit KeepAlphabet(Parser& parser) : m_parser(parser), m_alphabet(parser.m_alphabet) {}
    ~KeepAlphabet() { m_parser.m_alphabet = m_alphabet; }
    KeepAlphabet(const KeepAlphabet&) = delete;
    KeepAlphabet& operator=(const KeepAlphabet&) = delete;

private:
    Parser& m_parser;
    Alphabet m_alphabet;
};

}  // namespace verrin::math
