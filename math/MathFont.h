#pragma once

// The one OpenType font every formula is set in, with its MATH table read
// once into lookup tables. The font ships with the program as a resource;
// HarfBuzz reads its glyphs, metrics and outlines. An instance is immutable
// apart from its caches of script-size alternates and glyph bounds, each
// with its own lock, so one instance serves every thread that lays out or
// draws formulas.

#include "math/MathTables.h"

#include <QByteArray>
#include <QPainterPath>
#include <QRectF>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

namespace verrin::math {

class MathFont {
public:
    // The global constants of the MATH table, in its own order.
    enum Constant {
        scriptPercentScaleDown = 0,
        scriptScriptPercentScaleDown = 1,
        delimitedSubFormulaMinHeight = 2,
        displayOperatorMinHeight = 3,
        mathLeading = 4,
        axisHeight = 5,
        accentBaseHeight = 6,
        flattenedAccentBaseHeight = 7,
        subscriptShiftDown = 8,
        subscriptTopMax = 9,
        subscriptBaselineDropMin = 10,
        superscriptShiftUp = 11,
        superscriptShiftUpCramped = 12,
        superscriptBottomMin = 13,
        superscriptBaselineDropMax = 14,
        subSuperscriptGapMin = 15,
        superscriptBottomMaxWithSubscript = 16,
        spaceAfterScript = 17,
        upperLimitGapMin = 18,
        upperLimitBaselineRiseMin = 19,
        lowerLimitGapMin = 20,
        lowerLimitBaselineDropMin = 21,
        stackTopShiftUp = 22,
        stackTopDisplayStyleShiftUp = 23,
        stackBottomShiftDown = 24,
        stackBottomDisplayStyleShiftDown = 25,
        stackGapMin = 26,
        stackDisplayStyleGapMin = 27,
        stretchStackTopShiftUp = 28,
        stretchStackBottomShiftDown = 29,
        stretchStackGapAboveMin = 30,
        stretchStackGapBelowMin = 31,
        fractionNumeratorShiftUp = 32,
        fractionNumeratorDisplayStyleShiftUp = 33,
        fractionDenominatorShiftDown = 34,
        fractionDenominatorDisplayStyleShiftDown = 35,
        fractionNumeratorGapMin = 36,
        fractionNumDisplayStyleGapMin = 37,
        fractionRuleThickness = 38,
        fractionDenominatorGapMin = 39,
        fractionDenomDisplayStyleGapMin = 40,
        skewedFractionHorizontalGap = 41,
        skewedFractionVerticalGap = 42,
        overbarVerticalGap = 43,
        overbarRuleThickness = 44,
        overbarExtraAscender = 45,
        underbarVerticalGap = 46,
        underbarRuleThickness = 47,
        underbarExtraDescender = 48,
        radicalVerticalGap = 49,
        radicalDisplayStyleVerticalGap = 50,
        radicalRuleThickness = 51,
        radicalExtraAscender = 52,
        radicalKernBeforeDegree = 53,
        radicalKernAfterDegree = 54,
        radicalDegreeBottomRaisePercent = 55,
    };

    using Part = MathTables::Part;
    using Construction = MathTables::Construction;

    enum class Direction { horizontal, vertical };

    // The program's math font, made by the first caller; absent when it
    // cannot be loaded, and then never retried.
    static const MathFont* shared();

    // A math font from the bytes of an OpenType font; absent when the font
    // cannot be read, has no MATH table or has no units per em.
    static std::unique_ptr<MathFont> fromData(const QByteArray& fontData);

    ~MathFont();
    MathFont(const MathFont&) = delete;
    MathFont& operator=(const MathFont&) = delete;

    // The glyph of one character (one UTF-16 unit or one surrogate pair).
    std::optional<GlyphID> glyph(QStringView character) const;
    // The script-size (level 1) or script-script-size (level 2) alternate of
    // a glyph, or the glyph itself when the font has none.
    GlyphID scriptGlyph(GlyphID glyph, int level) const;
    const Construction* construction(GlyphID glyph, Direction direction) const;

    double unitsPerEm() const { return m_unitsPerEm; }
    double constant(Constant which) const { return m_tables.constants[which]; }
    // The italic correction of a glyph, 0 when the font gives none.
    double italicCorrection(GlyphID glyph) const;
    // The x of a glyph's top accent attachment, when the font gives one.
    std::optional<double> topAccentAttachment(GlyphID glyph) const;
    double minConnectorOverlap() const { return m_tables.minConnectorOverlap; }

    // Metrics in font units, y growing upward: the bounds' (x, y) is the
    // lower left corner of the glyph's ink, y + height its top.
    double advance(GlyphID glyph) const;
    QRectF bounds(GlyphID glyph) const;
    // The glyph's outline at `size` points, its origin at (0, 0), y growing
    // downward as a painter draws.
    QPainterPath outline(GlyphID glyph, double size) const;

private:
    MathFont(hb_blob_t* blob, hb_face_t* face, hb_font_t* font);
    std::optional<GlyphID> glyphNamed(const QByteArray& name) const;

    hb_blob_t* m_blob;
    hb_face_t* m_face;
    hb_font_t* m_font;
    double m_unitsPerEm = 0;
    MathTables m_tables;

    mutable std::mutex m_scriptGlyphsLock;
    mutable std::unordered_map<int, GlyphID> m_scriptGlyphs;
    // HarfBuzz finds a glyph's bounds by running its outline program each
    // time it is asked, and a page of formulas asks for the same few glyphs
    // again and again; at most one entry per glyph of the font.
    mutable std::mutex m_boundsLock;
    mutable std::unordered_map<GlyphID, QRectF> m_bounds;
};

}  // namespace verrin::math
