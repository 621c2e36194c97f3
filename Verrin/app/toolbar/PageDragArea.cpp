/*
 * Tells a click from a drag on one left press, with the stored press position as the shared state.
 * A press sets it; a move beyond the threshold clears it and runs a copy drag with the data and
 * picture from the callbacks; a release that still finds it runs the click callback. Opening the
 * field's menu clears it too, so that the release after a Control-click is not taken for a click.
 * The capsule under the pointer is drawn separately, from a title and a palette.
 */
#include "Verrin/app/toolbar/PageDragArea.h"

#include "Verrin/app/common/Icons.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace verrin {
namespace {

// The capsule's padding around its label, the icon's side and the gap after it.
constexpr int sidePadding = 10;
constexpr int endPadding = 6;
constexpr int iconSide = 16;
constexpr int iconGap = 6;
// Where the pointer holds the picture: this far from its left edge.
constexpr int pointerInset = 12;

}  // namespace

PageDragArea::PageDragArea(QLineEdit& field, QWidget* parent) : QWidget(parent), m_field(field) {}

void PageDragArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        showFieldMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->position();
}

void PageDragArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF moved = event->position() - *m_pressedAt;
    // A move of 3 across and 4 down is 5 long and starts the drag; one of exactly 3 does not.
    // Without dragData the press is kept, so its release still counts as a click.
    if (std::hypot(moved.x(), moved.y()) <= dragDistance || !dragData)
        return;
    m_pressedAt.reset();
    auto* drag = new QDrag(this);
    QMimeData* data = dragData().release();
    drag->setMimeData(data);
    if (dragImage) {
        const QPixmap picture = dragImage(devicePixelRatioF());
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(pointerInset, int(picture.deviceIndependentSize().height() / 2)));
    }
    // The drag has owned the data since setMimeData, so listeners just borrow the pointer. The
    // signal comes first because exec returns when the drag is over.
    Q_EMIT dragStarted(data);
    drag->exec(Qt::CopyAction);
}

void PageDragArea::mouseReleaseEvent(QMouseEvent*)
{
    if (std::exchange(m_pressedAt, std::nullopt) && onClick)
        onClick();
}

void PageDragArea::contextMenuEvent(QContextMenuEvent* event)
{
    showFieldMenu(event->globalPos());
}

void PageDragArea::showFieldMenu(const QPoint& global)
{
    m_pressedAt.reset();
    m_field.setFocus(Qt::MouseFocusReason);
    QMenu* menu = m_field.createStandardContextMenu();
    // popup returns while the menu is still open, so the menu has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

QPixmap pageDragImage(const QString& title, bool isFile, const QPalette& palette, double scale)
{
    const QFont font;
    const QFontMetrics metrics(font);
    const int textRoom = maxDragImageWidth - 2 * sidePadding - iconSide - iconGap;
    const QString shown = metrics.elidedText(title, Qt::ElideRight, textRoom);
    const int height = std::max(iconSide, metrics.height()) + 2 * endPadding;
    const int width = 2 * sidePadding + iconSide + iconGap + metrics.horizontalAdvance(shown);
    // The pixmap is sized in device pixels, the painting below in logical ones: 101 by 29 at scale
    // 1.5 needs 152 by 44, rounded up so that no edge is cut.
    QPixmap picture(QSize(int(std::ceil(width * scale)), int(std::ceil(height * scale))));
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(0, 0, width, height), height / 2.0, height / 2.0);
    painter.fillPath(capsule, palette.color(QPalette::Window));
    const QColor text = palette.color(QPalette::WindowText);
    tintedIcon(themedIcon(isFile ? Icon::document : Icon::globe), text)
        .paint(&painter, QRect(sidePadding, (height - iconSide) / 2, iconSide, iconSide));
    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(QRect(sidePadding + iconSide + iconGap, 0, width, height), Qt::AlignVCenter | Qt::AlignLeft, shown);
    return picture;
}

}  // namespace verrin
