#pragma once

// The typesetter's entry: a TeX formula becomes laid-out pieces, or fails with
// a MathError. Every failure is a reason to show the formula's source instead.

#include "math/Item.h"
#include "math/MathMacros.h"
#include "math/Node.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace verrin {

// One laid-out piece of a formula; a long formula is split at wide spaces.
struct MathFormula {
    // The largest width of a piece, ascent plus descent of a piece, and sum of
    // the widths and spaces of a formula: pages must not make the layout
    // engine allocate pictures of unbounded size.
    static constexpr double maxExtent = 16384;

    QString latex;            // the formula's source (the same for every piece)
    double width = 0;         // points
    double ascent = 0;        // points above the baseline
    double descent = 0;       // points below the baseline
    double spaceBefore = 0;   // points; 0 for the first piece
    std::vector<math::Item> items;                 // what to draw, in drawing order
    std::shared_ptr<const math::NodeList> nodes;   // the whole parsed formula, shared by its pieces

    // The whole formula described in words, in French for a language code
    // that begins with "fr", else in English.
    QString spokenText(QStringView language) const;
};

// The four failures of formula layout, in their order of detection.
class MathError : public std::exception {
public:
    enum class Kind { tooLong, tooDeep, tooBig, noFont };
    explicit MathError(Kind kind, qsizetype position = -1) : kind(kind), position(position) {}
    const char* what() const noexcept override;
    QString localizedDescription() const;
    // The case's name as the model spells it ("tooLong").
    const char* kindName() const noexcept;
    Kind kind;
    // The Unicode scalar of the source at which parsing stopped; -1 when the
    // failure has no place in the source.
    qsizetype position;
};

// A formula's nodes as the parser reads them, with the display tag it set.
struct ParsedFormula {
    math::NodeList nodes;
    std::optional<QString> tag;
};

// Parses `latex` with the page's macros, storing the definitions it meets in
// `macros`. Throws MathError (tooLong or tooDeep).
ParsedFormula parseFormula(const QString& latex, MathMacros& macros);

// Lays out `latex` at `size` points, storing the definitions it meets in
// `macros` (they stay even when the layout fails). Returns the pieces in
// reading order; the caller turns the space before each piece after the
// first into breakable space. Throws MathError.
std::vector<MathFormula> layoutFormula(const QString& latex, bool display, MathMacros& macros, double size);
// The same laid out as one piece, never split.
MathFormula layoutSingleFormula(const QString& latex, bool display, MathMacros& macros, double size);

// Adapts a formula's own colours (from \color and friends) to the page.
using ColorAdapter = std::function<QColor(const QColor&)>;

// Draws a piece with the left end of its baseline at `baseline`, in the
// painter's coordinates: items without a colour in `defaultColor`, the
// others in their own colour passed through `adaptColor` when given. The
// painter's state is left as it was found.
void drawFormula(QPainter& painter, const MathFormula& formula, QPointF baseline, const QColor& defaultColor,
                 const ColorAdapter& adaptColor = {});

}  // namespace verrin
