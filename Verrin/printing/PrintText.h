#pragma once

// One line of text on a printed page (the margin texts, a missing picture's
// label): the desktop's font at a size in points, shortened in the middle
// with an ellipsis when it is wider than its rectangle, in the light
// appearance's secondary text colour.

#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>

namespace verrin::PagePrinter {

// A line laid out once, to be drawn on every page that shows it.
class PrintText {
public:
    PrintText(const QRectF& rect, const QString& text, double size, Qt::Alignment alignment);
    void draw(QPainter& painter) const;

private:
    std::unique_ptr<QTextLayout> m_layout;  // none: nothing shows
    QPointF m_origin;
};

void drawTextLine(QPainter& painter, const QRectF& rect, const QString& text, double size, Qt::Alignment alignment);

}  // namespace verrin::PagePrinter
