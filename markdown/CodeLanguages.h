#pragma once

// The languages of the code highlighter and the names authors give them after
// a code fence. Both tables are built once, on first use, by thread-safe
// static initialisation and never change, so they may be read from any thread.

#include <QChar>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace verrin::Syntax {

// What the lexers know of one language.
struct Language {
    QSet<QString> keywords;                                 // coloured as keywords ("@" words among them)
    QSet<QString> types;                                    // coloured as types
    std::vector<QString> lineComments;                      // prefixes, tried in order after the block comment
    std::optional<std::pair<QString, QString>> blockComment;  // open and close
    QSet<QChar> quotes;                                     // characters that open and close a string
    QSet<QChar> multilineQuotes;                            // quotes whose strings may span lines
    bool tripleQuotes = false;      // a quote written three times opens a string closed the same way
    bool capitalizedTypes = false;  // a plain word beginning with an ASCII capital is a type
    bool caseInsensitive = false;   // words are lower-cased before the keyword and type lookups
    bool attributes = false;        // "@word" is an attribute (a keyword when it is one)
    bool hashWords = false;         // "#word" is a keyword, "#[...]" an attribute
    bool dollarVariables = false;   // "$word", "$(...)" and "${...}" are types
    bool keys = false;              // a word or string before ":" or "=" may be a key
    bool dashedWords = false;       // "-" continues a word, and every key position counts
    bool markup = false;            // read by the markup lexer
    bool diff = false;              // read by the diff lexer
};

// The 49 languages under their lower-case names.
const QHash<QString, Language>& languages();

// The 144 other names of languages (lower case) and the language each names.
// Every target is a key of languages(); no alias names another alias.
const QHash<QString, QString>& languageAliases();

}  // namespace verrin::Syntax
