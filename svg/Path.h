#pragma once

// A path of the SVG engine: moves, lines, quadratic and cubic curves and
// closes, kept as written so that markers, walking and zero-length subpaths
// see the same elements the path data made. QPainterPath, which folds
// quadratics into cubics and closes into lines, is made from it for drawing.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <vector>

namespace verrin::svg {

class Path {
public:
    enum class Op : quint8 { move, line, quad, cubic, close };

    struct Segment {
        Op op;
        // Control points first, then the end point: none for a close, one for
        // a move or a line, two for a quadratic, three for a cubic.
        QPointF points[3];
        int pointCount() const;
        QPointF end() const { return points[pointCount() - 1]; }
        bool operator==(const Segment& other) const;
    };

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<Segment>& elements() const { return m_elements; }

    void moveTo(QPointF point);
    void lineTo(QPointF point);
    void quadTo(QPointF control, QPointF point);
    void cubicTo(QPointF control1, QPointF control2, QPointF point);
    void close();

    // Shapes, each a closed subpath of its own.
    void addRect(const QRectF& rect);
    void addRoundedRect(const QRectF& rect, double radius);
    // Corners of rx by ry, each at most half the rectangle's side.
    void addRoundedRect(const QRectF& rect, double rx, double ry);
    void addEllipse(const QRectF& rect);

    Path translated(double dx, double dy) const;
    Path transformed(const QTransform& transform) const;
    // The outlines of a QPainterPath, every subpath closed (glyph outlines).
    static Path fromPainterPath(const QPainterPath& path);
    QPainterPath toPainterPath(Qt::FillRule rule = Qt::WindingFill) const;

    bool operator==(const Path& other) const = default;

private:
    std::vector<Segment> m_elements;
};

}  // namespace verrin::svg
