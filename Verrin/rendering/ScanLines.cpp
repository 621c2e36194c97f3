/*
 * Darkens the top pixel row of each three-pixel band, so a page 7 high gets lines at 0, 3 and 6.
 */
#include "Verrin/rendering/ScanLines.h"

namespace verrin {

void ScanLines::draw(QPainter& painter, const QSizeF& size)
{
    if (!(size.height() > 0))
        return;
    painter.save();
    QColor black(Qt::black);
    black.setAlphaF(float(opacity));
    for (double y = 0; y < size.height(); y += period)
        painter.fillRect(QRectF(0, y, size.width(), lineHeight), black);
    painter.restore();
}

}  // namespace verrin
