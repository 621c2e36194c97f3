#pragma once

// The drawing of an SVG picture: a Renderer walks the element tree with the
// state of one drawing (the canvas, the viewport, the references being
// followed, the context paints) and draws each element through one fixed
// order of effects: style, visibility, conditions, transform, clip, mask,
// transparency layer, content. Offscreen drawings (masks, drawn clip paths,
// pattern tiles) and nested pictures use copies with some fields changed;
// every copy of one drawing shares its Drawing (budget, rasters, pictures).
// Private to the engine: callers draw through SVGImage.

#include "svg/AspectRatio.h"
#include "svg/Budget.h"
#include "svg/Canvas.h"
#include "svg/Cut.h"
#include "svg/Element.h"
#include "svg/FilterCanvas.h"
#include "svg/Gradient.h"
#include "svg/Path.h"
#include "svg/PathData.h"
#include "svg/Pattern.h"
#include "svg/RasterPool.h"
#include "svg/SVGImage.h"
#include "svg/Style.h"

#include "base/shaping/ShapedLine.h"
#include "base/shaping/Typeface.h"

#include <QHash>
#include <QPainterPath>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace verrin::svg {

// The pictures of a drawing's image elements, each read once per drawing
// however often its element is drawn (in pattern tiles, through use).
struct PictureCache {
    struct Entry {
        std::shared_ptr<const SVGImage> svg;
        std::optional<RasterPool::Raster> raster;
        QSize pixels;
    };
    // By the element's node and the size an SVG picture without one of its
    // own was read for.
    std::map<std::tuple<const void*, int, double, double>, std::shared_ptr<Entry>> entries;
};

// What every renderer of one drawing shares.
struct Drawing {
    explicit Drawing(qint64 limit = SVGImage::drawingBudget, std::stop_token stop = {})
        : budget(limit, std::move(stop)), rasters(budget)
    {
    }
    Budget budget;
    RasterPool rasters;
    PictureCache pictures;  // after the rasters, which its entries hold
};

class Renderer {
public:
    // Ids followed at once through references (use, clip paths, masks,
    // markers, patterns): deeper chains stop.
    static constexpr int maxReferenceDepth = 32;
    // Stack left when an element is drawn: the walk stops short of the end
    // of the thread's stack, whatever the picture nests.
    static constexpr std::size_t stackMargin = 128 * 1024;
    // Device pixels of the transparency layers open at once.
    static constexpr qint64 maxOpenLayerPixels = 33'554'432;

    Renderer(const SVGImage& image, Canvas& canvas, double rasterScale, Drawing& drawing);

    void drawDocument();
    void drawElement(const Element& element, const Style& inherited, const std::vector<Element>& ancestors, bool asRoot);
    void drawContent(const Element& element, const Style& style, const std::vector<Element>& ancestors, bool asRoot);
    bool canEnter(const QString& id) const;

    // The object bounding box of an element in its user space; none for one
    // without geometry.
    std::optional<QRectF> boundingBox(const Element& element, int depth = 0);
    // The outline of a shape element, none when it makes no shape.
    std::optional<Path> shapePath(const Element& element, double fontSize) const;

    struct ContextPaints {
        Paint fill;
        Paint stroke;
    };
    struct ResolvedPaint {
        enum class Kind { color, gradient, pattern };
        Kind kind = Kind::color;
        RGBA color;
        std::shared_ptr<const Gradient> gradient;
        std::shared_ptr<const Pattern> pattern;
        std::optional<RGBA> fallback;
        // The paint to use on a box: a bounding-box paint server cannot lay
        // itself out on a box without width or height.
        std::optional<ResolvedPaint> fitted(const QRectF& box) const;
    };
    std::optional<ResolvedPaint> resolvePaint(const Paint& paint, const Style& style, int depth = 0) const;
    void fillAndStroke(const Path& path, const Style& style, bool fill, bool stroke, std::optional<double> pathLength);
    // Budget units of drawing an element's shape.
    static qint64 shapeCost(const Element& element);
    // A style drawn into a clip path: an opaque fill by the clip rule, and
    // nothing of strokes, opacity, filters, masks, blending, markers or decorations.
    static void drawAsClip(Style& style);
    // The element's pathLength: a number at least 0.
    static std::optional<double> pathLength(const Element& element);

