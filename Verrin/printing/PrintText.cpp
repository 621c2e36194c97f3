#include "Verrin/printing/PrintText.h"

#include "Verrin/rendering/LightAppearance.h"
#include "Verrin/rendering/Theme.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace verrin::PagePrinter {

PrintText::PrintText(const QRectF& rect, const QString& text, double size, Qt::Alignment alignment)
{
    // Laid out as the page's own text is, so that sizes are the same points
    // whatever the device's resolution.
    QFont font = QGuiApplication::font();
    font.setPointSizeF(size * fontPointsPerPagePixel);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, rect.width());
    auto layout = std::make_unique<QTextLayout>(shown, font);
    // Its shaped text is kept for the pages after the first.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (!line.isValid()) {
        layout->endLayout();
        return;
    }
    line.setLineWidth(rect.width());
    layout->endLayout();
    const double x = alignment & Qt::AlignRight ? rect.right() - line.naturalTextWidth() : rect.left();
    m_origin = QPointF(x, rect.top() + (rect.height() - line.height()) / 2);
    m_layout = std::move(layout);
}

void PrintText::draw(QPainter& painter) const
{
    if (!m_layout)
        return;
    painter.save();
    painter.setPen(lightPalette().color(QPalette::PlaceholderText));
    m_layout->draw(&painter, m_origin);
    painter.restore();
}

void drawTextLine(QPainter& painter, const QRectF& rect, const QString& text, double size, Qt::Alignment alignment)
{
    PrintText(rect, text, size, alignment).draw(painter);
}

}  // namespace verrin::PagePrinter
