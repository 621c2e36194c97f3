// Text fonts and painting: the face of a style (the picture's embedded
// fonts, then this computer's through fontconfig), a placed line's fill,
// stroke and decorations, and the glyphs of text laid along a path.

#include "svg/Renderer.h"
#include "svg/TextRuns.h"

#include "svg/Length.h"
#include "svg/PathWalker.h"
#include "svg/TextMeasure.h"
#include "svg/Transform.h"

#include "base/shaping/SystemFonts.h"

#include <QHash>

#include <cmath>
#include <mutex>

namespace verrin::svg {

namespace {

// Faces remembered per style key for the whole process; further ones are
// resolved every time.
constexpr qsizetype maxCachedFonts = 256;

// Shared by every renderer in the process, so `fonts` may only be touched with `lock` held. The
// keys come from styleKey, and a null face is a legal value: it records that a style resolved to
// nothing.
struct FontCache {
    std::mutex lock;
    QHash<QString, std::shared_ptr<const Typeface>> fonts;
};

FontCache& fontCache()
{
    // Allocated on first use and never deleted, so no destructor runs at process exit while
    // another thread may still be asking for a font.
    static FontCache* shared = new FontCache;
    return *shared;
}

// Bold italic "Arial, serif" gives "bi|Arial, serif". The flags stand before the first bar, so
// family text cannot be mistaken for them. Size is left out because it does not change the face.
// The family text is taken raw, so a different spelling or spacing makes a separate entry.
QString styleKey(const Style& style)
{
    return (style.bold ? QStringLiteral("b") : QString()) + (style.italic ? QStringLiteral("i") : QString()) + u'|'
        + style.fontFamily;
}

// Walks the family list in order and returns the first hit, asking the embedded fonts before the
// system for each name. An earlier family found on the system therefore beats a later one that is
// embedded.
std::shared_ptr<const Typeface> resolveFont(const Style& style, EmbeddedFonts* embedded)
{
    using SystemFonts::Slant;
    using SystemFonts::Weight;
    const Weight weight = style.bold ? Weight::bold : Weight::regular;
    const Slant slant = style.italic ? Slant::italic : Slant::upright;
    for (const QString& piece : style.fontFamily.split(u',', Qt::SkipEmptyParts)) {
        QStringView name = piece;
        const auto trimmable = [](QChar c) { return c == u' ' || c == u'\'' || c == u'"' || c == u'\t' || c == u'\n'; };
        // Strips blanks and quotes from both ends, so ` "Open Sans"` is looked up as `open sans`.
        // A piece made of nothing else becomes empty and is skipped.
        while (!name.isEmpty() && trimmable(name.front()))
            name = name.sliced(1);
        while (!name.isEmpty() && trimmable(name.back()))
            name.chop(1);
        const QString family = name.toString().toLower();
        if (family.isEmpty())
            continue;
        if (embedded)
            if (const auto font = embedded->font(family, style.bold ? EmbeddedFonts::Weight::bold : EmbeddedFonts::Weight::regular,
                                                 style.italic ? EmbeddedFonts::Slant::italic : EmbeddedFonts::Slant::upright))
                if (font->typeface())
                    return font->typeface();
        QString system = family;
        // The desktop's own families stand in for the interface fonts of other systems.
        if (family == u"system-ui" || family == u"-apple-system" || family == u"blinkmacsystemfont"
            || family == u"ui-sans-serif")
            system = QStringLiteral("sans-serif");
        else if (family == u"ui-monospace")
            system = QStringLiteral("monospace");
        else if (family == u"ui-serif")
            system = QStringLiteral("serif");
        if (const auto face = SystemFonts::family(system, weight, slant))
            return face;
    }
    // Reached when no listed family matched, or when the list is empty. This too may give null, so
    // callers must test the face.
    return SystemFonts::family(QStringLiteral("serif"), weight, slant);
}

}  // namespace

// Picks one of two caches. A picture with embedded fonts keeps its faces with those fonts, because
// the same family name can mean another font elsewhere; other pictures share the process-wide
// cache.
std::shared_ptr<const Typeface> Renderer::font(const Style& style)
{
    // Commas plus one: "Arial, Helvetica, serif" counts as 3 and costs 300 on a miss, while an
    // empty list still counts as 1. Hits cost nothing.
    const qint64 families = style.fontFamily.count(u',') + 1;
    const QString key = styleKey(style);
    if (const std::shared_ptr<EmbeddedFonts>& embedded = image->fonts()) {
        if (auto found = embedded->resolved(key))
            return found;
        budget().charge(families * 100);
        std::shared_ptr<const Typeface> face = resolveFont(style, embedded.get());
        embedded->keepResolved(key, face);
        return face;
    }
    FontCache& cache = fontCache();
    // Held through resolveFont as well, so two threads missing the same key do not both resolve
    // it. The mutex is not recursive: nothing called below may come back into this function.
    const std::lock_guard<std::mutex> locked(cache.lock);
    // Tests the iterator, not the face, so a remembered null is a hit and is not searched for
    // again.
    if (const auto found = cache.fonts.constFind(key); found != cache.fonts.constEnd())
        return *found;
    budget().charge(families * 100);
    std::shared_ptr<const Typeface> face = resolveFont(style, nullptr);
    if (cache.fonts.size() < maxCachedFonts)
        cache.fonts.insert(key, face);
    return face;
}

// Collects the line's outlines in glyph space, where y points up; callers flip and place them.
// With `charged`, each outline costs its element count, and once the budget refuses, only the
// glyphs gathered so far are returned.
QPainterPath Renderer::glyphOutlines(const ShapedLine& line, bool charged)
{
    QPainterPath outlines;
    // Under the odd-even rule, the area where two neighbouring glyphs overlap would be left as a
    // hole.
    outlines.setFillRule(Qt::WindingFill);
    for (const ShapedGlyph& glyph : line.glyphs) {
        const QPainterPath outline = line.glyphOutline(glyph);
        if (outline.isEmpty())
            continue;
        if (charged && !budget().charge(outline.elementCount()))
            return outlines;
        outlines.addPath(outline);
    }
    return outlines;
}

// Paints one line whose baseline starts at (x, y), turned about that point. `advance` is used as
// given for the box and the decoration bars; `horizontalScale` is applied to the glyphs alone.
void Renderer::paintLine(const ShapedLine& line, const Style& style, std::optional<double> rotation, double x, double y,
                         double advance, double horizontalScale)
{
    const double ascent = line.ascent;
    const double descent = line.descent;
    // y grows downwards, so both cases lower the baseline. With ascent 12 and descent 4, middle
    // moves it by 4 and hanging by 9.6.
    if (style.baseline == Style::Baseline::middle)
        y += (ascent - descent) / 2;
    else if (style.baseline == Style::Baseline::hanging)
        y += 0.8 * ascent;
    // Applied left to right: scale and flip, rotate about the text origin, then move. Moving
    // before rotating would swing the line around the canvas origin.
    const QTransform textTransform = QTransform::fromScale(horizontalScale, -1) * QTransform().rotate(rotation.value_or(0))
        * QTransform::fromTranslate(x, y);
    const std::optional<ResolvedPaint> fill = resolvePaint(style.fill, style);
    const QRectF box(x, y - ascent, advance, ascent + descent);
    for (const Style::PaintStep step : style.paintOrder) {
        if (step == Style::PaintStep::fill && fill) {
            if (fill->kind == ResolvedPaint::Kind::color) {
                canvas->fill(textTransform.map(glyphOutlines(line, false)), fill->color.color(style.fillOpacity));
            } else {
                const QPainterPath outlines = textTransform.map(glyphOutlines(line, true));
                if (!outlines.isEmpty()) {
                    // The server paints a region rather than a path, so the glyphs become the
                    // clip. Save and restore keep that clip away from later drawing.
                    canvas->save();
                    canvas->clip(outlines);
                    paintServer(*fill, box, style.fillOpacity);
                    canvas->restore();
                }
            }
        } else if (step == Style::PaintStep::stroke) {
            strokeLine(style, textTransform, line, box);
        }
    }
    // Decorations come after every fill and stroke step, so they lie on top, and they use the
    // fill's plain colour.
    if ((style.underline || style.overline || style.lineThrough) && fill && fill->kind == ResolvedPaint::Kind::color) {
        const std::shared_ptr<const Typeface> face = font(style);
        if (!face)
            return;
        const double size = std::clamp(style.fontSize, 0.1, 10000.0);
        double thickness = face->underlineThickness() * size;
        if (thickness <= 0.5)
            thickness = 0.5;
        std::vector<double> offsets;
        if (style.underline)
            offsets.push_back(face->underlinePosition() * size);
        if (style.overline)
            offsets.push_back(face->ascent() * size);
        if (style.lineThrough)
            offsets.push_back(face->xHeight() * size / 2);
        canvas->save();
        // Repeats the rotation and move but not the flip or the horizontal scale, because the bars
        // are already measured in canvas units.
        canvas->concat(QTransform().rotate(rotation.value_or(0)) * QTransform::fromTranslate(x, y));
        QPainterPath bars;
        for (const double offset : offsets)
            bars.addRect(QRectF(0, -offset - thickness / 2, advance, thickness));
        canvas->fill(bars, fill->color.color(style.fillOpacity));
        canvas->restore();
    }
}

void Renderer::strokeLine(const Style& style, const QTransform& textTransform, const ShapedLine& line, const QRectF& box)
{
    // CSS text has no reference for a percentage stroke width; the
    // viewport's normalized diagonal serves, as for shapes.
    const double width = strokeWidth(style);
    // Written this way so that NaN is rejected along with zero and negative widths.
    if (!(width > 0))
        return;
    const std::optional<ResolvedPaint> paint = resolvePaint(style.stroke, style);
    if (!paint)
        return;
    Pen pen;
    pen.width = width;
    pen.join = style.lineJoin;
    // The miter limit of text strokes, which take no stroke-miterlimit.
    pen.miterLimit = 10;
    const bool server = paint->kind != ResolvedPaint::Kind::color;
    // Glyphs are transformed before stroking, so the pen width is not stretched by the horizontal
    // scale.
    const QPainterPath outlines = textTransform.map(glyphOutlines(line, server));
    if (outlines.isEmpty())
        return;
    const Path glyphs = Path::fromPainterPath(outlines);
    if (!server) {
        canvas->stroke(glyphs, pen, paint->color.color(style.strokeOpacity));
        return;
    }
    canvas->save();
    canvas->clip(canvas->strokeOutline(glyphs, pen));
    paintServer(*paint, box, style.strokeOpacity);
    canvas->restore();
}

// Lays runs [first, end) along one path. `lines` and `advances` share the indices of `runs`, and
// the range must not be empty, since the first run's style sets the anchor and the font size for
// startOffset.
void Renderer::drawTextOnPath(const std::vector<Run>& runs, size_t first, size_t end,
                              const std::vector<ShapedLine>& lines, const std::vector<double>& advances,
                              const Element& textPath, double scale)
{
    std::optional<Path> path;
    std::optional<double> declaredLength;
    if (const std::optional<QString> data = textPath.attribute(u"path"))
        if (budget().charge(utf8Length(*data) / 4 + 10)) {
            Path parsed = PathData::parse(*data);
            if (!parsed.isEmpty())
                path = std::move(parsed);
        }
    // Also taken when the `path` attribute parsed to nothing or the budget refused it.
    if (!path) {
        const std::optional<QString> id = localReference(textPath.attribute(u"href"));
        const auto found = id ? image->elements().constFind(*id) : image->elements().constEnd();
        if (found == image->elements().constEnd() || !budget().charge(shapeCost(*found)))
            return;
        path = shapePath(*found, 16);
        if (!path)
            return;
        // Only a referenced shape can declare its own length. The shape's transform is applied
        // next, before the path is measured.
        declaredLength = pathLength(*found);
        if (const std::optional<QString> transform = found->attribute(u"transform"))
            if (const std::optional<QTransform> parsed = parseTransform(*transform))
                path = path->transformed(*parsed);
    }
    const PathWalker walker(*path);
    if (!(walker.length() > 0))
        return;
    const Style& firstStyle = runs[first].style;
    double offset = 0;
    if (const std::optional<QString> start = textPath.attribute(u"startOffset")) {
        if (const std::optional<Length> length = Length::parse(*start)) {
            offset = length->unit == Length::Unit::percent ? walker.length() * length->value / 100
                                                             : length->resolved(viewport.width(), firstStyle.fontSize);
            if (declaredLength && offset != 0)
                offset = *declaredLength > 0 ? offset * walker.length() / *declaredLength : INFINITY;
        }
    }
    // Must add up exactly what the loop below adds to `offset`: advances 40 and 60 with dx 0 and 5
    // give 105. The anchor then shifts the whole group once.
    double groupLength = 0;
    for (size_t k = first; k < end; ++k)
        groupLength += advances[k] + runs[k].dx;
    offset -= anchorShift(firstStyle, groupLength);
    double rise = 0;
    const double lastDistance = walker.distances().empty() ? 0 : walker.distances().back();
    for (size_t k = first; k < end; ++k) {
        const Run& run = runs[k];
        // dy accumulates from run to run, whereas `run.shift` affects its own run only.
        rise += run.dy;
        QPainterPath outlines;
        outlines.setFillRule(Qt::WindingFill);
        for (const ShapedGlyph& glyph : lines[k].glyphs) {
            if (!budget().charge(1) || walker.points().size() < 2)
                continue;
            // The glyph's centre decides its place. With scale 2, advance 10, x 30, offset 5 and
            // dx 1, the distance is 10 + 5 + 1 + 60 = 76.
            const double middle = scale * glyph.advance / 2 + offset + run.dx + scale * glyph.x;
            // A glyph whose centre falls off either end is dropped, not piled up at the end. An
            // infinite offset drops them all.
            if (middle < 0 || middle > lastDistance)
                continue;
            const std::optional<PathWalker::Place> place = walker.point(middle);
            if (!place)
                continue;
            // In order: flip and scale, centre on the origin, move off the path by the rise, turn
            // to the path's direction, move to the point. The rise precedes the turn so that it
            // acts at right angles to the path.
            const QTransform placement = QTransform::fromScale(scale, -1)
                * QTransform::fromTranslate(-scale * glyph.advance / 2, rise - run.shift)
                * QTransform().rotateRadians(place->angle)
                * QTransform::fromTranslate(place->point.x(), place->point.y());
            // `glyph.x` has already gone into `middle`; keeping it would displace the glyph twice.
            ShapedGlyph atOrigin = glyph;
            atOrigin.x = 0;
            outlines.addPath(placement.map(lines[k].glyphOutline(atOrigin)));
        }
        if (run.style.visible && !outlines.isEmpty())
            fillAndStroke(Path::fromPainterPath(outlines), run.style, true, true, std::nullopt);
        // Hidden runs still advance, so the text after them keeps its place.
        offset += run.dx + advances[k];
    }
}

}  // namespace verrin::svg
