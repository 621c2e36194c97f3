/*
 * Turns lists of formula nodes into boxes of positioned glyphs. Both list() and pieces() start
 * from atoms(), which flattens the nodes through collect() and then settles which binary operators
 * count as ordinary. For each remaining node atom() picks a builder, and nested bodies come back
 * through list(). The kinds of neighbouring atoms then decide the space between them. Style and
 * colour travel down as arguments and the methods here are const, so a change of size makes
 * another Typesetter.
 */
#include "math/Typesetter.h"

#include "math/TextLine.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace verrin::math {

namespace {

// Inter-atom spacing in mu, by left and right kind (ord, op, bin, rel, open,
// close, punct, inner); a negative entry applies only when the right atom is
// in display or text style.
constexpr int spacing[8][8] = {
    {0, 3, -4, -5, 0, 0, 0, -3},      // ord
    {3, 3, 0, -5, 0, 0, 0, -3},       // op
    {-4, -4, 0, 0, -4, 0, 0, -4},     // bin
    {-5, -5, 0, 0, -5, 0, 0, -5},     // rel
    {0, 0, 0, 0, 0, 0, 0, 0},         // open
    {0, 3, -4, -5, 0, 0, 0, -3},      // close
    {-3, -3, 0, -3, -3, -3, -3, -3},  // punct
    {-3, 3, -4, -5, -3, 0, -3, -3},   // inner
};

// Bounds on the factor given to sized(): 10 is taken as 4, and 0 or a negative number as 0.1, so
// the factor cannot make a size vanish.
constexpr double smallestSizeFactor = 0.1;
constexpr double largestSizeFactor = 4;

// Calls `each` with every user-perceived character of `text`.
template <class Each> void forEachCharacter(const QString& text, Each each)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype start = 0; start < text.size();) {
        // The finder returns -1 when it has no further boundary. Taking at least start + 1 keeps
        // the loop moving forward until it ends.
        const qsizetype end = std::max(graphemes.toNextBoundary(), start + 1);
        each(QStringView(text).mid(start, end - start));
        start = end;
    }
}

}  // namespace

Style scriptStyle(Style style)
{
    // The comparison relies on the order of the Style enumerators, with display and text before
    // the script styles.
    return style <= Style::text ? Style::script : Style::scriptScript;
}

Style fractionStyle(Style style)
{
    // Goes down one level at a time, where scriptStyle() takes display straight to script.
    switch (style) {
    case Style::display:
        return Style::text;
    case Style::text:
        return Style::script;
    default:
        return Style::scriptScript;
    }
}

double Typesetter::sizeInStyle(Style style) const
{
    // Both script sizes are percentages of the full size and do not compound: with a size of 10
    // and a constant of 70, script is 7.
    switch (style) {
    case Style::display:
    case Style::text:
        return m_size;
    case Style::script:
        return m_size * m_font.constant(MathFont::scriptPercentScaleDown) / 100;
    case Style::scriptScript:
        return m_size * m_font.constant(MathFont::scriptScriptPercentScaleDown) / 100;
    }
    return m_size;
}

// The space between two atoms, in points.
static double spaceBetween(Kind left, Kind right, Style rightStyle, double rightSize)
{
    // The kinds index the table directly, so the Kind enumerators must keep the order of its rows
    // and columns.
    const int entry = spacing[int(left)][int(right)];
    if (entry < 0 && rightStyle >= Style::script)
        return 0;
    // There are 18 mu to the size: an entry of -4 at size 9 gives 2 in text style, while the test
    // above makes it 0 in script style.
    return std::abs(entry) * rightSize / 18;
}

Typesetter Typesetter::sized(double factor) const
{
    // Factors are measured from the normal size, which is handed on, so nested ones do not
    // multiply: at 10, a factor of 2 inside one of 0.5 gives 20, not 10.
    const double base = m_normalSize.value_or(m_size);
    // NaN needs its own test because std::clamp would pass it through.
    const double f = std::isnan(factor) ? smallestSizeFactor : std::clamp(factor, smallestSizeFactor, largestSizeFactor);
    return Typesetter(m_font, base * f, base);
}

