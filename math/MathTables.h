#pragma once

// The OpenType MATH table of a font, read into lookup tables. Every length is
// in font units. Reading never fails: a field that lies outside a short or
// damaged table reads as 0, so such a table gives zeros and empty maps.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace verrin::math {

using GlyphID = std::uint16_t;

struct MathTables {
    // The number of global constants, in the table's order:
    // scriptPercentScaleDown first, radicalDegreeBottomRaisePercent last.
    static constexpr int constantCount = 56;

    // One piece of a glyph assembly.
    struct Part {
        GlyphID glyph = 0;
        double startConnector = 0;
        double endConnector = 0;
        double advance = 0;
        bool isExtender = false;
        bool operator==(const Part&) const = default;
    };

    // The larger variants of a stretchy glyph, smallest first, as (glyph,
    // advance), and its assembly from parts, bottom or left part first
    // (empty when it has none).
    struct Construction {
        std::vector<std::pair<GlyphID, double>> variants;
        std::vector<Part> parts;
    };

    std::array<double, constantCount> constants{};
    std::unordered_map<GlyphID, double> italics;   // italic corrections
    std::unordered_map<GlyphID, double> accents;   // x of the top accent attachment
    std::unordered_map<GlyphID, Construction> vertical;
    std::unordered_map<GlyphID, Construction> horizontal;
    double minConnectorOverlap = 0;
};

MathTables readMathTables(const QByteArray& table);

}  // namespace verrin::math
