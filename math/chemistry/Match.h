#pragma once

// The patterns of the chemistry machines and what a match hands to the
// actions. A pattern is known by its name: a named expression, a delimited
// group (text between fixed begin and end parts, with balanced braces), or
// one of a few special rules. Every pattern is matched at the start of the
// text by code written for it, in time linear in the text it reads.

#include "math/Names.h"

#include <optional>
#include <variant>
#include <vector>

namespace verrin::math::chemistry {

// What a pattern yields: one text, or several elements of which some may be
// absent (a group that took no part in the match).
class Match {
public:
    using Elements = std::vector<std::optional<Name>>;

    static Match one(Name text) { return Match(std::move(text)); }
    static Match many(Elements elements) { return Match(std::move(elements)); }

    // One's text, or the present elements joined.
    Name text() const;
    // Many's element k (which may be absent); one's text for k = 0.
    std::optional<Name> element(size_t k) const;
    // As element(), also absent for an empty text.
    std::optional<Name> nonEmptyElement(size_t k) const;
    std::vector<Name> presentElements() const;
    bool isMany() const { return std::holds_alternative<Elements>(m_value); }

    bool operator==(const Match&) const = default;

private:
    explicit Match(std::variant<Name, Elements> value) : m_value(std::move(value)) {}
    std::variant<Name, Elements> m_value;
};

struct Matched {
    Match match;
    NameView remainder;  // the text after the match: a suffix of the text matched
};

class Pattern;

// The pattern of that name, or null for a name no table knows.
const Pattern* findPattern(NameView name);
// Matches the pattern at the start of `text`: nothing, or the match and the
// rest. Throws malformed for a "}" that closes nothing inside a delimited group.
std::optional<Matched> match(const Pattern& pattern, NameView text);
// Throws malformed for a name no table knows.
std::optional<Matched> match(NameView name, NameView text);

// How many patterns of each kind the tables hold, and how many names they
// have together (fewer when a name is written twice).
struct PatternCounts {
    size_t named = 0;
    size_t groups = 0;
    size_t special = 0;
    size_t names = 0;
};
PatternCounts patternCounts();

}  // namespace verrin::math::chemistry
