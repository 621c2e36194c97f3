/*
 * Computes each frame from the time alone and keeps nothing between frames, so any moment can be
 * drawn in any order. The entry point fades and scales the whole picture about its centre, then
 * paints tile, frame, text bars, arrow and shine, each over the last. The arrow asks the motion
 * function where each element stands and skips those that are absent. Intro steps clamp their
 * progress, so an infinite time leaves them finished.
 */
#include "Verrin/pageview/LogoDrawing.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace verrin {

namespace {

constexpr double bandTop = 380.6;
constexpr double fallingThickness = 67.65;
// Eight units more than the falling thickness, which is also the spacing of the bands: a resting
// band reaches under the element below it and leaves no seam.
constexpr double restingThickness = 75.65;
constexpr double bandTooth = 38.6;
constexpr double headBottom = 643.4;
constexpr double frameLine = 38.7;

struct Palette {
    QColor tileTop, tileBottom, frame, head, middleBand, topBand;
    // Alpha at the middle of the glint.
    double shine;
};

const Palette& palette(bool dark)
{
    static const Palette light{QColor(255, 154, 60), QColor(255, 95, 31), QColor(255, 255, 255),
                               QColor(255, 255, 255), QColor(255, 218, 197), QColor(255, 182, 140), 0.3};
    static const Palette night{QColor(42, 26, 16), QColor(18, 10, 6), QColor(255, 138, 61),
                               QColor(255, 201, 138), QColor(255, 138, 31), QColor(255, 90, 0), 0.12};
    return dark ? night : light;
}

double easeInOutCubic(double x)
{
    return x < 0.5 ? 4 * x * x * x : 1 - std::pow(2 - 2 * x, 3) / 2;
}

// The bottom line of a band, counting the top band as 0.
double bandBottom(int index)
{
    return (index + 1) * fallingThickness + bandTop + bandTooth;
}

// Fill, arrow clip and shine share this outline; the shadow in LoadingLogo repeats its size and
// radius.
QPainterPath tilePath()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, LogoDrawing::designSize, LogoDrawing::designSize), 229, 229);
    return path;
}

QPainterPath headPath()
{
    QPainterPath path;
    path.moveTo(593.2, 515.9);
    for (const QPointF point : {QPointF(670.5, 515.9), QPointF(689.8, 554.5), QPointF(709.1, 515.9),
                                QPointF(728.5, 554.5), QPointF(747.8, 515.9), QPointF(825.1, 515.9),
                                QPointF(709.1, 643.4)})
        path.lineTo(point);
    path.closeSubpath();
    return path;
}

void drawFrame(QPainter& painter, const Palette& colors, double t)
{
    const double w = easeInOutCubic(std::clamp((t - 0.1) / 0.45, 0.0, 1.0));
    if (w <= 0)
        return;
    QPainterPath frame;
    frame.addRoundedRect(QRectF(129.3, 283.9, 765.3, 456.1), 38.7, 38.7);
    QPen pen(colors.frame, frameLine);
    if (w < 1) {
        // The outline drawn up to w of its length: one dash, then a gap longer than the rest.
        const double length = frame.length() / frameLine;
        // Qt counts dash lengths in pen widths, hence the division by frameLine.
        pen.setDashPattern({w * length, length + 1});
    }
    painter.strokePath(frame, pen);
}

void drawTextBars(QPainter& painter, const Palette& colors, double t)
{
    // Top edge and full width of each bar. They start at 0.3, 0.38 and 0.46 seconds and grow for a
    // quarter second, so the last is done at 0.71, before the arrow's loop starts.
    const std::pair<double, double> bars[] = {{396, 309.2}, {488.8, 309.2}, {581.6, 201}};
    for (int i = 0; i < 3; ++i) {
        const double start = 0.3 + 0.08 * i;
        const double growth = 1 - std::pow(1 - std::clamp((t - start) * 4, 0.0, 1.0), 3);
        if (growth > 0)
            painter.fillRect(QRectF(226, bars[i].first, bars[i].second * growth, 46.4), colors.frame);
    }
}

void drawArrow(QPainter& painter, const Palette& colors, double t)
{
    painter.save();
    // Elements enter from above the tile and leave below it; the clip hides them outside.
    painter.setClipPath(tilePath(), Qt::IntersectClip);
    // Top to bottom, so that each element covers the overlap of the one above it.
    const LogoDrawing::Element order[] = {LogoDrawing::topBand, LogoDrawing::middleBand, LogoDrawing::head};
    for (const LogoDrawing::Element element : order) {
        const std::optional<LogoDrawing::Motion> motion = LogoDrawing::stripeMotion(element, t);
        if (!motion)
            continue;
        const int band = 2 - element;  // the top band is band 0
        const double bottom = element == LogoDrawing::head ? headBottom : bandBottom(band);
        painter.save();
        // Scaling happens about the element's bottom line, which stays put while the top is
        // pressed down by up to about 15 percent.
        painter.translate(0, motion->offset + bottom);
        painter.scale(1, 1 - 0.15 * motion->squash);
        painter.translate(0, -bottom);
        const double thickness = motion->resting ? restingThickness : fallingThickness;
        if (element == LogoDrawing::head)
            painter.fillPath(headPath(), colors.head);
        else
            painter.fillPath(LogoDrawing::bandPath(bandTop + band * fallingThickness, thickness),
                             element == LogoDrawing::topBand ? colors.topBand : colors.middleBand);
        painter.restore();
    }
    painter.restore();
}

