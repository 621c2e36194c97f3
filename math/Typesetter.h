#pragma once

// Lays out a parsed formula into boxes on the math font, after TeX's rules
// for mathematical layout with the font's MATH constants. Pure value code:
// it never fails (every node yields a box) and keeps nothing between calls.

#include "math/Box.h"
#include "math/MathFont.h"
#include "math/Node.h"

#include <optional>
#include <utility>
#include <vector>

namespace verrin::math {

// A piece of a formula and the breakable space before it.
struct Piece {
    Box box;
    double spaceBefore = 0;
};

// Whether a construction is cramped: it only changes the superscript shift.
enum class Cramped { no, yes };

class Typesetter {
public:
    Typesetter(const MathFont& font, double size, std::optional<double> normalSize = std::nullopt)
        : m_font(font), m_size(size), m_normalSize(normalSize)
    {
    }

    // The list cut at the points where the host text may break lines; never empty.
    std::vector<Piece> pieces(const NodeList& nodes, Style style) const;
    Box list(const NodeList& nodes, Style style, Cramped cramped = Cramped::no) const;
    Box textBox(const QString& text, TextFont font, Style style) const;

    double sizeInStyle(Style style) const;

private:
    struct Atom {
        std::optional<Kind> kind;
        Box box;
        Style style;
    };

    std::vector<Atom> atoms(const NodeList& nodes, Style style, Cramped cramped) const;
    void collect(const NodeList& nodes, Style style, Cramped cramped, const std::optional<RGBA>& color,
                 std::vector<Atom>& into) const;
    std::pair<Kind, Box> atom(const Node& node, Style style, Cramped cramped) const;
    Typesetter sized(double factor) const;
    double scale(Style style) const { return sizeInStyle(style) / m_font.unitsPerEm(); }
    double constant(MathFont::Constant which, Style style) const { return m_font.constant(which) * scale(style); }

    Box characterBox(const QString& text, Style style) const;
    Box operatorBox(const QString& text, bool named, Style style) const;
    Box glyphBox(GlyphID glyph, Style style) const;

    // Stretchy glyphs and delimiters.
    Box stretchy(const QString& text, MathFont::Direction direction, Style style, double size) const;
    std::optional<Box> assembly(const std::vector<MathFont::Part>& parts, MathFont::Direction direction, Style style,
                                double size) const;
    Box delimiter(const std::optional<QString>& text, Style style, double height) const;
    // The height of delimiters that cover `delta` above and below the axis.
    static double delimiterHeight(double delta, double em);
    Box big(const Node::Big& node, Style style) const;
    Box delimited(const Node::Delimited& node, Style style, Cramped cramped) const;
    Box withDelimiters(Box inner, const std::optional<QString>& left, const std::optional<QString>& right,
                       Style style, double height) const;

    // Scripts, limits, accents and over/under constructions.
    bool takesLimits(const Node& base, Style style) const;
    Box scripts(Box base, const std::optional<NodeList>& sup, const std::optional<NodeList>& sub, Style style,
                Cramped cramped) const;
    Box limits(Box base, const std::optional<NodeList>& over, const std::optional<NodeList>& under, double italic,
               Style style, Cramped cramped) const;
    Box accent(const Node::Accent& node, Style style) const;
    Box wide(const Node::Wide& node, Style style, Cramped cramped) const;
    Box arrow(const Node::Arrow& node, Style style, Cramped cramped) const;
    Box overline(const NodeList& body, Style style) const;
    Box underline(const NodeList& body, Style style, Cramped cramped) const;

    Box fraction(const Node::Fraction& node, Style style, Cramped cramped) const;
    Box radical(const Node::Radical& node, Style style) const;
    Box table(const MathTable& table, Style style) const;

    // Boxes, rules and decorations.
    Box decoration(const Node& node, Style style, Cramped cramped) const;
    Box negated(const Node::Negated& node, Style style, Cramped cramped, Kind& kind) const;

    const MathFont& m_font;
    double m_size;
    std::optional<double> m_normalSize;
};

// The style of superscripts and limits above: display and text become
// script, the script styles scriptScript.
Style scriptStyle(Style style);
// The style of a fraction's parts: one step smaller, scriptScript at least.
Style fractionStyle(Style style);

}  // namespace verrin::math
