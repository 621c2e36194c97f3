/*
 * Waits out a delay as an invisible widget, then repaints on a frame timer and hands the elapsed
 * time to LogoDrawing. The elapsed timer m_shownSince holds the state: until appear() starts it,
 * painting returns at once and the drawing time is zero. A change in the desktop's motion setting
 * only sets a flag, which the next paint reads.
 */
#include "Verrin/pageview/LoadingLogo.h"

#include "Verrin/pageview/LogoDrawing.h"
#include "Verrin/rendering/SystemAppearance.h"
#include "base/motion/DesktopMotion.h"

#include <QPainter>
#include <QPainterPath>

#include <limits>

namespace verrin {

LoadingLogo::LoadingLogo(std::chrono::milliseconds delay, QWidget* parent)
    : QWidget(parent), m_reduceMotion(DesktopMotion::shared().reduced())
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &LoadingLogo::appear);
    m_delay.start(delay);
    m_frames.setInterval(frameInterval);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // The desktop's answer may come while the logo waits or shows.
    connect(&DesktopMotion::shared(), &DesktopMotion::changed, this,
            [this] { setReduceMotion(DesktopMotion::shared().reduced()); });
}

void LoadingLogo::appear()
{
    m_shownSince.start();
    // A screen reader hears of the logo only once it shows.
    setAccessibleName(tr("Loading"));
    m_frames.start();
    update();
}

double LoadingLogo::drawingTime() const
{
    return m_shownSince.isValid() ? double(m_shownSince.nsecsElapsed()) / 1e9 : 0;
}

void LoadingLogo::paintEvent(QPaintEvent*)
{
    if (!m_shownSince.isValid())
        return;
    const double time = drawingTime();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The still picture fades in once; the animation fades itself in.
    if (m_reduceMotion) {
        painter.setOpacity(std::min(time / stillFadeSeconds, 1.0));
        // Nothing moves once the fade is over, so the frame timer need not run on.
        if (time >= stillFadeSeconds)
            m_frames.stop();
    }
    // 160 / 1024 * 0.8 is 0.125: the 1024-unit tile becomes 128 pixels wide, with a margin of 16
    // pixels on each side.
    const double scale = double(side) / LogoDrawing::designSize * 0.8;
    painter.translate(side * 0.1, side * 0.1);
    painter.scale(scale, scale);
    // A soft shadow under the tile.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 6, LogoDrawing::designSize, LogoDrawing::designSize), 229, 229);
    painter.fillPath(tile, QColor(0, 0, 0, 51 * std::min(time * 4, 1.0)));
    const bool dark = SystemAppearance::shared().colorScheme() == ColorScheme::dark;
    // At infinity the drawing's own opacity is 1, so the fade set above stays in effect.
    LogoDrawing::draw(painter, dark, m_reduceMotion ? std::numeric_limits<double>::infinity() : time);
}

}  // namespace verrin
