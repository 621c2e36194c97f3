// Filter effects: an element with a filter is drawn into an offscreen
// canvas over the filter region, the filter's primitives run over that
// canvas one after another on float rasters, and the last result is drawn
// back where the region lies. Every canvas and raster is charged to the
// drawing's budget, so long chains over large regions run out of work
// rather than time.

#include "svg/Renderer.h"

#include "svg/FilterCanvas.h"
#include "svg/FilterFunctions.h"
#include "svg/Length.h"
#include "svg/Words.h"

#include "base/Numbers.h"

#include <cmath>
#include <map>

namespace verrin::svg {

namespace {

// Filter runs enclosing one another: an element inside more is not drawn.
constexpr int maxFilterNesting = 3;
// Primitives of one filter run; further children are ignored.
constexpr int maxFilterPrimitives = 64;
// A region side of fewer user units than this draws nothing.
constexpr double minRegionExtent = 0.000001;
// Canvas sides in pixels: a longer one (only from an extreme transform) draws nothing.
constexpr double maxCanvasSide = 1e9;

}  // namespace

// The state of one filter run: the canvas, the source and paint inputs made
// on first use, the named results with their subregions, the last result.
struct Renderer::FilterRun {
    // Element, style and id are held by reference and the canvas is copied, so a run must end
    // before the drawFiltered call that made it.
    FilterRun(Renderer& renderer, const Element& element, const Style& style, const QString& filterID,
              const FilterCanvas& canvas)
        : renderer(renderer), element(element), style(style), filterID(filterID), canvas(canvas)
    {
    }

    Renderer& renderer;
    const Element& element;
    const Style& style;
    const QString& filterID;
    FilterCanvas canvas;
    // Must hold a raster before the chain starts: input dereferences it unchecked.
    std::optional<Raster> source;
    std::optional<Raster> sourceAlpha;
    std::optional<Raster> fillPaint;
    std::optional<Raster> strokePaint;
    std::optional<Raster> background;
    // Shared, because the newest raster can be both a named result and last. A repeated name
    // replaces the older entry.
    std::map<QString, std::shared_ptr<const Raster>> results;
    // Filled under the same names as results, so that feTile can learn which rectangle its input
    // covers.
    std::map<QString, QRectF> subregions;
    // Null until a primitive has finished. lastSubregion has a meaning only once this is set.
    std::shared_ptr<const Raster> last;
    QRectF lastSubregion;