    const SVGImage* image;
    Canvas* canvas;
    double rasterScale;
    Drawing* drawing;
    QHash<QString, QPainterPath> clipOutlines;
    QSet<QString> inUse;
    std::optional<ContextPaints> contextPaints;
    bool clipping = false;
    qint64 openLayerPixels = 0;
    QTransform hostCTM;
    QSizeF viewport{300, 150};
    int depth = 0;
    int filterDepth = 0;  // filter runs enclosing this drawing
    PatternCache* patternCache = nullptr;
    // Drawing one layer of an animated picture: what the layer holds, the
    // pieces met so far outside any piece, and whether a piece is being drawn.
    const Cut* cut = nullptr;
    int piecesPassed = 0;
    bool insidePiece = false;

    Budget& budget() const { return drawing->budget; }

    // The text drawing's working records (RendererText.cpp).
    struct Run;
    struct Positions;
    struct Collection;

private:
    // Structure.
    // Whether the layer cut lets `element` be drawn; at a piece's root it
    // notes the piece and answers its number.
    bool passesCut(const Element& element, std::optional<int>& piece);
    void drawPiece(const Element& element, const Style& inherited, const std::vector<Element>& ancestors, bool asRoot);
    void probePiece(const Element& element, const Style& inherited, const std::vector<Element>& ancestors, bool asRoot);
    void applyTransform(const Element& element, const Style& style, bool asRoot);
    void drawChildren(const Element& element, const Style& style, const std::vector<Element>& ancestors);
    void drawNestedViewport(const Element& element, const Style& style, const std::vector<Element>& ancestors);
    // Clips to `box` unless overflow shows, maps the view box (else the
    // box's origin) onto it and makes it the viewport; answers the one before.
    QSizeF enterViewport(const QRectF& box, const std::optional<QRectF>& viewBox, const AspectRatio& aspect,
                         bool overflowVisible);
    void drawSwitch(const Element& element, const Style& style, const std::vector<Element>& ancestors);
    void drawUse(const Element& element, const Style& style);
    bool passesConditions(const Element& element) const;
    ContextPaints contextPaintsOf(const Style& style) const;

    // Shapes and paints.
    void paintShape(const Element& element, const Style& style);
    void fillStep(const QPainterPath& outline, const QRectF& box, const Style& style);
    void strokeStep(const Path& path, const QRectF& box, const Style& style, std::optional<double> pathLength);
    // A gradient or pattern over the clip, which the caller has narrowed to what it paints.
    void paintServer(const ResolvedPaint& paint, const QRectF& box, double opacity);
    std::optional<std::pair<double, double>> radii(const Element& element, double fontSize) const;
    double strokeWidth(const Style& style) const;
    double diagonal() const;

    // Clips and layers.
    void applyClip(const Element& element, const Style& style);
    std::optional<QPainterPath> clipOutline(const QString& id, const Element& element, const Style& style);
    std::optional<QPainterPath> clipPathOutline(const QString& id, const Element& element, const Style& style, int level);
    std::optional<QPainterPath> clipChildOutline(const Element& child, const Style& style);
    void drawClipPathChildren(const std::optional<QRectF>& box, const std::optional<QTransform>& transform,
                              const Element& clipPath, const Style& style);
    enum class Layer { none, opened, refused };
    Layer openLayer(const Element& element, const Style& style, qint64& pixels);
    bool opaqueRoot = false;  // the next element drawn is a loose piece root

    // Masks and markers.
    bool applyMask(const QString& id, const Element& element);
    bool clipToDrawnMask(const QString& id, bool byAlpha, const QRectF& region,
                         const std::function<void(Renderer&)>& content);
    // Pixels per user unit along x and y of an offscreen raster over
    // `region`: the current transform's, lowered alike on both axes so the
    // raster holds at most `maxPixels`.
    std::pair<double, double> offscreenScale(const QRectF& region, double maxPixels) const;
    void drawMarkers(const Element& element, const Style& style);
    void drawMarker(const Element& marker, const PathData::Vertex& vertex, bool isStart, const Style& style,
                    const std::vector<Element>& ancestors, double strokeWidth);

