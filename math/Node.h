#pragma once

// The parsed form of a TeX formula: a list of nodes, each an immutable value
// whose data lives in a shared heap object, so copies are cheap and a copy can
// never change the list it came from. The parser bounds the nesting of lists,
// so walking a tree recursively is safe.
//
// Lengths inside nodes are in em of the style in which the node is typeset;
// factors are plain numbers.

#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <variant>
#include <vector>

namespace verrin::math {

// The TeX atom classes.
enum class Kind { ord, op, bin, rel, open, close, punct, inner };

// Ordered: comparisons follow the declaration order, display being the largest style.
enum class Style { display, text, script, scriptScript };
std::optional<Style> styleFromRaw(int raw);

// The fonts of text-mode runs.
enum class TextFont { roman, bold, italic, boldItalic, sans, mono };

// A colour in sRGB, every component in 0...1.
struct RGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const RGBA&) const = default;
};

class Node;
using NodeList = std::vector<Node>;

template <class T, class Variant> constexpr bool isCase = false;
template <class T, class... Cases> constexpr bool isCase<T, std::variant<Cases...>> = (std::is_same_v<T, Cases> || ...);

// Rows of cells for arrays, matrices, aligned equations and diagrams.
struct MathTable {
    enum class Align { left, center, right };
    using Cell = NodeList;
    using Row = std::vector<Cell>;

    std::vector<Row> rows;
    std::vector<Align> align{Align::center};  // by column; a later column takes the last entry
    bool pairs = false;                       // right/left column pairs, as in aligned equations
    Style style = Style::text;                // the style of the cells
    double columnGap = 1;                     // em
    double rowGap = 0;                        // extra em between rows
    double stretch = 1;                       // factor on the row strut
    std::set<int> columnLines;                // column boundaries with a vertical rule
    std::set<int> rowLines;                   // row boundaries with a horizontal rule
    std::optional<QString> left;              // delimiters around the whole table
    std::optional<QString> right;

    bool operator==(const MathTable& other) const;
};

class Node {
public:
    // The cases, in their fixed order (the index of a case in Value).
    struct Char;
    struct Op;
    struct Group;
    struct Scripts;
    struct Fraction;
    struct Radical;
    struct Delimited;
    struct Big;
    struct Accent;
    struct Overline;
    struct Underline;
    struct Wide;
    struct Stack;
    struct Arrow;
    struct Table;
    struct Space;
    struct StyleSwitch;
    struct Color;
    struct ColorBox;
    struct Text;
    struct Boxed;
    struct Phantom;
    struct Smash;
    struct Lap;
    struct Cancel;
    struct Negated;
    struct Rule;
    struct Sized;
    struct Raised;
    struct Centered;
    struct Choice;
    struct Reflected;
    struct FramedColorBox;
    struct Segment;
    struct Phase;
    struct ActuarialAngle;
    struct Error;

    using Value = std::variant<Char, Op, Group, Scripts, Fraction, Radical, Delimited, Big, Accent, Overline,
                               Underline, Wide, Stack, Arrow, Table, Space, StyleSwitch, Color, ColorBox, Text, Boxed,
                               Phantom, Smash, Lap, Cancel, Negated, Rule, Sized, Raised, Centered, Choice, Reflected,
                               FramedColorBox, Segment, Phase, ActuarialAngle, Error>;

    // Made from any case's payload.
    template <class T>
        requires isCase<std::decay_t<T>, Value>
    Node(T&& payload) : m_value(std::make_shared<const Value>(std::forward<T>(payload)))
    {
    }

    const Value& value() const;
    template <class T> const T* as() const;

    bool operator==(const Node& other) const;

private:
    std::shared_ptr<const Value> m_value;
};

