/*
 * Turns upward wheel scrolling at the top of a page into a pull that reloads it, and pages the
 * area from the keyboard. The event filter passes wheel events to handleWheel(), which sums them
 * in m_overscroll, and track() turns that sum into the wheel's look and the armed state. Letting
 * go while armed calls onRefresh(), and m_refreshing then blocks further pulls until another
 * document number or the timeout ends it. The paging functions work on the area they are given and
 * find a running animation by its object name.
 */
#include "Verrin/pageview/PageScrollView.h"

#include "base/motion/DesktopMotion.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace verrin {

// The spinning wheel above the text.
class PageScrollView::Wheel : public QWidget {
public:
    static constexpr int size = 32;
    explicit Wheel(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(size, size);
        m_spin.setInterval(16);
        connect(&m_spin, &QTimer::timeout, this, [this] {
            // Twelve degrees a tick make a full turn in 30 ticks, about half a second.
            m_angle = (m_angle + 12) % 360;
            update();
        });
        hide();
    }
    double opacity = 0;
    void setSpinning(bool spinning) { spinning ? m_spin.start() : m_spin.stop(); }
    bool isSpinning() const { return m_spin.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        painter.setPen(QPen(palette().color(QPalette::Text), 3, Qt::SolidLine, Qt::RoundCap));
        // QPainter counts angles in sixteenths of a degree; the arc spans three quarters of a
        // circle.
        painter.drawArc(QRectF(4, 4, size - 8, size - 8), m_angle * 16, 270 * 16);
    }

private:
    QTimer m_spin;
    int m_angle = 0;
};

PageScrollView::PageScrollView(QAbstractScrollArea& area)
    : QObject(&area), m_area(area), m_viewport(area.viewport()), m_wheel(new Wheel(&area)),
      m_fade(new QVariantAnimation(this))
{
    m_viewport->installEventFilter(this);
    m_fade->setDuration(int(fadeDuration.count()));
    // Only the end is fixed; endRefreshing() sets the start to the opacity the wheel has then.
    m_fade->setEndValue(0.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& opacity) {
        m_wheel->opacity = opacity.toDouble();
        m_wheel->update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        m_wheel->hide();
        // A pull that began again meanwhile keeps its wheel turning.
        if (!m_refreshing && !m_armed)
            m_wheel->setSpinning(false);
    });
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleEnd);
    // Wheels without scroll phases send no end event, so a quiet spell counts as letting go.
    connect(&m_idle, &QTimer::timeout, this, [this] { track(Phase::ended); });
}

double PageScrollView::wheelOpacity() const
{
    return m_wheel->isVisible() ? m_wheel->opacity : 0;
}

bool PageScrollView::isWheelSpinning() const
{
    return m_wheel->isSpinning();
}

void PageScrollView::setDocumentID(int documentID)
{
    if (documentID == m_documentID)
        return;
    m_documentID = documentID;
    if (m_refreshing) {
        // Cleared first, because the wheel keeps spinning as long as a refresh is marked as
        // running.
        m_refreshing = false;
        endRefreshing();
    }
}

bool PageScrollView::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the event from the viewport, so the view does not scroll while a pull
    // takes it.
    if (watched == m_viewport && event->type() == QEvent::Wheel)
        return handleWheel(static_cast<QWheelEvent&>(*event));
    return QObject::eventFilter(watched, event);
}

bool PageScrollView::handleWheel(QWheelEvent& event)
{
    if (!onRefresh || m_refreshing)
        return false;
    // A sideways wheel (or Shift and the wheel) scrolls tables, never pulls.
    if ((event.modifiers() & Qt::ShiftModifier) || std::abs(event.angleDelta().x()) > std::abs(event.angleDelta().y()))
        return false;
    const QScrollBar& bar = *m_area.verticalScrollBar();
    // Exact pixels are preferred; otherwise a common notch of 120 gives 30. Positive values scroll
    // up.
    const double delta = !event.pixelDelta().isNull() ? event.pixelDelta().y() : event.angleDelta().y() / 4.0;
    const bool atTop = bar.value() <= bar.minimum();
    // Only a page at its top is pulled; anywhere else the view scrolls.
    if (!atTop || (m_overscroll <= 0 && delta <= 0)) {
        if (m_overscroll > 0)
            track(Phase::cancelled);
        m_overscroll = 0;
        return false;
    }
    switch (event.phase()) {
    // Momentum is swallowed without adding to the pull, so a flick cannot arm it after the fingers
    // have left.
    case Qt::ScrollMomentum:
        track(Phase::momentum);
        return true;
    case Qt::ScrollEnd:
        track(Phase::ended);
        return true;
    case Qt::NoScrollPhase:
        m_idle.start();
        break;
    default:
        break;
    }
    m_overscroll = std::max(m_overscroll + delta, 0.0);
    track(Phase::changed);
    return true;
}

