/*
 * Turns LaTeX source into measured formulas and paints them. Both layout functions go through
 * start, which checks font and size and parses, then typeset the nodes, add a display formula's
 * tag and let formulaOf check the extent; what fails these checks ends in a MathError. The results
 * keep their drawing items and share the parsed nodes, from which spokenText reads later.
 * drawFormula needs only the items and hands them to a FormulaPainter.
 */
#include "math/MathFormula.h"

#include "math/MathFont.h"
#include "math/Parser.h"
#include "math/SpokenText.h"
#include "math/TextLine.h"
#include "math/Typesetter.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>
#include <unordered_map>

namespace verrin {

const char* MathError::what() const noexcept
{
    switch (kind) {
    case Kind::tooLong:
        return "the formula is too long";
    case Kind::tooDeep:
        return "the formula is nested too deeply";
    case Kind::tooBig:
        return "the formula is too big";
    case Kind::noFont:
        return "no math font is available";
    }
    return "the formula cannot be typeset";
}

const char* MathError::kindName() const noexcept
{
    switch (kind) {
    case Kind::tooLong:
        return "tooLong";
    case Kind::tooDeep:
        return "tooDeep";
    case Kind::tooBig:
        return "tooBig";
    case Kind::noFont:
        return "noFont";
    }
    return "unknown";
}

QString MathError::localizedDescription() const
{
    // The English text from what() is the key for the translation, so rewording a message there
    // also needs its translations changed.
    return QCoreApplication::translate("MathError", what());
}

QString MathFormula::spokenText(QStringView language) const
{
    // A formula without parsed nodes gives a null string.
    return nodes ? math::spokenText(*nodes, language) : QString();
}

ParsedFormula parseFormula(const QString& latex, MathMacros& macros)
{
    math::Parser parser(latex, macros);
    math::NodeList nodes = parser.parse();
    return {std::move(nodes), parser.tag()};
}

namespace {

// Font sizes past this would make glyph outlines and pictures of any size.
constexpr double maxFontSize = 1000;

// The checks and the parse every layout starts with; the typesetter and
// the parsed formula, or a MathError.
struct Start {
    math::Typesetter typesetter;
    ParsedFormula parsed;
};

Start start(const QString& latex, MathMacros& macros, double size)
{
    // Font and size are checked before the parser gets the macros, so a call refused here leaves
    // them as they were.
    const math::MathFont* font = math::MathFont::shared();
    if (!font)
        throw MathError(MathError::Kind::noFont);
    // NaN, infinity, zero and negative sizes are refused with the same error as sizes that are too
    // large; exactly 1000 still passes.
    if (!(std::isfinite(size) && size > 0 && size <= maxFontSize))
        throw MathError(MathError::Kind::tooBig);
    ParsedFormula parsed = parseFormula(latex, macros);
    return {math::Typesetter(*font, size), std::move(parsed)};
}

// A display formula's tag goes after its last piece, two sizes away.
void addTag(math::Box& last, const QString& tag, const math::Typesetter& typesetter, double size)
{
    // place leaves the extent alone, so it is extended by hand. With width 30, size 10 and a tag
    // 12 wide, the tag starts at 50 and the width ends at 62.
    last.width += 2 * size;
    const math::Box box = typesetter.textBox(tag, math::TextFont::roman, math::Style::display);
    last.place(box, last.width, 0);
    last.width += box.width;
    last.height = std::max(last.height, box.height);
    last.depth = std::max(last.depth, box.depth);
}

MathFormula formulaOf(const QString& latex, math::Box box, double spaceBefore,
                      const std::shared_ptr<const math::NodeList>& nodes)
{
    // Comparisons with NaN are false, so the limits below would let one through without this test.
    const bool finite = std::isfinite(box.width) && std::isfinite(box.height) && std::isfinite(box.depth);
    if (!finite || box.width > MathFormula::maxExtent || box.height + box.depth > MathFormula::maxExtent)
        throw MathError(MathError::Kind::tooBig);
    // Negative extents, which negative spacing or a lowered box can leave, are clamped to 0; the
    // items keep their positions.
    return {latex,
            std::max(box.width, 0.0),
            std::max(box.height, 0.0),
            std::max(box.depth, 0.0),
            spaceBefore,
            std::move(box.items),
            nodes};
}

}  // namespace

std::vector<MathFormula> layoutFormula(const QString& latex, bool display, MathMacros& macros, double size)
{
    Start begun = start(latex, macros, size);
    const math::Style style = display ? math::Style::display : math::Style::text;
    std::vector<math::Piece> pieces = begun.typesetter.pieces(begun.parsed.nodes, style);
    // The tag is added before the widths are summed, so it counts towards the limit below.
    if (display && begun.parsed.tag)
        addTag(pieces.back().box, *begun.parsed.tag, begun.typesetter, size);
    double total = 0;
    for (const math::Piece& piece : pieces)
        total += piece.box.width + piece.spaceBefore;
    // Pieces that each fit can still be too wide together. The negated form also refuses a NaN
    // total, which `total > maxExtent` would accept.
    if (!(total <= MathFormula::maxExtent))
        throw MathError(MathError::Kind::tooBig);
    // The nodes are moved out only after typesetting has used them. Every piece then shares one
    // constant list, so each can speak the whole formula.
    const auto nodes = std::make_shared<const math::NodeList>(std::move(begun.parsed.nodes));
    std::vector<MathFormula> formulas;
    for (math::Piece& piece : pieces)
        formulas.push_back(formulaOf(latex, std::move(piece.box), piece.spaceBefore, nodes));
    return formulas;
}

MathFormula layoutSingleFormula(const QString& latex, bool display, MathMacros& macros, double size)
{
    Start begun = start(latex, macros, size);
    // The whole formula becomes one box instead of pieces, so there is no space before it and
    // formulaOf alone checks the extent.
    math::Box box = begun.typesetter.list(begun.parsed.nodes, display ? math::Style::display : math::Style::text);
    if (display && begun.parsed.tag)
        addTag(box, *begun.parsed.tag, begun.typesetter, size);
    return formulaOf(latex, std::move(box), 0, std::make_shared<const math::NodeList>(std::move(begun.parsed.nodes)));
}

namespace {

// Paints items by type: the public draw visits each item and picks the private overload for it,
// and a mirrored group leads back to the public one. It holds references to the painter and the
// colour adapter, so it must not outlive either.
class FormulaPainter {
public:
    FormulaPainter(QPainter& painter, QColor defaultColor, const ColorAdapter& adapt)
        : m_painter(painter), m_default(std::move(defaultColor)), m_adapt(adapt)
    {
    }