    // Paint servers.
    void paintPattern(const Pattern& pattern, const QRectF& bounds, double opacity);
    bool paintPatternCached(const Pattern& pattern, const Element& content, const QRectF& tile,
                            const QTransform& contentTransform, const Style& parentStyle,
                            const std::vector<Element>& ancestors);
    void drawTile(const Element& content, const QRectF& tile, int column, int row, const QTransform& contentTransform,
                  const Style& parentStyle, const std::vector<Element>& ancestors);

    // Filter effects (RendererFilters.cpp).
    struct Filter {
        Element element;
        QString id;
        Style style;
        std::vector<Element> primitiveAncestors;
    };
    struct FilterRun;
    // Draws the element through its filter when it has one that applies;
    // false when it is to be drawn as it is.
    bool drawThroughFilter(const Element& element, const Style& style, const std::vector<Element>& ancestors,
                           bool asRoot);
    void drawFiltered(const Element& element, const Style& style, const std::vector<Element>& ancestors, bool asRoot,
                      const Filter& filter);
    std::optional<FilterCanvas> filterCanvas(const Element& element, const Filter& filter);
    // The last result of a chain (null when nothing is to be drawn), and
    // whether the budget stopped the chain before its end.
    struct FilterOutcome {
        std::shared_ptr<const Raster> last;
        bool stopped = false;
    };
    FilterOutcome runFilterChain(FilterRun& run, const std::vector<FilterPrimitive>& primitives);
    std::optional<Raster> drawIntoFilterCanvas(const FilterCanvas& frame, const QString& filterID,
                                               const std::function<void(Renderer&)>& content);
    void drawFilterResult(const FilterOutcome& outcome, const FilterCanvas& frame);
    void drawFeImage(const Element& primitive, const Style& primitiveStyle, const QRectF& subregion);

    // Images.
    void drawImage(const Element& element);
    QSizeF imageSize(const Element& element, QSizeF intrinsic) const;
    void drawSVGData(const QByteArray& bytes, const Element& element);
    void drawRaster(const QByteArray& bytes, const Element& element);

    // Text.
    void drawText(const Element& element, const Style& style, const std::vector<Element>& ancestors);
    void collectRuns(const Element& element, const Style& style, const std::vector<Element>& ancestors,
                     std::vector<Positions>& positions, std::optional<QChar> embedding, bool preserve,
                     std::optional<int> onPath, double shift, Collection& state);
    std::vector<double> positionList(QStringView name, bool horizontal, const Element& element, const Style& style) const;
    ShapedLine makeLine(const Run& run, bool lastRun, double extraSpacing);
    void placeHorizontally(const std::vector<Run>& runs, const std::vector<ShapedLine>& lines,
                           const std::vector<double>& advances, double scale, const Collection& state);
    void drawVerticalText(const std::vector<Run>& runs);
    void paintLine(const ShapedLine& line, const Style& style, std::optional<double> rotation, double x, double y,
                   double advance, double horizontalScale);
    void strokeLine(const Style& style, const QTransform& textTransform, const ShapedLine& line, const QRectF& box);
    QPainterPath glyphOutlines(const ShapedLine& line, bool charged);
    void drawTextOnPath(const std::vector<Run>& runs, size_t first, size_t end, const std::vector<ShapedLine>& lines,
                        const std::vector<double>& advances, const Element& textPath, double scale);

public:
    std::shared_ptr<const Typeface> font(const Style& style);
};

// Draws `image` into `target` with `transform` under the limits of
// `drawing`; with a pattern cache, pattern images are kept for later drawings.
void drawPicture(const SVGImage& image, QImage& target, const QTransform& transform, Drawing& drawing,
                 PatternCache* patterns, const Cut* cut = nullptr);

// Elements that draw only where something references them.
bool isUndrawnName(QStringView name);
// The element with the geometry properties its style sheets set written into
// its attributes, for the element names they belong to.
Element applyingGeometry(const Element& element, const QMap<QString, QString>& geometry);

// What remains of the calling thread's stack below the current frame.
std::size_t remainingStack();

// The length in an element's attribute `name`, resolved against `reference`
// (for percentages) and `fontSize`; none when absent or no length.
std::optional<double> lengthAttribute(const Element& element, QStringView name, double reference,
                                      double fontSize = 16);

// The id a local reference names: the text trimmed, "#" and at least one
// character more, the rest percent-decoded when it decodes.
std::optional<QString> localReference(const std::optional<QString>& href);

}  // namespace verrin::svg
