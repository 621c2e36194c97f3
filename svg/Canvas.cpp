/*
 * Keeps two stacks: states (transform, clip bounds, alpha) and surfaces (pixels with a painter
 * each, the target at the bottom). Drawing calls go through painter(), which loads the top state
 * into the top surface's painter just before use. Layers and coverage clips push a surface, and
 * popping one draws it onto the surface below. A surface remembers the state level that opened it,
 * so restore() can close what that level left open. The exact clip lives in the painters; the
 * state holds only its bounding box, used to size rasters and skip invisible work.
 */
#include "svg/Canvas.h"

#include "svg/Blending.h"

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

// Decides what popSurface() does besides compositing: a layer puts back the alpha it replaced, a
// coverage surface is first multiplied by its mask, and the root is never popped.
enum SurfaceKind { rootSurface, layerSurface, coverageSurface };

// Multiplies every pixel of `image` (whose top-left lies at `origin` in
// device pixels) by the coverage that `toDevice` maps onto it, 0 outside.
void multiplyByCoverage(QImage& image, QPoint origin, const QImage& coverage, const QTransform& toDevice)
{
    bool invertible = false;
    const QTransform toCoverage = toDevice.inverted(&invertible);
    const int width = coverage.width();
    const int height = coverage.height();
    if (!invertible || width <= 0 || height <= 0) {
        image.fill(0);
        return;
    }
    const auto sample = [&](int x, int y) -> double {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return coverage.constScanLine(y)[x];
    };
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QPointF at = toCoverage.map(QPointF(origin.x() + x + 0.5, origin.y() + y + 0.5));
            double value = 0;
            if (at.x() >= 0 && at.y() >= 0 && at.x() <= width && at.y() <= height) {
                // Coverage values sit at pixel centres, so half a pixel comes off before
                // interpolating: 2.25 becomes 1.75, which mixes pixel 1 at weight 0.25 with pixel
                // 2 at 0.75. At the borders sample() repeats the edge pixel.
                const double u = at.x() - 0.5;
                const double v = at.y() - 0.5;
                const int x0 = int(std::floor(u));
                const int y0 = int(std::floor(v));
                const double fx = u - x0;
                const double fy = v - y0;
                value = (sample(x0, y0) * (1 - fx) + sample(x0 + 1, y0) * fx) * (1 - fy)
                    + (sample(x0, y0 + 1) * (1 - fx) + sample(x0 + 1, y0 + 1) * fx) * fy;
            }
            const int c = int(std::lround(value));
            if (c >= 255)
                continue;
            const QRgb p = row[x];
            // Integer division rounds down alike in all four channels, so no colour comes to
            // exceed its alpha and the pixel stays validly premultiplied.
            row[x] = qRgba(qRed(p) * c / 255, qGreen(p) * c / 255, qBlue(p) * c / 255, qAlpha(p) * c / 255);
        }
    }
}

}  // namespace