// Bodies of Color and Sized nodes go into the same vector as their surroundings, so spacing and
// operator rules work across their edges. The style is a copy: a StyleSwitch holds to the end of
// its own list and does not leak out of a coloured or sized body.
void Typesetter::collect(const NodeList& nodes, Style style, Cramped cramped, const std::optional<RGBA>& color,
                         std::vector<Atom>& into) const
{
    for (const Node& node : nodes) {
        if (const auto* space = node.as<Node::Space>()) {
            Box box;
            box.width = space->width * sizeInStyle(style);
            // Without a kind, a space is passed over when neighbours are compared, so it neither
            // hides an operand nor replaces the space between atoms.
            into.push_back({std::nullopt, std::move(box), style});
        } else if (const auto* change = node.as<Node::StyleSwitch>()) {
            style = change->style;
        } else if (const auto* paint = node.as<Node::Color>()) {
            // An inner colour replaces the outer one for its body.
            collect(paint->body, style, cramped, paint->color, into);
        } else if (const auto* scaled = node.as<Node::Sized>()) {
            // Only the boxes are built at the new size; the space between the atoms is still
            // measured by the caller's size.
            sized(scaled->factor).collect(scaled->body, style, cramped, color, into);
        } else {
            auto [kind, box] = atom(node, style, cramped);
            if (color)
                box = box.coloured(*color);
            into.push_back({kind, std::move(box), style});
        }
    }
}

std::vector<Typesetter::Atom> Typesetter::atoms(const NodeList& nodes, Style style, Cramped cramped) const
{
    std::vector<Atom> result;
    collect(nodes, style, cramped, std::nullopt, result);

    // A binary operator with nothing to combine on one side is ordinary.
    Atom* previous = nullptr;
    // The pointer to the previous atom stays valid because the vector no longer grows here.
    for (Atom& atom : result) {
        if (!atom.kind)
            continue;
        if (*atom.kind == Kind::bin) {
            const bool noLeftOperand = !previous || *previous->kind == Kind::op || *previous->kind == Kind::bin ||
                                       *previous->kind == Kind::rel || *previous->kind == Kind::open ||
                                       *previous->kind == Kind::punct;
            // Changed before the next atom is looked at: in "- - b" the first sign becomes
            // ordinary and so serves as left operand for the second, which stays binary.
            if (noLeftOperand)
                atom.kind = Kind::ord;
        } else if ((*atom.kind == Kind::rel || *atom.kind == Kind::close || *atom.kind == Kind::punct) && previous &&
                   *previous->kind == Kind::bin) {
            // The right operand is missing, as for the plus in "(a+)", which is only known once
            // the following atom is reached.
            previous->kind = Kind::ord;
        }
        previous = &atom;
    }
    // An operator that ends the list has no following atom to reveal it, so it is settled here.
    if (previous && *previous->kind == Kind::bin)
        previous->kind = Kind::ord;
    return result;
}

Box Typesetter::list(const NodeList& nodes, Style style, Cramped cramped) const
{
    const std::vector<Atom> collected = atoms(nodes, style, cramped);
    Box result;
    std::optional<Kind> previous;
    double x = 0;
    for (const Atom& atom : collected) {
        if (atom.kind) {
            if (previous)
                x += spaceBetween(*previous, *atom.kind, atom.style, sizeInStyle(atom.style));
            previous = atom.kind;
        }
        result.place(atom.box, x, 0);
        x += atom.box.width;
        result.height = std::max(result.height, atom.box.height);
        result.depth = std::max(result.depth, atom.box.depth);
    }
    result.width = x;
    // A list of one atom keeps that atom's metrics, so a single character in a group can be
    // treated by accents and scripts like the bare character.
    if (collected.size() == 1) {
        result.italic = collected[0].box.italic;
        result.accentX = collected[0].box.accentX;
        result.isCharacter = collected[0].box.isCharacter;
    }
    return result;
}

