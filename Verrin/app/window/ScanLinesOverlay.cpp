/*
 * Paints scan lines on a child widget as large as the one it covers, following that widget's
 * resizes through an event filter.
 */
#include "Verrin/app/window/ScanLinesOverlay.h"

#include "Verrin/rendering/ScanLines.h"

#include <QEvent>
#include <QPainter>

namespace verrin {

ScanLinesOverlay::ScanLinesOverlay(QWidget& covered) : QWidget(&covered)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With no background filled in, the covered widget stays visible between the lines.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(covered.rect());
    covered.installEventFilter(this);
    raise();
}

bool ScanLinesOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // Siblings created later would otherwise lie above the lines.
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void ScanLinesOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ScanLines::draw(painter, size());
}

}  // namespace verrin
