/*
 * Draws the divider and turns a left-button drag on it into a sidebar width. A press records the
 * pointer, moves derive the width from that point and announce changes, and the release announces
 * the final width. The two optionals tell the stages apart: m_pressX is set while the button is
 * down, m_start once the drag has really begun.
 */
#include "Verrin/pageview/SidebarEdge.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

// A drag starts once the pointer went this far.
constexpr double minimumDragDistance = 1;

}  // namespace

// The width starts at the minimum until setSidebarWidth is called; minimum must not exceed
// maximum, as std::clamp requires.
SidebarEdge::SidebarEdge(double minimum, double maximum, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_width(minimum)
{
    setFixedWidth(handleWidth);
    setCursor(Qt::SplitHCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void SidebarEdge::setSidebarWidth(double width)
{
    m_width = std::clamp(width, m_minimum, m_maximum);
}

void SidebarEdge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(width() / 2, 0, 1, height()), palette().color(QPalette::Mid));
}

void SidebarEdge::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressX = event->globalPosition().x();
    m_start.reset();
    event->accept();
}

void SidebarEdge::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressX)
        return QWidget::mouseMoveEvent(event);
    // Global coordinates are used because the handle itself moves as the sidebar is resized, which
    // would shift local ones.
    const double translation = event->globalPosition().x() - *m_pressX;
    if (!m_start && std::abs(translation) < minimumDragDistance)
        return;
    if (!m_start)
        m_start = m_width;
    // With a start width of 300 and a maximum of 400, a pointer 150 to the right gives 400, and
    // back at 60 gives 360.
    const double width = std::clamp(*m_start + translation, m_minimum, m_maximum);
    if (width != m_width) {
        m_width = width;
        Q_EMIT sidebarWidthChanged(m_width);
    }
    event->accept();
}

void SidebarEdge::mouseReleaseEvent(QMouseEvent* event)
{
    // Worked out before the resets below clear the start. A plain click, or a drag that returns to
    // its starting width, reports no finished drag.
    const bool dragged = m_start && *m_start != m_width;
    m_pressX.reset();
    m_start.reset();
    if (dragged)
        Q_EMIT dragFinished(m_width);
    event->accept();
}

}  // namespace verrin