struct Node::Char {
    QString text;  // already mapped into the current alphabet
    Kind kind = Kind::ord;
    bool operator==(const Char&) const = default;
};
struct Node::Op {
    QString text;
    bool word = false;            // an operator name set upright, not a large symbol
    std::optional<bool> limits;   // absent: above and below in display style only
    bool operator==(const Op&) const = default;
};
struct Node::Group {
    NodeList body;
    Kind kind = Kind::ord;
    bool operator==(const Group&) const = default;
};
struct Node::Scripts {
    Node base;
    std::optional<NodeList> sup;
    std::optional<NodeList> sub;
    bool operator==(const Scripts&) const = default;
};
struct Node::Fraction {
    NodeList num;
    NodeList den;
    bool rule = true;
    std::optional<Style> style;  // absent: the current style
    std::optional<QString> left;
    std::optional<QString> right;
    bool operator==(const Fraction&) const = default;
};
struct Node::Radical {
    NodeList body;
    std::optional<NodeList> degree;
    bool operator==(const Radical&) const = default;
};
struct Node::Delimited {
    std::optional<QString> left;
    std::vector<NodeList> parts;                 // the material between the middle delimiters
    std::vector<std::optional<QString>> middles;
    std::optional<QString> right;
    bool operator==(const Delimited&) const = default;
};
struct Node::Big {
    std::optional<QString> delimiter;
    Kind kind = Kind::ord;
    int size = 1;  // 1...4
    bool operator==(const Big&) const = default;
};
struct Node::Accent {
    QString text;
    NodeList body;
    bool stretchy = false;
    bool operator==(const Accent&) const = default;
};
struct Node::Overline {
    NodeList body;
    bool operator==(const Overline&) const = default;
};
struct Node::Underline {
    NodeList body;
    bool operator==(const Underline&) const = default;
};
struct Node::Wide {
    QString text;
    NodeList body;
    bool over = true;
    bool operator==(const Wide&) const = default;
};
struct Node::Stack {
    NodeList base;
    std::optional<NodeList> over;
    std::optional<NodeList> under;
    Kind kind = Kind::ord;
    bool operator==(const Stack&) const = default;
};
struct Node::Arrow {
    QString text;
    std::optional<NodeList> over;
    std::optional<NodeList> under;
    bool operator==(const Arrow&) const = default;
};
struct Node::Table {
    MathTable table;
    bool operator==(const Table&) const = default;
};
struct Node::Space {
    double width = 0;  // em, may be negative
    bool operator==(const Space&) const = default;
};
struct Node::StyleSwitch {
    Style style = Style::text;  // for the rest of the list
    bool operator==(const StyleSwitch&) const = default;
};
struct Node::Color {
    RGBA color;
    NodeList body;
    bool operator==(const Color&) const = default;
};
struct Node::ColorBox {
    RGBA color;
    NodeList body;
    bool operator==(const ColorBox&) const = default;
};
struct Node::Text {
    QString text;
    TextFont font = TextFont::roman;
    bool operator==(const Text&) const = default;
};
struct Node::Boxed {
    NodeList body;
    bool operator==(const Boxed&) const = default;
};
struct Node::Phantom {
    NodeList body;
    bool width = true;   // keeps its width
    bool height = true;  // keeps its height and depth
    bool operator==(const Phantom&) const = default;
};
struct Node::Smash {
    NodeList body;
    bool operator==(const Smash&) const = default;
};
struct Node::Lap {
    NodeList body;
    MathTable::Align align = MathTable::Align::left;  // left: sticks out to the right of the point
    bool operator==(const Lap&) const = default;
};
struct Node::Cancel {
    NodeList body;
    bool up = true;     // a rising stroke
    bool down = false;  // a falling stroke
    bool operator==(const Cancel&) const = default;
};
struct Node::Negated {
    Node node;
    bool operator==(const Negated&) const = default;
};
struct Node::Rule {
    double width = 0;  // em
    double height = 0;
    double raise = 0;
    bool operator==(const Rule&) const = default;
};
struct Node::Sized {
    double factor = 1;
    NodeList body;
    bool operator==(const Sized&) const = default;
};
struct Node::Raised {
    double amount = 0;  // em, upward
    NodeList body;
    bool operator==(const Raised&) const = default;
};
struct Node::Centered {
    NodeList body;
    bool operator==(const Centered&) const = default;
};
struct Node::Choice {
    std::vector<NodeList> choices;  // for display, text, script and scriptScript
    bool operator==(const Choice&) const = default;
};
struct Node::Reflected {
    NodeList body;
    bool operator==(const Reflected&) const = default;
};
struct Node::FramedColorBox {
    RGBA frame;
    RGBA background;
    NodeList body;
    bool operator==(const FramedColorBox&) const = default;
};
struct Node::Segment {
    NodeList body;
    bool over = true;
    bool operator==(const Segment&) const = default;
};
struct Node::Phase {
    NodeList body;
    bool operator==(const Phase&) const = default;
};
struct Node::ActuarialAngle {
    NodeList body;
    bool operator==(const ActuarialAngle&) const = default;
};
struct Node::Error {
    QString text;  // the source that was not understood
    bool operator==(const Error&) const = default;
};

inline const Node::Value& Node::value() const
{
    return *m_value;
}

template <class T> const T* Node::as() const
{
    return std::get_if<T>(m_value.get());
}

}  // namespace verrin::math
