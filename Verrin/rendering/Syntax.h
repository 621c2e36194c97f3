#pragma once

// Colouring of code blocks: one forward pass over the UTF-16 code units of a
// block that marks ranges with token kinds. A language is a description
// (word lists, comment and quote characters, switches); three lexers cover
// them all: a generic one, one for markup and one for diffs.

#include "Verrin/rendering/Theme.h"
#include "markdown/CodeLanguages.h"

#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace verrin {

namespace Syntax {

enum class Kind { keyword, type, string, comment, number, call, attribute, inserted, deleted };


struct Token {
    qsizetype start = 0;
    qsizetype length = 0;
    Kind kind = Kind::keyword;
    bool operator==(const Token&) const = default;
};

// The language of a code block's info string: its first word, lower-cased,
// through the alias table; none when unknown.
std::optional<Language> languageNamed(const std::optional<QString>& info);
// The tokens of `code`, in text order, never overlapping, never empty.
std::vector<Token> highlight(const QString& code, const Language& language);
// The same tokens a stretch of the code at a time. The code and the
// language must outlive it.
class Highlighter {
public:
    Highlighter(const QString& code, const Language& language);
    ~Highlighter();
    Highlighter(const Highlighter&) = delete;
    Highlighter& operator=(const Highlighter&) = delete;
    // The tokens that begin before `end` and after those given before;
    // the last may reach past `end`.
    std::vector<Token> until(qsizetype end);

private:
    class Lexer;
    std::unique_ptr<Lexer> m_lexer;
};
// The built-in colour of a kind, light and dark.
ThemeColor paletteColor(Kind kind);
// A token's colour: the theme's own setting for the kind, else the palette
// when "syntax-colors" is on, else a theme colour.
ThemeColor kindColor(Kind kind, const Theme& theme);
QString kindName(Kind kind);

}  // namespace Syntax

}  // namespace verrin
