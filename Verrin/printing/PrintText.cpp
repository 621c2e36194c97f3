#include "Verrin/printing/PrintText.h"

#include "Verrin/rendering/LightAppearance.h"
#include "Verrin/rendering/Theme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>

namespace verrin::PagePrinter {

void drawTextLine(QPainter& painter, const QRectF& rect, const QString& text, double size, Qt::Alignment alignment)
{
    // Laid out as the page's own text is, so that sizes are the same points
    // whatever the device's resolution.
    QFont font = QGuiApplication::font();
    font.setPointSizeF(size * fontPointsPerPagePixel);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, rect.width());
    QTextLayout layout(shown, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return;
    }
    line.setLineWidth(rect.width());
    layout.endLayout();
    const double x = alignment & Qt::AlignRight ? rect.right() - line.naturalTextWidth() : rect.left();
    painter.save();
    painter.setPen(lightPalette().color(QPalette::PlaceholderText));
    layout.draw(&painter, QPointF(x, rect.top() + (rect.height() - line.height()) / 2));
    painter.restore();
}

}  // namespace verrin::PagePrinter