// Cuts a formula into the parts between which a line may break: "a+b=c" gives "a+", "b=" and "c".
// An empty list still gives one empty piece.
std::vector<Piece> Typesetter::pieces(const NodeList& nodes, Style style) const
{
    // The smallest explicit space at which a line may break is a quad, with
    // a little room for rounding.
    constexpr double breakTolerance = 0.01;
    std::vector<Piece> result;
    Piece current;
    bool empty = true;
    double x = 0;
    std::optional<Kind> previous;
    const auto finish = [&](double width) {
        current.box.width = width;
        result.push_back(std::move(current));
        // A moved-from piece has no dependable contents, so it is replaced before anything is
        // added.
        current = Piece{};
        empty = true;
        x = 0;
    };
    for (const Atom& atom : atoms(nodes, style, Cramped::no)) {
        if (!atom.kind && atom.box.items.empty() && atom.box.width >= sizeInStyle(atom.style) - breakTolerance) {
            // Successive wide spaces add up in front of the next piece: two quads at size 10 give
            // a spaceBefore of 20. A quad at the end leaves a last piece with no content.
            if (empty) {
                current.spaceBefore += atom.box.width;
            } else {
                finish(x);
                current.spaceBefore = atom.box.width;
                // The explicit space stands alone; no space between atoms is added after it.
                previous.reset();
            }
            continue;
        }
        if (atom.kind) {
            if (previous) {
                x += spaceBetween(*previous, *atom.kind, atom.style, sizeInStyle(atom.style));
                // The sign stays at the end of the earlier piece, whose width already includes the
                // space after it. A relation following a relation is kept with it.
                const bool breakable = (*previous == Kind::bin || *previous == Kind::rel) && *atom.kind != Kind::rel &&
                                       *atom.kind != Kind::close && *atom.kind != Kind::punct;
                if (breakable)
                    finish(x);
            }
            previous = atom.kind;
        }
        current.box.place(atom.box, x, 0);
        x += atom.box.width;
        current.box.height = std::max(current.box.height, atom.box.height);
        current.box.depth = std::max(current.box.depth, atom.box.depth);
        empty = false;
    }
    finish(x);
    return result;
}

// Gives a node's box along with the kind that governs its spacing. StyleSwitch, Color and Sized
// nodes go back through list(), which does not loop because collect() unwraps these itself.
std::pair<Kind, Box> Typesetter::atom(const Node& node, Style style, Cramped cramped) const
{
    return std::visit(
        [&](const auto& value) -> std::pair<Kind, Box> {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Node::Char>) {
                return {value.kind, characterBox(value.text, style)};
            } else if constexpr (std::is_same_v<T, Node::Op>) {
                return {Kind::op, operatorBox(value.text, value.word, style)};
            } else if constexpr (std::is_same_v<T, Node::Group>) {
                return {value.kind, list(value.body, style, cramped)};
            } else if constexpr (std::is_same_v<T, Node::Scripts>) {
                auto [kind, base] = atom(value.base, style, cramped);
                // Read before the base is moved from, as the arguments of a call have no fixed
                // order of evaluation.
                const double italic = base.italic;
                if (takesLimits(value.base, style))
                    return {kind, limits(std::move(base), value.sup, value.sub, italic, style, cramped)};
                return {kind, scripts(std::move(base), value.sup, value.sub, style, cramped)};
            } else if constexpr (std::is_same_v<T, Node::Fraction>) {
                return {Kind::ord, fraction(value, style, cramped)};
            } else if constexpr (std::is_same_v<T, Node::Radical>) {
                return {Kind::ord, radical(value, style)};
            } else if constexpr (std::is_same_v<T, Node::Delimited>) {
                return {Kind::inner, delimited(value, style, cramped)};
            } else if constexpr (std::is_same_v<T, Node::Big>) {
                return {value.kind, big(value, style)};
            } else if constexpr (std::is_same_v<T, Node::Accent>) {
                return {Kind::ord, accent(value, style)};
            } else if constexpr (std::is_same_v<T, Node::Wide>) {
                return {Kind::ord, wide(value, style, cramped)};
            } else if constexpr (std::is_same_v<T, Node::Stack>) {
                return {value.kind, limits(list(value.base, style, cramped), value.over, value.under, 0, style, cramped)};
            } else if constexpr (std::is_same_v<T, Node::Arrow>) {
                return {Kind::rel, arrow(value, style, cramped)};
            } else if constexpr (std::is_same_v<T, Node::Overline>) {
                return {Kind::ord, overline(value.body, style)};
            } else if constexpr (std::is_same_v<T, Node::Underline>) {
                return {Kind::ord, underline(value.body, style, cramped)};
            } else if constexpr (std::is_same_v<T, Node::Table>) {
                const bool delimited = value.table.left || value.table.right;
                return {delimited ? Kind::inner : Kind::ord, table(value.table, style)};
            } else if constexpr (std::is_same_v<T, Node::Negated>) {
                Kind kind = Kind::ord;
                // A statement of its own, so that kind is read for the result only after negated()
                // has run.
                Box box = negated(value, style, cramped, kind);
                return {kind, std::move(box)};
            } else if constexpr (std::is_same_v<T, Node::Space>) {
                Box box;
                box.width = value.width * sizeInStyle(style);
                return {Kind::ord, std::move(box)};
            } else if constexpr (std::is_same_v<T, Node::StyleSwitch> || std::is_same_v<T, Node::Color>
                                 || std::is_same_v<T, Node::Sized>) {
                // Typeset by themselves, as a base of scripts or under a negation.
                return {Kind::ord, list(NodeList{node}, style, cramped)};
            } else {
                // Node types without a branch above end up here, including newly added ones.
                return {Kind::ord, decoration(node, style, cramped)};
            }
        },
        node.value());
}

