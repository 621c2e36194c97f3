// Pattern paint: the tile laid out in the pattern's units, and three ways
// of repeating it over the painted area: vector tiles drawn one by one when
// few are needed, one raster tile repeated when many are, and a finished
// image of the whole canvas kept in a pattern cache when the renderer has one.

#include "svg/Renderer.h"

#include "svg/AspectRatio.h"
#include "svg/Length.h"
#include "svg/Numbers.h"

#include <cmath>

namespace verrin::svg {

namespace {

// Tiles drawn as vectors one by one; more go through one raster tile.
constexpr double maxDirectTiles = 256;
// Tiles of a cached canvas image, and along each of its sides.
constexpr double maxCachedTiles = 4096;
// Pixels of the raster tile of the tile image route.
constexpr double maxTilePixels = 262'144;
// First tile indices beyond this are refused: their positions lose precision.
constexpr double maxTileIndex = 1e9;
// Device pixels per budget unit of a vector tile: cutting its clip out of
// the canvas's and drawing into it touch those pixels, as a fill does.
constexpr qint64 tilePixelsPerUnit = 8192;

// Seventeen significant digits are enough to tell any two different doubles apart, so transforms
// that differ only in the last bit still give different cache keys.
QString number(double value)
{
    return QString::number(value, 'g', 17);
}

// Writes the six affine entries with a space between them; without the spaces, neighbouring
// numbers could run together and two transforms could share one key.
QString transformKey(const QTransform& t)
{
    return number(t.m11()) + u' ' + number(t.m12()) + u' ' + number(t.m21()) + u' ' + number(t.m22()) + u' '
        + number(t.dx()) + u' ' + number(t.dy());
}

// Counts and first indices stay doubles because a tiny tile or a huge area can make them larger
// than an int or not finite. Callers check the ranges before they convert.
struct Grid {
    double firstColumn;
    double firstRow;
    double columns;
    double rows;
};

// Rounds the near edge down and the far edge up, so partly covered tiles count. With tiles 10 wide
// from x = 0 and an area from 25 to 61, the first column is 2 and the count is ceil(6.1) - 2 = 5,
// columns 2 to 6. The tile's sides must be positive, as they are divisors.
Grid gridOver(const QRectF& area, const QRectF& tile)
{
    const double firstColumn = std::floor((area.left() - tile.x()) / tile.width());
    const double firstRow = std::floor((area.top() - tile.y()) / tile.height());
    return {firstColumn, firstRow, std::ceil((area.right() - tile.x()) / tile.width()) - firstColumn,
            std::ceil((area.bottom() - tile.y()) / tile.height()) - firstRow};
}

// Budget units of the vector tile at `column` and `row`: its pixels within
// the clip, and the pixels of the clip it is cut from.
qint64 tileCost(const Canvas& canvas, const QRectF& tile, int column, int row)
{
    const QRectF placed = tile.translated(tile.width() * column, tile.height() * row);
    const QRectF clip = canvas.deviceClipBounds();
    // The leading 1 makes even a tile outside the clip cost something. A clip of 800 by 600 and a
    // tile covering 100 of its pixels give 1 + 480100 / 8192, which is 59.
    return 1 + (canvas.pixelArea(placed) + qint64(clip.width() * clip.height())) / tilePixelsPerUnit;
}

}  // namespace

// Works on whatever `canvas` currently points to, so the cached route can call it on a renderer
// copy aimed at an offscreen image. The save and restore keep one tile's clip and transform from
// reaching the next.
void Renderer::drawTile(const Element& content, const QRectF& tile, int column, int row,
                        const QTransform& contentTransform, const Style& parentStyle,
                        const std::vector<Element>& ancestors)
{
    canvas->save();
    canvas->concat(QTransform::fromTranslate(tile.x() + tile.width() * column, tile.y() + tile.height() * row));
    // The clip is set before the content transform because its rectangle is in the tile's units;
    // after it, a viewBox scale would resize the clip too.
    canvas->clipToRect(QRectF(0, 0, tile.width(), tile.height()));
    canvas->concat(contentTransform);
    for (const Element& child : content.children())
        drawElement(child, parentStyle, ancestors, false);
    canvas->restore();
}

// Paints the whole clip, not `bounds`: callers clip the canvas to the fill or stroke outline
// first. `bounds` is the shape's box and only resolves units.
void Renderer::paintPattern(const Pattern& pattern, const QRectF& bounds, double opacity)
{
    if (!pattern.content)
        return;
    const Element& content = *pattern.content;
    // The id is what the style, the ancestors, the `inUse` entry and the cache key are looked up
    // by, so content without one is not painted.
    const std::optional<QString> id = content.attribute(u"id");
    if (!id || !canEnter(*id))
        return;
    const bool boxUnits = pattern.usesBoundingBoxUnits();
    // In box units a number is a fraction of the box: for a box at x = 20 and 200 wide, an x of
    // 0.1 or 10% gives 20 + 20 = 40, while a width of 0.1 gives 20, since only positions add the
    // start.
    const auto coordinate = [&](const QString& name, bool horizontal, bool position) {
        const auto found = pattern.attributes.constFind(name);
        const std::optional<Length> length = found != pattern.attributes.constEnd() ? Length::parse(*found) : std::nullopt;
        const double start = horizontal ? bounds.x() : bounds.y();
        const double extent = horizontal ? bounds.width() : bounds.height();
        if (boxUnits) {
            const double n = !length ? 0 : length->unit == Length::Unit::percent ? length->value / 100 : length->value;
            return (position ? start : 0) + n * extent;
        }
        // A missing width or height becomes 0 and is then refused by the tile check below.
        if (!length)
            return 0.0;
        const double side = horizontal ? viewport.width() : viewport.height();
        double value = length->value;
        // Font-relative units use a fixed 16 for em and 8 for ex, not the font size of any style.
        if (length->unit == Length::Unit::percent)
            value = value * side / 100;
        else if (length->unit == Length::Unit::em)
            value *= 16;
        else if (length->unit == Length::Unit::ex)
            value *= 8;
        // A length may carry percent and em parts besides its main value: 10 with a percent part
        // of 50 on a side of 200 gives 110.
        return value + length->percent * side / 100 + length->em * 16;
    };
    const QRectF tile(coordinate(QStringLiteral("x"), true, true), coordinate(QStringLiteral("y"), false, true),
                      coordinate(QStringLiteral("width"), true, false), coordinate(QStringLiteral("height"), false, false));
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes,
    // before gridOver divides by them.
    if (!(tile.width() > 0) || !(tile.height() > 0) || !std::isfinite(tile.width()) || !std::isfinite(tile.height()))
        return;
    canvas->save();
    canvas->concat(pattern.transform());
    // Read after the pattern's transform is applied, so the area is in the same units as the tile.
    const QRectF area = canvas->clipBounds();
    const Grid grid = gridOver(area, tile);
    const QString viewBoxText = pattern.attributes.value(QStringLiteral("viewBox"));
    const bool hasViewBox = pattern.attributes.contains(QStringLiteral("viewBox"));
    // Nothing has been drawn yet, so leaving here only has to undo the save above. The first
    // indices are checked later, where they are converted.
    if (area.isEmpty() || !std::isfinite(area.width()) || !std::isfinite(area.height()) || !std::isfinite(grid.columns)
        || !std::isfinite(grid.rows) || (hasViewBox && isEmptyViewBox(QStringView(viewBoxText)))) {
        canvas->restore();
        return;
    }
    QTransform contentTransform;
    // A viewBox that parses wins over patternContentUnits; one that neither parses nor counts as
    // empty falls through to that attribute.
    if (const std::optional<QRectF> viewBox = hasViewBox ? parseViewBox(QStringView(viewBoxText)) : std::nullopt) {
        const QString aspect = pattern.attributes.value(QStringLiteral("preserveAspectRatio"));
        contentTransform = viewBoxTransform(*viewBox, QRectF(0, 0, tile.width(), tile.height()),
                                            AspectRatio::parse(QStringView(aspect)));
    } else if (pattern.attributes.value(QStringLiteral("patternContentUnits")) == u"objectBoundingBox") {
        // Scales without adding the box's origin, because drawTile has already moved the origin to
        // the tile's corner.
        contentTransform = QTransform::fromScale(bounds.width(), bounds.height());
    }
    // The content inherits from the pattern element where it stands in the document, not from the
    // shape being painted.
    const Style parentStyle = image->style(*id, budget());
    std::vector<Element> ancestors = image->ancestors(*id);
    ancestors.push_back(content);
    // One layer holds all the tiles, so the opacity applies to the finished pattern and the cached
    // picture can stay independent of it.
    if (opacity < 1 && !canvas->beginLayer(opacity, std::nullopt)) {
        canvas->restore();
        return;
    }
    // Marked before any content is drawn and before the renderer is copied, so the copies used for
    // offscreen drawing know about this pattern as well.
    inUse.insert(*id);
    if (!paintPatternCached(pattern, content, tile, contentTransform, parentStyle, ancestors)) {
        // A grid of 16 by 16 is 256 tiles and is drawn directly; 16 by 17 is 272 and goes through
        // the raster tile. The index limits also keep the conversions to int in range.
        if (grid.columns * grid.rows <= maxDirectTiles && std::abs(grid.firstColumn) < maxTileIndex
            && std::abs(grid.firstRow) < maxTileIndex) {
            const int cells = int(grid.columns * grid.rows);
            for (int cell = 0; cell < cells; ++cell) {
                // Cells run row by row: with 5 columns, cell 7 is column 2 of row 1, counted from
                // the first ones. With no columns the loop does not run, so there is no division
                // by zero.
                const int column = int(grid.firstColumn) + cell % int(grid.columns);
                const int row = int(grid.firstRow) + cell / int(grid.columns);
                // When the budget runs out, the tiles already drawn stay and the cleanup below
                // still runs.
                if (!budget().charge(tileCost(*canvas, tile, column, row)))
                    break;
                drawTile(content, tile, column, row, contentTransform, parentStyle, ancestors);
            }
        } else {
            const QTransform& t = canvas->transform();
            // The lengths of the two transformed unit vectors give pixels per unit even under
            // rotation, where m11 alone could be 0. The lower bound keeps both scales above zero.
            double sx = std::max(std::hypot(t.m11(), t.m12()) * rasterScale, 0.01);
            double sy = std::max(std::hypot(t.m21(), t.m22()) * rasterScale, 0.01);
            const double pixels = tile.width() * sx * tile.height() * sy;
            if (pixels > maxTilePixels) {
                // Both sides shrink by the square root, which keeps their proportion: a tile of
                // 1024 by 1024 pixels is four times the limit, so each side is halved to 512.
                sx *= std::sqrt(maxTilePixels / pixels);
                sy *= std::sqrt(maxTilePixels / pixels);
            }
            const int width = std::max(1, int(std::lround(tile.width() * sx)));
            const int height = std::max(1, int(std::lround(tile.height() * sy)));
            if (budget().charge(canvas->pixelArea(area) / 512 + 1))
                if (std::optional<RasterPool::Raster> raster = drawing->rasters.make(QSize(width, height))) {
                    {
                        // This canvas lives in its own block, so it is gone before drawTiled reads
                        // the image it draws into.
                        Canvas offscreen(raster->image, drawing->rasters);
                        // Scales by the rounded pixel size rather than by sx and sy, so that the
                        // tile fills the raster exactly to its edges.
                        offscreen.setTransform(contentTransform
                                               * QTransform::fromScale(width / tile.width(), height / tile.height()));
                        Renderer copy = *this;
                        copy.canvas = &offscreen;
                        // The scale is already part of sx and sy, so the copy must not apply it a
                        // second time.
                        copy.rasterScale = 1;
                        for (const Element& child : content.children())
                            copy.drawElement(child, parentStyle, ancestors, false);
                    }
                    canvas->drawTiled(raster->image, tile);
                }
        }
    }
    inUse.remove(*id);
    if (opacity < 1)
        canvas->endLayer();
    canvas->restore();
}

// Returns true when the pattern has been painted and false when the canvas is untouched and the
// caller must use another route.
bool Renderer::paintPatternCached(const Pattern&, const Element& content, const QRectF& tile,
                                  const QTransform& contentTransform, const Style& parentStyle,
                                  const std::vector<Element>& ancestors)
{
    const QTransform ctm = canvas->transform();
    const double determinant = ctm.m11() * ctm.m22() - ctm.m12() * ctm.m21();
    // The transform is inverted below to find the tiles, so one that collapses the plane is turned
    // away here.
    if (!patternCache || rasterScale != 1 || !std::isfinite(determinant) || determinant == 0)
        return false;
    const QSize size = canvas->size();
    // The key names what the picture depends on: the pattern, both transforms, the tile, the
    // canvas size and the colour scheme. Opacity is left out because the caller's layer applies
    // it.
    const QString key = content.attribute(u"id").value_or(QString()) + u' ' + transformKey(ctm) + u' '
        + number(tile.x()) + u' ' + number(tile.y()) + u' ' + number(tile.width()) + u' ' + number(tile.height()) + u' '
        + transformKey(contentTransform) + u' ' + QString::number(size.width()) + u'\u00D7'
        + QString::number(size.height()) + u' '
        + (image->sheet().scheme() == StyleSheet::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // The picture is in device pixels, hence the identity transform. The clip set by the caller is
    // what cuts it to the shape.
    const auto draw = [&](const QImage& picture) {
        canvas->save();
        canvas->setTransform(QTransform());
        canvas->drawImage(picture, QRectF(QPointF(0, 0), QSizeF(size)));
        canvas->restore();
    };
    if (const std::optional<QImage> cached = patternCache->image(key)) {
        draw(*cached);
        return true;
    }
    // Covers the whole canvas rather than the current clip, so that another shape with the same
    // key can use the same picture.
    const Grid grid = gridOver(ctm.inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(size))), tile);
    // Bounds each side as well as the product, and NaN fails the comparisons. A grid of 100 by 50
    // passes per side but is refused for its 5000 tiles.
    if (!(grid.columns >= 0 && grid.columns <= maxCachedTiles && grid.rows >= 0 && grid.rows <= maxCachedTiles)
        || grid.columns * grid.rows > maxCachedTiles || !(std::abs(grid.firstColumn) < maxTileIndex)
        || !(std::abs(grid.firstRow) < maxTileIndex))
        return false;
    std::optional<RasterPool::Raster> raster = drawing->rasters.make(size);
    if (!raster)
        return false;
    {
        Canvas offscreen(raster->image, drawing->rasters);
        offscreen.setTransform(ctm);
        Renderer copy = *this;
        copy.canvas = &offscreen;
        copy.rasterScale = 1;
        for (int row = int(grid.firstRow); row < int(grid.firstRow + grid.rows); ++row)
            for (int column = int(grid.firstColumn); column < int(grid.firstColumn + grid.columns); ++column) {
                // Leaves before the store below, so a half-drawn picture does not enter the cache.
                if (!budget().charge(tileCost(offscreen, tile, column, row)))
                    return false;
                copy.drawTile(content, tile, column, row, contentTransform, parentStyle, ancestors);
            }
    }
    patternCache->store(raster->image, key);
    draw(raster->image);
    return true;
}

}  // namespace verrin::svg