    void draw(const std::vector<math::Item>& items)
    {
        for (const math::Item& item : items)
            std::visit([&](const auto& value) { draw(value); }, item.value);
    }

private:
    QColor colorOf(const std::optional<math::RGBA>& color) const
    {
        // The default colour is used as the caller gave it; only colours set within the formula go
        // through the adapter.
        if (!color)
            return m_default;
        const QColor own = QColor::fromRgbF(float(color->red), float(color->green), float(color->blue),
                                            float(color->alpha));
        return m_adapt ? m_adapt(own) : own;
    }
    // Items are y up from the baseline; the painter is y down.
    static QPointF flip(QPointF at) { return {at.x(), -at.y()}; }
    // The rectangle's top edge becomes its y: y = 2 with height 3 reaches up to 5, so the result
    // starts at -5 and ends at -2.
    static QRectF flip(const QRectF& rect) { return {rect.x(), -(rect.y() + rect.height()), rect.width(), rect.height()}; }

    void draw(const math::Item::Glyph& glyph)
    {
        const math::MathFont* font = math::MathFont::shared();
        if (!font)
            return;
        // One outline is kept per glyph, for the size last drawn. A glyph drawn at 10, 7 and 10
        // points is therefore outlined three times.
        auto found = m_outlines.find(glyph.glyph);
        if (found == m_outlines.end() || found->second.first != glyph.size)
            found = m_outlines.insert_or_assign(glyph.glyph, std::pair{glyph.size, font->outline(glyph.glyph, glyph.size)}).first;
        m_painter.save();
        // Moving to the glyph's origin comes before scaling, so the stretch leaves that origin in
        // place.
        m_painter.translate(flip(glyph.at));
        if (glyph.scaleX != 1)
            m_painter.scale(glyph.scaleX, 1);
        m_painter.fillPath(found->second.second, colorOf(glyph.color));
        m_painter.restore();
    }
    void draw(const math::Item::Text& text)
    {
        const math::TextLine line = math::textLine(text.text, text.font, text.size);
        // The pen is not put back afterwards: each drawing method that uses a pen sets its own,
        // and drawFormula restores the caller's.
        m_painter.setPen(colorOf(text.color));
        m_painter.drawGlyphRun(flip(text.at), line.glyphs);
    }
    void draw(const math::Item::Rule& rule) { m_painter.fillRect(flip(rule.rect), colorOf(rule.color)); }
    void draw(const math::Item::Line& line)
    {
        m_painter.setPen(QPen(colorOf(line.color), line.width, Qt::SolidLine, Qt::RoundCap));
        m_painter.drawLine(flip(line.from), flip(line.to));
    }
    void draw(const math::Item::Frame& frame)
    {
        m_painter.setPen(QPen(colorOf(frame.color), frame.width));
        // drawRect would otherwise fill the frame with whatever brush the painter arrived with.
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(flip(frame.rect));
    }
    void draw(const math::Item::Mirrored& mirrored)
    {
        m_painter.save();
        // Together the two steps send x to 2 * about - x: with about = 10, a point at 4 lands at
        // 16. Mirrored groups may nest, as each one restores the painter.
        m_painter.translate(2 * mirrored.about, 0);
        m_painter.scale(-1, 1);
        draw(mirrored.items);
        m_painter.restore();
    }

    QPainter& m_painter;
    QColor m_default;
    const ColorAdapter& m_adapt;
    // Outlines of the glyphs drawn so far, with the size they were made at.
    std::unordered_map<math::GlyphID, std::pair<double, QPainterPath>> m_outlines;
};

}  // namespace

void drawFormula(QPainter& painter, const MathFormula& formula, QPointF baseline, const QColor& defaultColor,
                 const ColorAdapter& adaptColor)
{
    // The saved state covers the render hint, the translation and the pens and brushes set while
    // drawing. The FormulaPainter is a temporary, so its outlines are kept for this one call only.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(baseline);
    FormulaPainter(painter, defaultColor, adaptColor).draw(formula.items);
    painter.restore();
}

}  // namespace verrin