Box Typesetter::glyphBox(GlyphID glyph, Style style) const
{
    const double k = scale(style);
    const QRectF bounds = m_font.bounds(glyph);
    const QRectF ink(bounds.x() * k, bounds.y() * k, bounds.width() * k, bounds.height() * k);
    Box box;
    box.width = m_font.advance(glyph) * k;
    // The ink has y up from the baseline: from y = -2 with height 7 it gives height 5 and depth 2.
    // Ink wholly above the baseline gives depth 0, not a negative one.
    box.height = std::max(0.0, ink.y() + ink.height());
    box.depth = std::max(0.0, -ink.y());
    box.items.push_back({Item::Glyph{glyph, sizeInStyle(style), {}, 1, {}}});
    box.ink = ink;
    return box;
}

Box Typesetter::characterBox(const QString& text, Style style) const
{
    const double k = scale(style);
    Box result;
    int characters = 0;
    bool fromFont = false;
    Box last;
    forEachCharacter(text, [&](QStringView character) {
        Box box;
        const std::optional<GlyphID> found = m_font.glyph(character);
        if (found) {
            GlyphID glyph = *found;
            // The script form is chosen first, so that the metrics below belong to the glyph
            // drawn.
            if (style >= Style::script)
                glyph = m_font.scriptGlyph(glyph, style == Style::script ? 1 : 2);
            box = glyphBox(glyph, style);
            box.italic = m_font.italicCorrection(glyph) * k;
            // The correction is part of the width here, unlike in operatorBox(), and italic
            // records how much of it that is.
            box.width += box.italic;
            if (const auto attachment = m_font.topAccentAttachment(glyph))
                box.accentX = *attachment * k;
        } else {
            box = textBox(character.toString(), TextFont::roman, style);
        }
        result.append(box);
        ++characters;
        fromFont = found.has_value();
        last = std::move(box);
    });
    // These metrics describe one glyph of the math font, so longer texts and characters set in the
    // text font go without them.
    if (characters == 1 && fromFont) {
        result.italic = last.italic;
        result.accentX = last.accentX;
        result.isCharacter = true;
    }
    return result;
}

Box Typesetter::operatorBox(const QString& text, bool named, Style style) const
{
    const double k = scale(style);
    // Words are set upright as given, without script forms, italic correction or centring on the
    // axis.
    if (named) {
        Box result;
        forEachCharacter(text, [&](QStringView character) {
            const std::optional<GlyphID> glyph = m_font.glyph(character);
            result.append(glyph ? glyphBox(*glyph, style) : textBox(character.toString(), TextFont::roman, style));
        });
        return result;
    }
    std::optional<GlyphID> glyph = m_font.glyph(text);
    if (!glyph)
        return characterBox(text, style);
    if (style == Style::display) {
        if (const auto* construction = m_font.construction(*glyph, MathFont::Direction::vertical);
            construction && !construction->variants.empty()) {
            const double least = m_font.constant(MathFont::displayOperatorMinHeight);
            // Takes the first variant that is tall enough, else the last: with a minimum of 1800,
            // heights 1000, 1400 and 2200 give the third. Both sides are in unscaled font units.
            const auto large = std::find_if(construction->variants.begin(), construction->variants.end(),
                                            [&](const auto& variant) { return variant.second >= least; });
            glyph = large != construction->variants.end() ? large->first : construction->variants.back().first;
        }
    }
    Box box = glyphBox(*glyph, style);
    box.italic = m_font.italicCorrection(*glyph) * k;
    box.isOperator = true;
    // Centres the sign on the math axis: height 8, depth 2 and an axis at 2.5 lower it by 0.5, to
    // 7.5 and 2.5. A negative result raises it.
    box.lower((box.height - box.depth) / 2 - constant(MathFont::axisHeight, style));
    return box;
}

Box Typesetter::textBox(const QString& text, TextFont font, Style style) const
{
    const double size = sizeInStyle(style);
    const TextLine line = textLine(text, font, size);
    Box box;
    box.width = line.width;
    // Text without ink, such as a blank, keeps its width but adds no height or depth.
    if (!line.image.isNull()) {
        box.height = std::max(0.0, line.image.y() + line.image.height());
        box.depth = std::max(0.0, -line.image.y());
    }
    box.items.push_back({Item::Text{text, font, size, {}, {}}});
    return box;
}

}  // namespace verrin::math