void drawShine(QPainter& painter, const Palette& colors, double t)
{
    const double s = (t - 1.7) / 0.45;
    if (!(s > 0 && s < 1))
        return;
    // Moves from -300 to 1324, so the glint, 200 units to either side, starts and ends clear of
    // the tile. The time is not wrapped, so it passes once.
    const double o = 1624 * easeInOutCubic(s) - 300;
    QLinearGradient glint(o - 200, o - 200, o + 200, o + 200);
    glint.setColorAt(0, QColor(255, 255, 255, 0));
    QColor peak(255, 255, 255);
    peak.setAlphaF(float(colors.shine));
    glint.setColorAt(0.5, peak);
    glint.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(tilePath(), glint);
}

}  // namespace

std::optional<LogoDrawing::Motion> LogoDrawing::stripeMotion(int element, double t)
{
    // Must come before the fmod below, which has no result for an infinite time.
    if (!std::isfinite(t))
        return Motion{};
    if (t < loopStart)
        return std::nullopt;
    const double b = std::fmod(t - loopStart, loopLength);
    // Drops follow one another: head at 0 to 0.3 seconds of the loop, middle band to 0.6, top band
    // to 0.9. From 2 seconds until the loop ends at 2.15 nothing is drawn.
    const double c = 0.3 * element;
    const double d = c + 0.3;
    if (b < c || b >= 2)
        return std::nullopt;
    if (b < d) {
        const double u = (b - c) / 0.3;
        // The element's bottom line plus 10, so it starts just above the tile. The middle band
        // falls 2 * 67.65 + 380.6 + 38.6 + 10 = 564.5 units; halfway through its time, three
        // quarters of that remain.
        const double fall = element == head ? 653.4 : (3 - element) * fallingThickness + bandTop + bandTooth + 10;
        return Motion{-fall * (1 - u * u), 0, false};
    }
    // Each landing from this element's own on makes it recoil briefly.
    double offset = 0;
    // The head recoils three times, the top band once. Each push is downwards and lasts 0.25
    // seconds, less than the 0.3 between landings, so pushes never add up.
    for (int k = element; k <= 2; ++k) {
        const double f = b - 0.3 * (k + 1);
        if (f >= 0 && f < 0.25)
            offset += 17.2 * (1 - 4 * f) * std::sin(4 * std::numbers::pi * f);
    }
    // All elements leave together, accelerating: 190 units down at 1.85 seconds, 760 at 2.
    if (b >= 1.7)
        offset += 760 * std::pow((b - 1.7) / 0.3, 2);
    const double v = 4 * (b - d);
    // The factor 1.72 brings the peak of the damped half wave to about 1.
    const double squash = b - d < 0.25 ? (1 - v) * std::sin(v * std::numbers::pi) * 1.72 : 0;
    return Motion{offset, squash, true};
}

// The notches on top and the teeth below have the same shape, so stacked bands and the head
// interlock. The teeth add 38.6 to the height h.
QPainterPath LogoDrawing::bandPath(double v, double h)
{
    QPainterPath path;
    path.moveTo(670.5, v);
    for (const QPointF point : {QPointF(689.8, v + 38.6), QPointF(709.1, v), QPointF(728.5, v + 38.6),
                                QPointF(747.8, v), QPointF(747.8, v + h), QPointF(728.5, v + h + 38.6),
                                QPointF(709.1, v + h), QPointF(689.8, v + h + 38.6), QPointF(670.5, v + h)})
        path.lineTo(point);
    path.closeSubpath();
    return path;
}

double LogoDrawing::opacity(double t)
{
    return std::clamp(4 * t, 0.0, 1.0);
}

double LogoDrawing::scale(double t)
{
    const double p = t >= 0 ? std::min(t / 0.45, 1.0) - 1 : -1;
    // Grows from 0.9 to 1 within 0.45 seconds, overshooting to about 1.01 on the way.
    return 0.9 + 0.1 * (1 + 2.70158 * p * p * p + 1.70158 * p * p);
}

void LogoDrawing::draw(QPainter& painter, bool dark, double t)
{
    const Palette& colors = palette(dark);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the caller's opacity, so a fade set outside is kept.
    painter.setOpacity(painter.opacity() * opacity(t));
    const double factor = scale(t);
    painter.translate(designSize / 2, designSize / 2);
    painter.scale(factor, factor);
    painter.translate(-designSize / 2, -designSize / 2);
    QLinearGradient tile(0, 0, 0, designSize);
    tile.setColorAt(0, colors.tileTop);
    tile.setColorAt(1, colors.tileBottom);
    painter.fillPath(tilePath(), tile);
    drawFrame(painter, colors, t);
    drawTextBars(painter, colors, t);
    drawArrow(painter, colors, t);
    drawShine(painter, colors, t);
    painter.restore();
}

}  // namespace verrin
