#pragma once

// What one layer of an animated picture draws: the picture is split into
// pieces (animated elements that stand alone) and the still content between
// them; a cut tells a drawing which of those it draws, and a probe measures
// a piece's root instead of drawing it.

#include <QHash>
#include <QRectF>
#include <QSet>
#include <QTransform>

#include <optional>

namespace verrin::svg {

// The current transform and opacity of a piece's root; the opacity is 0
// while the root is not displayed.
struct Placement {
    QTransform transform;
    double opacity = 1;
    bool operator==(const Placement& other) const = default;
};

struct Probe {
    // At the piece root, after its own transform and clip.
    std::optional<Placement> placement;
    // The bounds of the clip there, in the measuring canvas's base coordinates.
    std::optional<QRectF> area;
};

struct Cut {
    struct Only {
        enum class Kind { still, piece };
        Kind kind = Kind::still;
        // still(k): the content after exactly k pieces that belongs to none;
        // piece(n): piece n alone.
        int number = 0;
        static Only still(int k) { return {Kind::still, k}; }
        static Only piece(int n) { return {Kind::piece, n}; }
        bool isStill(int k) const { return kind == Kind::still && number == k; }
        bool isPiece(int n) const { return kind == Kind::piece && number == n; }
        bool operator==(const Only& other) const = default;
    };

    QHash<int, int> pieces;  // serial of each piece's root -> its number
    QSet<int> paths;         // serials of the groups opened on the way to pieces
    Only only;
    // The piece root at opacity 1 and the picture not clipped to its viewport.
    bool loose = false;
    Probe* probe = nullptr;
};

}  // namespace verrin::svg