QImage averagedDown(const QImage& image, QSize pixels)
{
    // Qt's smooth scaling averages areas in these two formats at every
    // factor; in others it samples bilinearly unless it shrinks more than
    // twice or the picture is large.
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return image.convertToFormat(format).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

struct Canvas::Surface {
    int kind = rootSurface;
    std::optional<RasterPool::Raster> raster;
    QImage* image = nullptr;
    QPoint origin;
    int depth = 0;  // the state that opened it
    double alpha = 1;
    double alphaBefore = 1;
    std::optional<Style::BlendMode> blend;
    QImage coverage;
    QTransform coverageToDevice;
    // Declared last: ends before the raster it paints goes.
    QPainter painter;

    void begin()
    {
        painter.begin(image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
    }
};

Canvas::Canvas(QImage& target, RasterPool& rasters) : Canvas(target, rasters, QRectF(QPointF(0, 0), QSizeF(target.size())))
{
}

Canvas::Canvas(QImage& target, RasterPool& rasters, const QRectF& deviceBounds)
    : m_target(&target), m_rasters(&rasters)
{
    auto root = std::make_unique<Surface>();
    root->image = &target;
    root->begin();
    m_surfaces.push_back(std::move(root));
    m_states.push_back({QTransform(), deviceBounds, 1, nullptr});
}

Canvas::~Canvas()
{
    // States go first, as each restore() also closes the surfaces of its level; surfaces opened at
    // level 0 have no restore and are left for the second loop.
    while (m_states.size() > 1)
        restore();
    while (m_surfaces.size() > 1)
        popSurface();
}

QSize Canvas::size() const
{
    return m_target->size();
}

QPainter& Canvas::painter()
{
    Surface& surface = top();
    // The origin is taken off last, in device pixels: on a layer starting at (40, 10), device
    // point (45, 12) lands on raster position (5, 2).
    surface.painter.setTransform(state().transform * QTransform::fromTranslate(-surface.origin.x(), -surface.origin.y()));
    surface.painter.setOpacity(std::clamp(state().alpha, 0.0, 1.0));
    return surface.painter;
}

void Canvas::save()
{
    State next = state();
    // The pointer survives further pushes because surfaces are held by unique_ptr, and restore()
    // closes only surfaces opened at the new level or deeper before using it.
    next.saved = &top().painter;
    next.saved->save();
    m_states.push_back(next);
}

void Canvas::restore()
{
    if (m_states.size() <= 1)
        return;
    const int depth = int(m_states.size()) - 1;
    // Surfaces must be composited before the painter's restore below, while the clip of this level
    // still limits the parent. A layer opened after one save has depth 1 and closes with that
    // save's restore.
    while (m_surfaces.size() > 1 && m_surfaces.back()->depth >= depth)
        popSurface();
    if (state().saved)
        state().saved->restore();
    m_states.pop_back();
}

double Canvas::deviceScale() const
{
    const QTransform& t = state().transform;
    return std::sqrt(std::max(t.m11() * t.m11() + t.m12() * t.m12(), t.m21() * t.m21() + t.m22() * t.m22()));
}

void Canvas::clip(const QPainterPath& path)
{
    if (state().deviceClip.isEmpty())
        return;
    painter().setClipPath(path, Qt::IntersectClip);
    state().deviceClip = state().deviceClip.intersected(state().transform.map(path).boundingRect());
}

void Canvas::clipToRect(const QRectF& rect)
{
    // Only the part of the rectangle within the clip's bounds can show; the
    // rest is cut off first, so that a rectangle far larger than the canvas
    // (a pattern tile 1e89 units high) never reaches the rasterizer whole.
    const QRectF bounds = clipBounds();
    QPainterPath path;
    path.addRect(bounds.isEmpty() ? rect : rect.intersected(bounds));
    clip(path);
}

void Canvas::clipAway()
{
    top().painter.setClipRect(QRect(), Qt::IntersectClip);
    state().deviceClip = QRectF();
}

bool Canvas::clipToCoverage(const QImage& coverage, const QRectF& rect)
{
    const QTransform toUser = QTransform::fromScale(rect.width() / coverage.width(), rect.height() / coverage.height())
        * QTransform::fromTranslate(rect.x(), rect.y());
    // Taken now, before the caller can change the transform, since the mask is applied only when
    // the surface closes.
    const QTransform toDevice = toUser * state().transform;
    clipToRect(rect);
    if (state().deviceClip.isEmpty())
        return true;
    if (!pushSurface(coverageSurface, 1, std::nullopt)) {
        clipAway();
        return false;
    }
    top().coverage = coverage;
    top().coverageToDevice = toDevice;
    return true;
}

QRectF Canvas::clipBounds() const
{
    if (state().deviceClip.isEmpty())
        return QRectF();
    bool invertible = false;
    // Under rotation the result is the box around the turned clip, larger than the clip itself; a
    // transform without an inverse yields an empty box, so fillClip() paints nothing.
    const QTransform inverse = state().transform.inverted(&invertible);
    return invertible ? inverse.mapRect(state().deviceClip) : QRectF();
}

qint64 Canvas::pixelArea(const QRectF& rect) const
{
    constexpr double maxArea = 1e12;
    const QRectF device = state().transform.mapRect(rect).intersected(state().deviceClip);
    // An area that is not finite reports the cap, since converting it to an integer would be
    // undefined. Otherwise fractions are dropped: 2.5 by 3 pixels gives 7.
    if (device.isEmpty() || !std::isfinite(device.width() * device.height()))
        return device.isEmpty() ? 0 : qint64(maxArea);
    return qint64(std::min(device.width() * device.height(), maxArea));
}

bool Canvas::pushSurface(int kind, double alpha, std::optional<Style::BlendMode> blend)
{
    // Rounded outwards to whole pixels, so partly covered edge pixels are kept, and limited to the
    // target. A clip wholly outside the target, possible when only measuring, still gets a 1 by 1
    // raster so that drawing calls have a painter.
    QRect area = state().deviceClip.toAlignedRect().intersected(QRect(QPoint(0, 0), m_target->size()));
    if (area.isEmpty())
        area = QRect(0, 0, 1, 1);
    std::optional<RasterPool::Raster> raster = m_rasters->make(area.size());
    if (!raster)
        return false;
    auto surface = std::make_unique<Surface>();
    surface->kind = kind;
    surface->raster = std::move(raster);
    surface->image = &surface->raster->image;
    surface->origin = area.topLeft();
    surface->depth = int(m_states.size()) - 1;
    surface->alpha = alpha;
    surface->alphaBefore = state().alpha;
    surface->blend = blend;
    surface->begin();
    m_surfaces.push_back(std::move(surface));
    return true;
}

void Canvas::popSurface()
{
    std::unique_ptr<Surface> surface = std::move(m_surfaces.back());
    m_surfaces.pop_back();
    surface->painter.end();
    QImage& image = *surface->image;
    Surface& parent = top();
    const QPoint at = surface->origin - parent.origin;
    if (surface->kind == coverageSurface)
        multiplyByCoverage(image, surface->origin, surface->coverage, surface->coverageToDevice);
    parent.painter.save();
    // `at` is already in the parent's pixels, so the user transform must not apply; the parent's
    // clip stays in force.
    parent.painter.setTransform(QTransform());
    if (surface->blend) {
        // `alpha` goes into the blend itself, so the result replaces the parent's pixels at full
        // opacity; applying it again would fade the layer twice.
        blendOnto(image, *parent.image, at, surface->alpha, *surface->blend);
        parent.painter.setOpacity(1);
        parent.painter.setCompositionMode(QPainter::CompositionMode_Source);
    } else {
        parent.painter.setOpacity(std::clamp(surface->alpha, 0.0, 1.0));
    }
    parent.painter.drawImage(at, image);
    parent.painter.restore();
    if (surface->kind == layerSurface)
        state().alpha = surface->alphaBefore;
}

bool Canvas::beginLayer(double alpha, std::optional<Style::BlendMode> blend)
{
    if (!pushSurface(layerSurface, alpha, blend))
        return false;
    // The group's alpha is applied once, when the layer is composited, so content inside starts
    // from 1; popSurface() brings the old value back.
    state().alpha = 1;
    return true;
}

void Canvas::endLayer()
{
    // Does nothing while a coverage surface lies on top. Coverage clips and saves made inside a
    // layer must be restored before this call; a state saved there points to the layer's painter,
    // which goes away here.
    if (m_surfaces.size() > 1 && top().kind == layerSurface)
        popSurface();
}

void Canvas::fill(const QPainterPath& path, const QColor& color)
{
    if (state().deviceClip.isEmpty())
        return;
    painter().fillPath(path, color);
}

QPainterPath Canvas::strokeOutline(const Path& path, const Pen& pen) const
{
    // A fifth of a device pixel keeps flattened curves smooth at any scale.
    constexpr double devicePixels = 0.2;
    const double scale = deviceScale();
    const double tolerance = scale > 0 && std::isfinite(scale) ? devicePixels / scale : devicePixels;
    return svg::strokeOutline(path, pen, tolerance, clipBounds());
}

void Canvas::stroke(const Path& path, const Pen& pen, const QColor& color)
{
    if (state().deviceClip.isEmpty())
        return;
    fill(strokeOutline(path, pen), color);
}

void Canvas::fillClip(const QBrush& brush)
{
    const QRectF area = clipBounds();
    if (area.isEmpty())
        return;
    painter().fillRect(area, brush);
}

void Canvas::drawImage(const QImage& image, const QRectF& target)
{
    if (state().deviceClip.isEmpty() || image.isNull())
        return;
    QPainter& painter = this->painter();
    painter.drawImage(target, shrunk(image, target, painter.transform()));
}

QImage Canvas::shrunk(const QImage& image, const QRectF& target, const QTransform& toDevice)
{
    // The device pixels each axis of the image spans.
    const double wide = std::hypot(toDevice.m11(), toDevice.m12()) * target.width();
    const double high = std::hypot(toDevice.m21(), toDevice.m22()) * target.height();
    if (!std::isfinite(wide) || !std::isfinite(high))
        return image;
    // Rounded up so the copy is not coarser than the device: 249.3 pixels make 250. The upper
    // limit keeps a copy from outgrowing its source.
    const QSize pixels(std::clamp(int(std::ceil(wide)), 1, image.width()),
                       std::clamp(int(std::ceil(high)), 1, image.height()));
    // Drawn at its own size or larger, smooth sampling loses nothing.
    if (pixels.width() >= image.width() - 1 && pixels.height() >= image.height() - 1)
        return image;
    const std::tuple key(image.cacheKey(), pixels.width(), pixels.height());
    if (const auto found = m_shrunk.find(key); found != m_shrunk.end())
        return found->second;
    const QImage copy = averagedDown(image, pixels);
    m_shrunkBytes += copy.sizeInBytes();
    m_shrunk.emplace(key, copy);
    m_shrunkOrder.push_back(key);
    // Eviction follows insertion, not last use. Two copies of 20 MiB exceed the 32 MiB limit and
    // the first goes; a single larger copy stays, being the one just made.
    while (m_shrunkBytes > maxShrunkBytes && m_shrunkOrder.size() > 1) {
        const auto oldest = m_shrunk.find(m_shrunkOrder.front());
        m_shrunkBytes -= oldest->second.sizeInBytes();
        m_shrunk.erase(oldest);
        m_shrunkOrder.pop_front();
    }
    return copy;
}

void Canvas::drawTiled(const QImage& tile, const QRectF& tileRect)
{
    if (tile.isNull() || !(tileRect.width() > 0) || !(tileRect.height() > 0))
        return;
    QBrush brush(tile);
    QTransform place;
    // The scale, added second, acts on points first: a 50 pixel tile over 100 units at x = 10 maps
    // pixel 50 to 50 * 2 + 10 = 110.
    place.translate(tileRect.x(), tileRect.y());
    place.scale(tileRect.width() / tile.width(), tileRect.height() / tile.height());
    brush.setTransform(place);
    fillClip(brush);
}

}  // namespace verrin::svg
