/*
 * Blinks and repaints a caret with an event filter on the edit and a basic timer. Gained focus, a
 * moved caret and changed text lead to restart, and each tick flips the blink state. Both end in
 * repaint, which only invalidates the viewport; the drawing waits for the call to paint.
 */
#include "QuilletEditor/surface/TintedCaret.h"

#include <QColor>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>
#include <QTimerEvent>
#include <QWidget>

namespace verrin {

TintedCaret::TintedCaret(QWidget* edit, QWidget* viewport, std::function<QRect()> caretRect, int width)
    : QObject(edit), m_edit(edit), m_viewport(viewport), m_caretRect(std::move(caretRect)), m_width(width)
{
    edit->installEventFilter(this);
}

bool TintedCaret::isShown() const
{
    return m_blinkOn && m_edit->hasFocus() && m_edit->isEnabled();
}

QRect TintedCaret::rect() const
{
    const QRect caret = m_caretRect();
    // The edit's own cursor width is 0 by now, so the width read before that change is used.
    return {caret.left(), caret.top(), m_width, caret.height()};
}

void TintedCaret::paint(QPainter& painter, const QColor& color) const
{
    if (isShown())
        painter.fillRect(rect(), color);
}

void TintedCaret::restart()
{
    m_blinkOn = true;
    // A flash time under two milliseconds means a caret that does not blink.
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers one on and one off phase, so 1000 ms gives a flip every 500 ms.
    if (flashTime >= 2)
        m_blink.start(flashTime / 2, this);
    else
        m_blink.stop();
    repaint();
}

void TintedCaret::repaint()
{
    // The old place is invalidated too, or a moved caret would leave its last image behind.
    m_viewport->update(m_painted);
    m_painted = rect();
    m_viewport->update(m_painted);
}

bool TintedCaret::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn) {
            restart();
        } else if (event->type() == QEvent::FocusOut) {
            // Also as the edit is destroyed, when only the place last
            // painted may be asked for.
            m_blink.stop();
            m_viewport->update(m_painted);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TintedCaret::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_blink.timerId())
        return QObject::timerEvent(event);
    m_blinkOn = !m_blinkOn;
    repaint();
}

}  // namespace verrin