void PageScrollView::track(Phase phase)
{
    if (!onRefresh || m_refreshing)
        return;
    switch (phase) {
    case Phase::changed: {
        // Pulling back below the distance disarms again. The spin is switched only on a change.
        const bool armed = m_overscroll >= armDistance;
        if (armed != m_armed)
            m_wheel->setSpinning(armed);
        m_armed = armed;
        // A fade still running from an earlier pull would lower the opacity and hide the wheel.
        m_fade->stop();
        m_wheel->opacity = std::min(m_overscroll / opaqueDistance, 1.0);
        m_wheel->show();
        m_wheel->raise();
        placeWheel(m_overscroll);
        const double progress = std::min(m_overscroll / armDistance, 1.0);
        const double previous = m_pull;
        m_pull = progress;
        // Changes of a hundredth or less are not reported, except the return to 0.
        if (onPull && (std::abs(progress - previous) > 0.01 || (progress == 0 && previous != 0)))
            onPull(progress);
        break;
    }
    case Phase::ended:
    case Phase::cancelled: {
        m_idle.stop();
        const double previous = m_pull;
        m_pull = 0;
        m_overscroll = 0;
        if (onPull && previous != 0)
            onPull(0);
        if (m_armed && phase == Phase::ended) {
            // Set before the callback, so that a setDocumentID() made from within onRefresh() can
            // already end the refresh.
            m_refreshing = true;
            // Rests the wheel at a distance of 48: its centre is at 24 and its top at 8.
            placeWheel(Wheel::size + 16);
            onRefresh();
            QPointer<PageScrollView> self(this);
            // Ends the wait when no new document number has come by then.
            QTimer::singleShot(refreshTimeout, this, [self] {
                if (self && self->m_refreshing) {
                    self->m_refreshing = false;
                    self->endRefreshing();
                }
            });
        } else {
            endRefreshing();
        }
        m_armed = false;
        break;
    }
    case Phase::momentum:
        break;
    }
}

void PageScrollView::placeWheel(double distance)
{
    // The wheel moves at half the pull's speed and never above the area's top edge: distance 20
    // gives centre 16 and top 0, distance 100 gives centre 50 and top 34.
    const double centre = std::max(distance, double(Wheel::size)) * 0.5;
    m_wheel->move(int(std::round((m_area.width() - Wheel::size) * 0.5)), int(std::round(centre - Wheel::size * 0.5)));
    m_wheel->update();
}

void PageScrollView::endRefreshing()
{
    m_fade->stop();
    // With nothing to be seen there is nothing to fade, so the wheel is hidden at once.
    if (!m_wheel->isVisible() || m_wheel->opacity <= 0) {
        m_wheel->opacity = 0;
        m_wheel->hide();
        if (!m_armed && !m_refreshing)
            m_wheel->setSpinning(false);
        return;
    }
    m_fade->setStartValue(m_wheel->opacity);
    m_fade->start();
}

double PageScrollView::pageStep(double visibleHeight)
{
    // Keeps some text in sight across a step: 40 pixels in views above 320 high, an eighth of the
    // height below that. A height of 800 steps 760, one of 200 steps 175.
    return std::max(0.875 * visibleHeight, visibleHeight - 40);
}

bool PageScrollView::handleSpaceKey(const QKeyEvent& event, QAbstractScrollArea& area)
{
    // The keypad flag is ignored, so the keypad's paging keys work too; with Ctrl, Alt or Meta the
    // key is left to others.
    const auto others = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (others != Qt::NoModifier)
        return false;
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    switch (event.key()) {
    case Qt::Key_Space:
        scrollByPage(area, shift ? -1 : 1);
        return true;
    // Page Up and Page Down page the same way wherever a caret would be;
    // with Shift they are left to the view.
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (shift)
            return false;
        scrollByPage(area, event.key() == Qt::Key_PageUp ? -1 : 1);
        return true;
    default:
        return false;
    }
}

void PageScrollView::scrollByPage(QAbstractScrollArea& area, int direction)
{
    QScrollBar& bar = *area.verticalScrollBar();
    // Quick presses add up: a press during the animation starts from its target.
    auto* running = area.findChild<QPropertyAnimation*>(QStringLiteral("spacePaging"));
    const double start = running ? running->endValue().toDouble() : bar.value();
    const double step = pageStep(area.viewport()->height());
    // In a view 800 high, two quick presses from 0 aim at 760 and then 1520, held within the bar's
    // range.
    const double target = std::clamp(start + direction * step, double(bar.minimum()), double(bar.maximum()));
    // Two animations would both drive the bar, and the lookup by name relies on there being one.
    if (running)
        delete running;
    auto* animation = new QPropertyAnimation(&bar, "value", &area);
    animation->setObjectName(QStringLiteral("spacePaging"));
    animation->setDuration(DesktopMotion::shared().reduced() ? 0 : int(pagingDuration.count()));
    // No start value is set, so the motion begins at the bar's value at that moment, even in the
    // middle of an earlier step.
    animation->setEndValue(int(std::round(target)));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool PageScrollView::isPaging(const QAbstractScrollArea& area)
{
    // Works because a stopped animation deletes itself.
    return area.findChild<QPropertyAnimation*>(QStringLiteral("spacePaging")) != nullptr;
}

void PageScrollView::scrollToEnd(QAbstractScrollArea& area, int direction)
{
    // A paging animation left running would move the bar away from the end again.
    delete area.findChild<QPropertyAnimation*>(QStringLiteral("spacePaging"));
    QScrollBar& bar = *area.verticalScrollBar();
    bar.setValue(direction < 0 ? bar.minimum() : bar.maximum());
}

}  // namespace verrin
