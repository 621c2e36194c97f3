#pragma once

// A CSS selector of an SVG picture's style sheet: type and universal
// selectors, classes, an id, attribute selectors, a fixed set of
// pseudo-classes (with compound lists in :not(), :is(), :where() and
// :matches()) and the four combinators. Anything else makes the selector
// invalid. Matching is charged to a Budget, by the length of what it tests.

#include "svg/Budget.h"
#include "svg/Element.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <span>
#include <vector>

namespace verrin::svg {

class Selector {
public:
    // Longer selectors are invalid.
    static constexpr qsizetype maxBytes = 4096;
    // Compounds in one selector.
    static constexpr int maxCompounds = 16;
    // Entries of one pseudo-class list.
    static constexpr int maxListEntries = 32;
    // Levels of pseudo-class lists inside one another.
    static constexpr int maxListDepth = 4;
    // Compound tests per rule and element: descendant and sibling
    // combinators would otherwise try every ancestor for every compound.
    static constexpr int maxSteps = 4000;
    // A compound test costs one unit more per this many characters of its
    // text, so a selector of a thousand classes is not one unit of work.
    static constexpr int charactersPerUnit = 16;
    // A class test costs one unit more per this many characters of the
    // element's class attribute, which it splits into words.
    static constexpr int classCharactersPerUnit = 64;
    // An of-type test costs one unit more per this many siblings it counts.
    static constexpr int siblingsPerUnit = 64;

    enum class Combinator { descendant, child, adjacent, sibling };

    struct Attribute {
        QString name;
        std::optional<QString> op;  // "=", "~=", "|=", "^=", "$=", "*="; none tests presence
        QString value;
        bool matches(const Element& element) const;
    };

    struct Compound;

    struct Pseudo {
        enum class Kind { nth, only, negation, any, root, empty };
        Kind kind = Kind::root;
        qint64 a = 0;
        qint64 b = 0;
        bool fromEnd = false;
        bool ofType = false;
        std::vector<Compound> list;  // for `negation` (:not) and `any` (:is, :matches, :where)
        bool counts = false;         // `any` adds to the specificity (not for :where)
        bool matches(const Element& element, std::span<const Element> ancestors, Budget& budget) const;
    };

    struct Compound {
        std::optional<QString> name;
        std::optional<QString> id;
        std::vector<QString> classes;
        std::vector<Attribute> attributes;
        bool firstChild = false;
        std::optional<QString> lang;
        std::vector<Pseudo> pseudos;
        qint64 cost = 1;  // budget units of one test

        static std::optional<Compound> parse(QStringView text, int depth);
        int specificity() const;
        bool matches(const Element& element, std::span<const Element> ancestors, Budget& budget) const;
    };

    std::vector<Compound> compounds;        // left to right
    std::vector<Combinator> combinators;    // combinators[i] joins compounds[i] and compounds[i + 1]

    // The pieces of a selector list, split at commas outside parentheses and
    // brackets; untrimmed, empty pieces kept.
    static std::vector<QStringView> splitList(QStringView text);
    // One complex selector, or none when it is invalid.
    static std::optional<Selector> parse(QStringView text);

    int specificity() const;

    // Whether compound `index` and those before it match `element`, whose
    // ancestors run from the root down to its parent. `steps` counts the
    // compound tests of one rule and element.
    bool matches(const Element& element, std::span<const Element> ancestors, int index, int& steps,
                 Budget& budget) const;
    bool matches(const Element& element, std::span<const Element> ancestors, Budget& budget) const;
};

}  // namespace verrin::svg
