#pragma once

// One line of text on a printed page (the margin texts, a missing picture's
// label): the desktop's font at a size in points, shortened in the middle
// with an ellipsis when it is wider than its rectangle, in the light
// appearance's secondary text colour.

#include <QPainter>
#include <QRectF>
#include <QString>

namespace verrin::PagePrinter {

void drawTextLine(QPainter& painter, const QRectF& rect, const QString& text, double size, Qt::Alignment alignment);

}  // namespace verrin::PagePrinter
