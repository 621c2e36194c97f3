#pragma once

// The widths of rendered table cells. One measure serves a whole rendering:
// it keeps each font's metrics and the widths of the texts it has shaped,
// so a table of many rows shapes each distinct text once, and a cell's
// widest line and widest word come from one shaping of each of its runs.

#include "Verrin/rendering/AttributedText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QFuture>
#include <QHash>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

namespace verrin {

// The widths of one rendered cell, in points, rounded up.
struct CellWidths {
    double natural = 0;  // laid out on one line (the widest line, where it breaks its lines)
    double minimum = 0;  // the widest word; the natural width for a cell with pictures or formulas
};

class CellMeasure {
public:
    // A cell's widest word is looked for among its first this many words.
    // Each costs two positions asked of its shaped line (about 20 us), so a
    // cell of a million words would take seconds; a wider word further on
    // is broken where its column ends.
    static constexpr size_t maxMeasuredWords = 16384;

    CellWidths measure(const AttributedText& cell);

    // Measures the cells of a table as they come, while the caller makes
    // the next ones. A table of fewer than measuredCellsPerTask cells is
    // measured by the first measure at finish(); a larger one in pieces of
    // that many on the thread pool, the first piece by the first measure
    // and each other piece by a measure of its own, so that a table of many
    // rows is measured on all the processors. The pieces depend on the
    // count alone: the widths do not depend on the machine. The cells added
    // are read until finish() returns.
    class Pieces {
    public:
        explicit Pieces(CellMeasure& first);
        // Waits for the pieces started, which read the cells added.
        ~Pieces();
        Pieces(const Pieces&) = delete;
        Pieces& operator=(const Pieces&) = delete;
        void add(const AttributedText& cell);
        // The widths of the cells added, in their order.
        std::vector<CellWidths> finish();

    private:
        void start();

        CellMeasure& m_first;
        std::vector<const AttributedText*> m_next;
        std::vector<QFuture<std::vector<CellWidths>>> m_started;
    };
    static constexpr size_t measuredCellsPerTask = 16384;

private:
    struct Face {
        QFont font;
        QFontMetricsF metrics;
        QHash<QString, double> widths;  // shaped texts of this font
        QHash<char16_t, double> rightBearings;
    };
    // A piece of a cell's text in one font.
    struct Piece {
        qsizetype start;
        qsizetype end;
        Face* face;
        const QTextCharFormat* format;  // its run's
    };
    // A stretch of a cell's text, from `start` to before `end`.
    struct Span {
        qsizetype start;
        qsizetype end;
    };
    Face& faceOf(const QTextCharFormat& format);
    static double rightBearing(Face& face, QChar c);
    static std::optional<double> keptWidth(const Face& face, QStringView text);
    static void keepWidth(Face& face, QStringView text, double width);
    // The widths of `spans` of `text` in `face`, from one shaping of it
    // (none where all are kept from before).
    std::vector<double> measured(Face& face, QStringView text, const std::vector<Span>& spans);
    static std::vector<Span> wordsOf(const QString& text);
    // The width of text with its own tab stops, laid out.
    static double laidOutWidth(const QString& text, const std::vector<Piece>& pieces);

    std::vector<std::unique_ptr<Face>> m_faces;
    // The formats seen last and their faces: a table's runs share a few.
    std::vector<std::pair<QTextCharFormat, Face*>> m_recent;
};

CellWidths measureCell(const AttributedText& cell);

}  // namespace verrin