    // The pointer is borrowed from this run, and null means the raster could not be made.
    const Raster* input(const std::optional<QString>& name);
    const Raster* paintInput(std::optional<Raster>& made, bool fill);
    // The raster of an feImage or feTile primitive, or the dispatch's result.
    std::optional<Raster> produce(const Element& primitive, const Style& primitiveStyle, const QRectF& subregion);
};

// The reserved names are tested first, so a result that took one of them is not reachable through
// it.
const Raster* Renderer::FilterRun::input(const std::optional<QString>& name)
{
    const QString trimmed = name ? trimmedBlanks(*name).toString() : QString();
    if (trimmed == u"SourceGraphic")
        return &*source;
    if (trimmed == u"SourceAlpha") {
        // Works on a copy because the source must keep its colours for later primitives.
        if (!sourceAlpha) {
            sourceAlpha = source->copy();
            if (sourceAlpha)
                sourceAlpha->keepAlphaOnly();
        }
        return sourceAlpha ? &*sourceAlpha : nullptr;
    }
    if (trimmed == u"FillPaint")
        return paintInput(fillPaint, true);
    if (trimmed == u"StrokePaint")
        return paintInput(strokePaint, false);
    // No backdrop is supplied to filters: both names share one transparent raster.
    if (trimmed == u"BackgroundImage" || trimmed == u"BackgroundAlpha") {
        if (!background)
            background = canvas.transparent();
        return background ? &*background : nullptr;
    }
    if (name)
        if (const auto found = results.find(trimmed); found != results.end())
            return found->second.get();
    // An unknown name acts like a missing one: the previous result, or the source for the first
    // primitive.
    return last ? last.get() : &*source;
}

// The made argument is the run's own slot for this paint, so a second request returns the first
// raster. A refused budget or bitmap gives a transparent input instead of failing the primitive.
const Raster* Renderer::FilterRun::paintInput(std::optional<Raster>& made, bool fill)
{
    if (made)
        return &*made;
    if (canvas.budget->charge(canvas.cost()))
        made = renderer.drawIntoFilterCanvas(canvas, filterID, [&](Renderer& copy) {
            const std::optional<ResolvedPaint> resolved =
                copy.resolvePaint(fill ? style.fill : style.stroke, style);
            // The box is what the paint is fitted to. An element without one uses the filter
            // region.
            const QRectF box = canvas.boundingBox.value_or(canvas.region);
            const std::optional<ResolvedPaint> paint = resolved ? resolved->fitted(box) : std::nullopt;
            if (!paint)
                return;
            const double opacity = fill ? style.fillOpacity : style.strokeOpacity;
            // The clip limits the colour fill and the paint server to the filter region.
            copy.canvas->clipToRect(canvas.region);
            if (paint->kind == ResolvedPaint::Kind::color)
                copy.canvas->fillClip(paint->color.color(opacity));
            else
                copy.paintServer(*paint, box, opacity);
        });
    if (!made)
        made = canvas.transparent();
    return made ? &*made : nullptr;
}

// Two primitives are handled here because they need what canvas.apply is not handed: feImage the
// renderer, feTile the subregion of its input. An empty return stops the chain in runFilterChain.
std::optional<Raster> Renderer::FilterRun::produce(const Element& primitive, const Style& primitiveStyle,
                                                   const QRectF& subregion)
{
    if (primitive.name() == u"feImage") {
        std::optional<Raster> drawn;
        // This comes on top of the charge runFilterChain took for the primitive, so an feImage
        // costs two canvases.
        if (canvas.budget->charge(canvas.cost()))
            drawn = renderer.drawIntoFilterCanvas(canvas, filterID, [&](Renderer& copy) {
                // The subregion is in canvas pixels, while drawFeImage places its picture in user
                // units.
                copy.drawFeImage(primitive, primitiveStyle, canvas.toUserSpace(subregion));
            });
        return drawn ? std::move(drawn) : canvas.transparent();
    }
    if (primitive.name() == u"feTile") {
        const std::optional<QString> in = primitive.attribute(u"in");
        const QString name = in ? trimmedBlanks(*in).toString() : QString();
        // The whole canvas is the tile as long as neither a named nor a previous result gives a
        // smaller one.
        QRectF tile(0, 0, canvas.width(), canvas.height());
        if (const auto stored = subregions.find(name); in && stored != subregions.end())
            tile = stored->second;
        else if (last)
            tile = lastSubregion;
        const Raster* tiled = input(in);
        return tiled ? tiled->tiled(tile) : std::nullopt;
    }
    // Inputs are looked up through the callback, so the alpha, paint and background rasters are
    // made only once a primitive asks for them.
    return canvas.apply(primitive, primitiveStyle, [this](const std::optional<QString>& name) { return input(name); });
}

// Common path for the source, the paint inputs and feImage. It takes no charge for the canvas
// itself; callers pay before calling.
std::optional<Raster> Renderer::drawIntoFilterCanvas(const FilterCanvas& frame, const QString& filterID,
                                                     const std::function<void(Renderer&)>& content)
{
    std::optional<RasterPool::Raster> bitmap = drawing->rasters.make(QSize(frame.width(), frame.height()));
    if (!bitmap)
        return std::nullopt;
    // Qt applies the left factor first: the region's corner moves to the origin, then units become
    // pixels. For a region at -10 with scale 2, user x 0 becomes 10 and then pixel 20.
    const QTransform toCanvas = QTransform::fromTranslate(-frame.region.x(), -frame.region.y())
        * QTransform::fromScale(frame.scaleX, frame.scaleY);
    {
        // The block ends the offscreen canvas before the bitmap's pixels are read below.
        Canvas offscreen(bitmap->image, drawing->rasters);
        offscreen.setTransform(toCanvas);
        // Changes to the copy's ids, depth and transforms vanish with it, so nothing has to be
        // undone on this renderer.
        Renderer copy = *this;
        copy.canvas = &offscreen;
        // The frame's scale already includes rasterScale through offscreenScale; keeping it would
        // count it twice.
        copy.rasterScale = 1;
        copy.inUse.insert(filterID);
        copy.filterDepth = filterDepth + 1;
        bool invertible = false;
        const QTransform inverse = canvas->transform().inverted(&invertible);
        // Keeps the canvas transform times the inverse of hostCTM the same as outside, which
        // drawMarkers relies on for non-scaling strokes. With a canvas scale of 4, a hostCTM of 2
        // and a toCanvas of 1, the new hostCTM is 2 / 4 * 1 = 0.5, and 1 / 0.5 equals the former 4
        // / 2.
        copy.hostCTM = invertible ? hostCTM * inverse * toCanvas : toCanvas;
        content(copy);
    }
    std::optional<Raster> raster = Raster::fromImage(drawing->rasters, bitmap->image);
    // drawFilterResult hands the same flag to toImage, so both ends of the chain must agree on it.
    if (raster && frame.linearRGB)
        raster->toLinearRGB();
    return raster;
}

// True means the element has been dealt with, even if drawFiltered ended up drawing nothing. False
// means no filter applies. A reference that does not lead to a filter element falls through to the
// filter functions.
bool Renderer::drawThroughFilter(const Element& element, const Style& style, const std::vector<Element>& ancestors,
                                 bool asRoot)
{
    if (style.filter) {
        const auto found = image->elements().constFind(*style.filter);
        if (found != image->elements().constEnd() && found->name() == u"filter") {
            std::vector<Element> primitiveAncestors = image->ancestors(*style.filter);
            // The filter itself goes last, as the parent its primitives' styles cascade from.
            primitiveAncestors.push_back(*found);
            drawFiltered(element, style, ancestors, asRoot,
                         {*found, *style.filter, image->style(*style.filter, budget()), primitiveAncestors});
            return true;
        }
    }
    if (!style.filterFunctions)
        return false;
    const QRectF box = boundingBox(element).value_or(QRectF(QPointF(0, 0), viewport));
    // Filter functions become a filter element built on the spot, so both forms run through
    // drawFiltered.
    const std::optional<Element> synthetic = filterElement(*style.filterFunctions, box, style.fontSize, style.color);
    if (!synthetic)
        return false;
    Style sRGB;
    sRGB.filtersInLinearRGB = false;
    // The id is the function text behind U+0001, a character XML 1.0 does not allow, so it cannot
    // equal an id from such a document.
    drawFiltered(element, style, ancestors, asRoot, {*synthetic, QChar(1) + *style.filterFunctions, sRGB, {*synthetic}});
    return true;
}

// Works out the region in user units and the pixel grid laid over it. An empty return means the
// element is not drawn.
std::optional<FilterCanvas> Renderer::filterCanvas(const Element& element, const Filter& filter)
{
    const std::optional<QRectF> box = boundingBox(element);
    const bool userUnits = filter.element.attribute(u"filterUnits") == u"userSpaceOnUse";
    // Fractions of a flat box give no usable region. An element with no box at all is measured
    // against the viewport instead.
    if (!userUnits && box && (box->width() == 0 || box->height() == 0))
        return std::nullopt;
    const QRectF base = box.value_or(QRectF(QPointF(0, 0), viewport));
    // In box units a side is start plus a fraction of the extent: for a box at 50 that is 200
    // wide, x = -10% gives 50 - 20 = 30 and width = 120% gives 240. In user units, percentages
    // refer to the viewport. Text that does not parse counts as 0, which for a width or height
    // leads to the refusal below.
    const auto side = [&](QStringView name, QStringView fallback, double reference, double start, double extent) {
        const std::optional<QString> text = filter.element.attribute(name);
        const std::optional<Length> length = Length::parse(text ? QStringView(*text) : fallback);
        if (!length)
            return 0.0;
        return userUnits ? length->resolved(reference, 16) : start + boxFraction(*length) * extent;
    };
    const QRectF region(side(u"x", u"-10%", viewport.width(), base.x(), base.width()),
                        side(u"y", u"-10%", viewport.height(), base.y(), base.height()),
                        side(u"width", u"120%", viewport.width(), 0, base.width()),
                        side(u"height", u"120%", viewport.height(), 0, base.height()));
    // Written as negated comparisons so that NaN is refused too.
    if (!(region.width() > minRegionExtent) || !(region.height() > minRegionExtent) || !std::isfinite(region.width())
        || !std::isfinite(region.height()) || !std::isfinite(region.x()) || !std::isfinite(region.y()))
        return std::nullopt;
    const auto [sx, sy] = offscreenScale(region, FilterCanvas::maxPixels);
    // Rounding up changes the scale slightly, so it is derived again below and the pixels cover
    // the region exactly: 10.3 units at scale 2 need 21 pixels, giving a scaleX of 21 / 10.3.
    const double width = std::max(1.0, std::ceil(sx * region.width()));
    const double height = std::max(1.0, std::ceil(sy * region.height()));
    // offscreenScale limits the area, not a single side, so a long thin region can still get here
    // with a huge one.
    if (!(width < maxCanvasSide) || !(height < maxCanvasSide))
        return std::nullopt;
    FilterCanvas frame;
    frame.region = region;
    frame.viewport = viewport;
    frame.scaleX = width / region.width();
    frame.scaleY = height / region.height();
    frame.boundingBox = box;
    frame.primitiveUnitsBoundingBox = filter.element.attribute(u"primitiveUnits") == u"objectBoundingBox";
    frame.linearRGB = filter.style.filtersInLinearRGB;
    // Borrowed from the drawing, which must outlive the frame.
    frame.budget = &budget();
    frame.pool = &drawing->rasters;
    return frame;
}

// Every early return leaves the element undrawn; it is not drawn unfiltered instead.
void Renderer::drawFiltered(const Element& element, const Style& style, const std::vector<Element>& ancestors,
                            bool asRoot, const Filter& filter)
{
    if (!canEnter(filter.id) || filterDepth >= maxFilterNesting)
        return;
    const std::optional<FilterCanvas> frame = filterCanvas(element, filter);
    // Pays for the canvas. The source and each primitive pay the same again, so three plain
    // primitives come to five charges.
    if (!frame || !budget().charge(frame->cost()))
        return;
    std::vector<FilterPrimitive> primitives;
    for (const Element& child : filter.element.children()) {
        if (int(primitives.size()) >= maxFilterPrimitives)
            break;
        // Children are taken whatever their name, so each counts towards the limit. Styles are
        // filled in afterwards, once the filter is known to have children.
        primitives.push_back({child, Style()});
    }
    if (primitives.empty())
        return;
    for (FilterPrimitive& primitive : primitives)
        primitive.style = Style::cascade(primitive.element, filter.style, image->sheet(), filter.primitiveAncestors,
                                         budget());
    const auto drawSource = [&](Renderer& copy) { copy.drawContent(element, style, ancestors, asRoot); };
    FilterRun run(*this, element, style, filter.id, *frame);
    if (budget().charge(frame->cost()))
        run.source = drawIntoFilterCanvas(*frame, filter.id, drawSource);
    // A refused source becomes a transparent one, as the chain cannot run without any.
    if (!run.source)
        run.source = frame->transparent();
    if (!run.source)
        return;
    drawFilterResult(runFilterChain(run, primitives), *frame);
}

// Stops at the first refusal and keeps what is finished: if the third primitive is refused, the
// second one's result is shown.
Renderer::FilterOutcome Renderer::runFilterChain(FilterRun& run, const std::vector<FilterPrimitive>& primitives)
{
    for (const FilterPrimitive& primitive : primitives) {
        if (!budget().charge(run.canvas.cost()))
            return FilterOutcome{run.last, true};
        const QRectF subregion = run.canvas.subregion(primitive.element);
        std::optional<Raster> produced = run.produce(primitive.element, primitive.style, subregion);
        // A raster refused on the way stops the chain like the budget does.
        if (!produced)
            return FilterOutcome{run.last, true};
        // Has to come before sharing, since the raster is const from then on.
        produced->clearOutside(subregion);
        auto shared = std::make_shared<const Raster>(std::move(*produced));
        if (const std::optional<QString> name = primitive.element.attribute(u"result")) {
            run.results[*name] = shared;
            run.subregions[*name] = subregion;
        }
        run.last = std::move(shared);
        // Must change together with last, because feTile pairs the two.
        run.lastSubregion = subregion;
    }
    return FilterOutcome{run.last, false};
}

void Renderer::drawFilterResult(const FilterOutcome& outcome, const FilterCanvas& frame)
{
    if (!outcome.last)
        return;
    const Raster& result = *outcome.last;
    // Restricts the conversion and the drawing to the part that has any coverage; a fully
    // transparent result ends here.
    const std::optional<QRect> bounds = result.opaqueBounds();
    if (!bounds)
        return;
    const QImage picture = result.toImage(*bounds, frame.linearRGB);
    if (picture.isNull())
        return;
    const QRectF destination = frame.toUserSpace(QRectF(*bounds));
    // A chain the budget stopped shows what it made so far: the budget is
    // already over, so only a chain that ran to its end pays for the drawing.
    if (!budget().charge(canvas->pixelArea(destination) / 64 + 1) && !outcome.stopped)
        return;
    canvas->drawImage(picture, destination);
}

// A local reference is drawn as that element, in its own place and not fitted to the subregion.
// Other references become an image element filling the subregion.
void Renderer::drawFeImage(const Element& primitive, const Style& primitiveStyle, const QRectF& subregion)
{
    const std::optional<QString> href = primitive.attribute(u"href");
    if (!href)
        return;
    if (const std::optional<QString> id = localReference(href)) {
        const auto found = image->elements().constFind(*id);
        // Keeps an feImage from entering an element that is already being drawn.
        if (found == image->elements().constEnd() || !canEnter(*id))
            return;
        inUse.insert(*id);
        drawElement(*found, primitiveStyle, image->ancestors(*id), false);
        inUse.remove(*id);
        return;
    }
    // The stand-in takes the primitive's serial: the drawing's picture cache
    // keeps each referenced picture under it, one per feImage.
    Element::Data data;
    data.name = QStringLiteral("image");
    data.serial = primitive.serial();
    // drawImage reads its geometry from attributes, so the subregion is written out as text in
    // user units.
    data.attributes = Attributes({
        {QStringLiteral("href"), *href},
        {QStringLiteral("x"), formatNumber(subregion.x())},
        {QStringLiteral("y"), formatNumber(subregion.y())},
        {QStringLiteral("width"), formatNumber(subregion.width())},
        {QStringLiteral("height"), formatNumber(subregion.height())},
        {QStringLiteral("preserveAspectRatio"),
         primitive.attribute(u"preserveAspectRatio").value_or(QStringLiteral("xMidYMid meet"))},
    });
    drawImage(Element(std::move(data)));
}

}  // namespace verrin::svg
