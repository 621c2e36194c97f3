#pragma once

// What the SVG renderer draws with: paths filled and stroked, clips, group
// transparency with blend modes, clipping to a coverage image, brushes and
// images, over QPainter on QImage. Where QPainter has no such operation the
// canvas does it on its own rasters: transparency layers are rasters of the
// clip's bounds composited when they end, the blend modes are computed per
// pixel, and a coverage clip draws into a raster that is multiplied by the
// coverage when the clip ends.
//
// Coordinates: every call takes user space, which the current transform
// maps to the pixels of the target. The state (transform, clip, alpha) is
// saved and restored in nested pairs; a clip lasts until the restore that
// matches the save before it.

#include "svg/Path.h"
#include "svg/RasterPool.h"
#include "svg/Stroke.h"
#include "svg/Style.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace verrin::svg {

// `image` shrunk to `pixels` (no larger than its own), each pixel the mean
// of the area of `image` it covers: sampling a few pixels for each, as
// smooth painting does, aliases detail finer than the pixels shown.
QImage averagedDown(const QImage& image, QSize pixels);

class Canvas {
public:
    // Draws into `target` (ARGB32 premultiplied), which outlives the
    // canvas; the canvas's own rasters come from `rasters`.
    Canvas(QImage& target, RasterPool& rasters);
    // A canvas whose clip starts as `deviceBounds` rather than the target's
    // pixels: drawing that only measures uses a tiny target and a wide clip.
    Canvas(QImage& target, RasterPool& rasters, const QRectF& deviceBounds);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    QSize size() const;
    RasterPool& rasters() const { return *m_rasters; }

    void save();
    void restore();

    const QTransform& transform() const { return state().transform; }
    void setTransform(const QTransform& transform) { state().transform = transform; }
    // `transform` applies to points before the current transform.
    void concat(const QTransform& transform) { state().transform = transform * state().transform; }
    // Device pixels per user unit along the longer axis of the current transform.
    double deviceScale() const;

    double alpha() const { return state().alpha; }
    void setAlpha(double alpha) { state().alpha = alpha; }

    // Narrows the clip to `path`, filled with its own fill rule.
    void clip(const QPainterPath& path);
    void clipToRect(const QRectF& rect);
    // Nothing is drawn until the matching restore.
    void clipAway();
    // Narrows the clip by `coverage` (8 bits per pixel, 255 keeps all)
    // stretched over `rect`, nothing outside it; false when the raster it
    // needs is refused, and then nothing is drawn until the matching restore.
    bool clipToCoverage(const QImage& coverage, const QRectF& rect);
    // The bounds of the clip in device pixels and in user space; empty when
    // nothing is left to draw.
    QRectF deviceClipBounds() const { return state().deviceClip; }
    QRectF clipBounds() const;
    // Device pixels of `rect` (user space) within the clip's bounds; at most 10^12.
    qint64 pixelArea(const QRectF& rect) const;

    // Content drawn until endLayer() is composited as one picture, with
    // `alpha` and `blend`; false (and nothing opened) when its raster is refused.
    bool beginLayer(double alpha, std::optional<Style::BlendMode> blend);
    void endLayer();

    void fill(const QPainterPath& path, const QColor& color);
    void stroke(const Path& path, const Pen& pen, const QColor& color);
    // The outline of `path` stroked with `pen` in user space, flattened
    // finely enough for the current transform.
    QPainterPath strokeOutline(const Path& path, const Pen& pen) const;
    // Fills the whole clip with `brush`, whose coordinates are user space.
    void fillClip(const QBrush& brush);
    // Draws `image` into `target`; shrunk on the way, it is averaged down to
    // the device pixels it covers first, each size once per canvas.
    void drawImage(const QImage& image, const QRectF& target);
    // Fills the clip with `tile` repeated, one copy covering `tileRect`.
    void drawTiled(const QImage& tile, const QRectF& tileRect);

private:
    struct State {
        QTransform transform;
        QRectF deviceClip;
        double alpha = 1;
        QPainter* saved = nullptr;  // the painter whose state this level saved
    };
    struct Surface;

    State& state() { return m_states.back(); }
    const State& state() const { return m_states.back(); }
    Surface& top() const { return *m_surfaces.back(); }
    QPainter& painter();
    QImage shrunk(const QImage& image, const QRectF& target, const QTransform& toDevice);
    bool pushSurface(int kind, double alpha, std::optional<Style::BlendMode> blend);
    void popSurface();

    QImage* m_target;
    RasterPool* m_rasters;
    std::vector<State> m_states;
    std::vector<std::unique_ptr<Surface>> m_surfaces;
    // Bytes of the averaged copies of shrunk images kept for drawing them
    // again; the oldest go first, the newest always stays.
    static constexpr qint64 maxShrunkBytes = 32LL * 1024 * 1024;
    using ShrunkKey = std::tuple<qint64, int, int>;  // the image's cache key, the copy's width and height
    std::map<ShrunkKey, QImage> m_shrunk;
    std::deque<ShrunkKey> m_shrunkOrder;  // oldest first
    qint64 m_shrunkBytes = 0;
};

}  // namespace verrin::svg
