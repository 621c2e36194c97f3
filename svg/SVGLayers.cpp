/*
 * Splits an animated picture into a stack of layers, so that a new frame can often be shown by
 * placing finished bitmaps anew. The constructor finds the animated pieces, decides which ones can
 * be moved as bitmaps, picks a reference time for those and puts still layers around the pieces.
 * renderLayers() then draws the still and moved bitmaps, motions() and placements() tell where
 * moved ones belong over time, and looks() redraws the other pieces when their sampled values
 * change. Drawings are limited to one layer by a Cut and charged to a Budget; a picture that
 * cannot be split becomes a single layer redrawn whole.
 */
#include "svg/SVGLayers.h"

#include "svg/AnimationSampler.h"
#include "svg/Renderer.h"
#include "svg/Style.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace verrin {

using svg::Budget;
using svg::Cut;
using svg::Element;
using svg::Placement;
using svg::Style;

namespace {

// Budget units of one text scanned for references, per this many UTF-8 bytes.
constexpr qint64 referenceBytesPerUnit = 64;

// Only a group without effects of its own may have its children spread over several layers.
// Opacity 0.5 on a group with two overlapping shapes, for example, differs from 0.5 on each shape.
bool isNeutral(const Style& style)
{
    return style.displayed && style.opacity == 1.0 && !style.filter && !style.filterFunctions && !style.mask
        && !style.clipPath && !style.clipShape && !style.blendMode && !style.isolated;
}

// Serials of the elements that SMIL or CSS animations act on; an element with several animations
// appears once.
QSet<int> animationTargets(const svg::AnimationSet& set)
{
    QSet<int> targets;
    for (const svg::Animation& animation : set.animations)
        targets.insert(animation.target);
    for (const svg::CSSAnimation& animation : set.css)
        targets.insert(animation.target);
    return targets;
}

// The ids of animated elements, of everything inside them and of their ancestors.
void collectAnimatedIDs(const Element& element, bool inside, const QSet<int>& targets, const QSet<int>& branches,
                        QSet<QString>& ids)
{
    // `inside` is passed by value, so it holds for this element's subtree and not for its
    // siblings.
    inside = inside || targets.contains(element.serial());
    // `branches` holds the animated elements and their ancestors, so a subtree outside it has no
    // target and can be skipped.
    if (!inside && !branches.contains(element.serial()))
        return;
    // Ancestors count as well, because a reference to a group also shows the animated child within
    // it.
    if (const std::optional<QString> id = element.attribute(u"id"))
        ids.insert(*id);
    for (const Element& child : element.children())
        collectAnimatedIDs(child, inside, targets, branches, ids);
}

// These elements can name the element they animate in an href. That is no drawn use of it, and
// counting it would keep such pictures from being split.
bool isAnimationElement(const QString& name)
{
    return name.startsWith(u"animate") || name == u"set" || name == u"mpath";
}

// Characters that continue a name after "#"; in "url(#a)" the name ends at the bracket. A colour
// such as "#fff" also yields a token, which matters only if animated content has the id "fff".
bool isReferenceCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' || c == u':';
}

// Every "#name" token of `text`, charged to `budget` first.
void scanReferences(const QString& text, Budget& budget, QSet<QString>& tokens)
{
    // Whole units only: 200 bytes cost 3 and 63 cost nothing. A text skipped for lack of budget is
    // not taken as free of references, since hasAnimatedReference() treats a spent budget as a
    // hit.
    if (!budget.charge(text.toUtf8().size() / referenceBytesPerUnit))
        return;
    for (qsizetype at = text.indexOf(u'#'); at >= 0; at = text.indexOf(u'#', at)) {
        qsizetype end = at + 1;
        while (end < text.size() && isReferenceCharacter(text[end]))
            ++end;
        tokens.insert(text.mid(at + 1, end - at - 1));
        // The search goes on at the character that ended the name, so in "#a#b" the second "#" is
        // found too.
        at = end;
    }
}

// Visits the whole tree and not just the animated branches, because a still element may refer to
// an animated one.
void collectReferences(const Element& element, Budget& budget, QSet<QString>& tokens)
{
    if (!isAnimationElement(element.name())) {
        for (const auto& [name, value] : element.attributes())
            scanReferences(value, budget, tokens);
        if (element.name() == u"style")
            scanReferences(element.text(), budget, tokens);
    }
    for (const Element& child : element.children())
        collectReferences(child, budget, tokens);
}

// A reference somewhere names animated content, or the budget ran out looking.
bool hasAnimatedReference(const SVGImage& image, const QSet<int>& targets, Budget& budget)
{
    QSet<QString> ids;
    // Animated content drawn a second time through a reference would have to change inside another
    // layer, where no piece stands for it. Such a picture is not split.
    collectAnimatedIDs(image.root(), false, targets, image.animations().branches, ids);
    if (ids.isEmpty())
        return false;
    QSet<QString> tokens;
    collectReferences(image.root(), budget, tokens);
    return budget.over() || ids.intersects(tokens);
}

// A stroke with a non-scaling vector effect keeps its width while its shape is scaled, which a
// scaled bitmap cannot imitate. Any mention in the subtree counts, whatever its value.
bool mentionsVectorEffect(const Element& element)
{
    const std::optional<QString> style = element.attribute(u"style");
    if (element.animated().contains(u"vector-effect") || element.attributes().contains(u"vector-effect")
        || (style && style->contains(u"vector-effect")))
        return true;
    return std::any_of(element.children().begin(), element.children().end(), mentionsVectorEffect);
}

// Rules are not matched against elements here: one mention in any style element keeps every piece
// of the picture from being moved.
bool styleElementsMentionVectorEffect(const Element& element)
{
    if (element.name() == u"style" && element.text().contains(u"vector-effect"))
        return true;
    return std::any_of(element.children().begin(), element.children().end(), styleElementsMentionVectorEffect);
}

// A piece can be moved when a transform and an opacity on its bitmap reproduce all of its
// animation; otherwise it has to be redrawn.
bool canMove(const Element& piece, const SVGImage& image)
{
    const svg::AnimationSet& set = image.animations();
    const QSet<QString>& movable = SVGLayers::movableProperties();
    // An animated descendant changes pixels within the piece, which moving the bitmap as a whole
    // cannot show.
    if (std::any_of(piece.children().begin(), piece.children().end(),
                    [&](const Element& child) { return set.branches.contains(child.serial()); }))
        return false;
    // One unsuitable animation is enough: a piece that animates both "transform" and "fill" is
    // redrawn.
    for (const svg::Animation& animation : set.animations)
        if (animation.target == piece.serial() && !movable.contains(animation.attribute))
            return false;
    for (const svg::CSSAnimation& animation : set.css) {
        if (animation.target != piece.serial())
            continue;
        // Every declaration in every keyframe has to be movable, as any of them may apply at some
        // time.
        for (const svg::StyleSheet::Keyframe& frame : animation.frames)
            if (frame.declarations)
                for (const svg::Declaration& declaration : *frame.declarations)
                    if (!movable.contains(declaration.name))
                        return false;
    }
    return !mentionsVectorEffect(piece) && !styleElementsMentionVectorEffect(image.root());
}

// The working state of one split.
struct Split {
    // Borrowed from the caller, which must keep all three alive for as long as the split is in
    // use.
    const SVGImage& image;
    const QSet<int>& targets;
    Budget& budget;
    // Maps the serial of a piece to its number, which is also its index in `kinds`.
    QHash<int, int> pieces;
    std::vector<SVGLayers::Kind> kinds;
    // Serials of the root and of the groups whose children were looked at one by one; they become
    // m_paths.
    QSet<int> opened;
    bool stop = false;

    // Goes through the children of an opened element in document order, so piece numbers follow
    // painting order. Still children get no number and are left to the still layers between the
    // pieces.
    void collectPieces(const Element& element, const Style& style, const std::vector<Element>& ancestors)
    {
        std::vector<Element> inner = ancestors;
        inner.push_back(element);
        for (const Element& child : element.children()) {
            if (stop)
                return;
            if (!image.animations().branches.contains(child.serial()) || svg::isUndrawnName(child.name()))
                continue;
            const Style childStyle = Style::cascade(child, style, image.sheet(), inner, budget);
            // A plain group that only contains animation is opened, which keeps its still children
            // out of the piece. A group that is animated itself or has an effect stays together as
            // one piece.
            if ((child.name() == u"g" || child.name() == u"a") && !targets.contains(child.serial())
                && isNeutral(childStyle)) {
                opened.insert(child.serial());
                collectPieces(child, childStyle, inner);
                continue;
            }
            // Tested before adding, so exactly maxPieces pieces are allowed; one more makes run()
            // fail and the picture is drawn whole.
            if (int(kinds.size()) == SVGLayers::maxPieces) {
                stop = true;
                return;
            }
            pieces.insert(child.serial(), int(kinds.size()));
            kinds.push_back(canMove(child, image) ? SVGLayers::Kind::moved : SVGLayers::Kind::redrawn);
        }
    }

    // Splits the picture; false when it must be drawn whole.
    bool run()
    {
        const Element& root = image.root();
        opened.insert(root.serial());
        // An animated root changes the whole picture, leaving nothing still to separate.
        if (targets.contains(root.serial()))
            return false;
        // An effect on the root applies to all content at once and could not be spread over
        // layers.
        if (!isNeutral(Style::cascade(root, Style(), image.sheet(), {}, budget)))
            return false;
        if (hasAnimatedReference(image, targets, budget))
            return false;
        collectPieces(root, Style::cascade(root, Style(), image.sheet(), {}, budget), {});
        return !stop;
    }
};

// How much the transform scales areas, with mirroring ignored: scaling by 2 and 3 gives 6, and by
// -2 and 3 also 6.
double determinant(const QTransform& t)
{
    return std::abs(t.m11() * t.m22() - t.m12() * t.m21());
}

// The rectangle grown outward to whole pixels at `scale`.
QRectF snapped(const QRectF& rect, double scale)
{
    // Edges on whole pixels keep the bitmap from being shifted by part of a pixel. At scale 2, the
    // span 0.3 to 1.2 is 0.6 to 2.4 pixels, grows to 0 to 3 and comes back as 0 to 1.5.
    const double x0 = std::floor(scale * rect.left());
    const double y0 = std::floor(scale * rect.top());
    const double x1 = std::ceil(scale * rect.right());
    const double y1 = std::ceil(scale * rect.bottom());
    return QRectF(x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale);
}

// Runs a drawing under what is left of `budget` and charges its work there.
template <typename Draw>
void drawWithin(Budget& budget, const Draw& draw)
{
    // A budget may be overspent already, so the remainder is kept from going below 0.
    svg::Drawing drawing(std::max<qint64>(budget.limit() - budget.spent(), 0));
    draw(drawing);
    budget.charge(drawing.budget.spent());
}

}  // namespace

// canMove() compares animated names with this set. A property belongs here only if its effect can
// be expressed by the transform and opacity of a Placement; any other would leave a moved bitmap
// out of date.
const QSet<QString>& SVGLayers::movableProperties()
{
    static const QSet<QString> names{QStringLiteral("transform"), QStringLiteral("opacity"),
                                     QStringLiteral("transform-origin"), QStringLiteral("transform-box"),
                                     QStringLiteral("translate"), QStringLiteral("rotate"), QStringLiteral("scale")};
    return names;
}

SVGLayers::SVGLayers(const SVGImage& image) : m_image(image)
{
    Budget budget(workBudget);
    const QSet<int> targets = animationTargets(image.animations());
    Split split{image, targets, budget, {}, {}, {}, false};
    const int rootSerial = image.root().serial();
    // A failed run may have left some pieces behind, so all three results are replaced together:
    // the root becomes piece 0 and no group is opened.
    if (!split.run()) {
        split.pieces = {{rootSerial, 0}};
        split.kinds = {Kind::redrawn};
        split.opened.clear();
    }
    m_pieces = split.pieces;
    m_paths = split.opened;
    // A still layer goes below each piece and one more on top. Two pieces give still 0, piece 0,
    // still 1, piece 1, still 2.
    for (int n = 0; n < int(split.kinds.size()); ++n) {
        if (!isWholeImage())
            m_layers.push_back({Kind::still, Only::still(n), {}});
        m_layers.push_back({split.kinds[size_t(n)], Only::piece(n), {}});
    }
    if (!isWholeImage())
        m_layers.push_back({Kind::still, Only::still(int(split.kinds.size())), {}});
    // Needs the finished layers and pieces, because it probes the layers by index.
    takeReferences(budget);
    // When the budget ran out, pieces or measurements may be incomplete, so the split is dropped
    // in favour of one redrawn layer.
    if (budget.over()) {
        m_pieces = {{rootSerial, 0}};
        m_paths.clear();
        m_layers = {{Kind::redrawn, Only::piece(0), {}}};
    }
    // Comes last because takeReferences() can still turn a moved layer into a redrawn one.
    collectTargets(targets);
}

// Picks for each moved layer the time at which its bitmap will be drawn, preferring one where the
// piece appears large, since a bitmap loses less when shrunk than when enlarged.
void SVGLayers::takeReferences(Budget& budget)
{
    const std::optional<double> duration = m_image.duration();
    // An animation that never ends, or lasts longer than referenceSpan, is examined over its first
    // referenceSpan only.
    const double span = duration && *duration <= referenceSpan ? *duration : referenceSpan;
    for (int i = 0; i < int(m_layers.size()); ++i) {
        Layer& layer = m_layers[size_t(i)];
        if (layer.kind != Kind::moved)
            continue;
        std::optional<Reference> best;
        for (int k = 0; k < referenceSamples; ++k) {
            // Dividing by one less than the number of samples puts the first at 0 and the last
            // exactly at `span`.
            const double t = span * k / (referenceSamples - 1);
            const std::optional<Measure> measure = probe(i, m_image.frame(t, budget), budget);
            if (!measure)
                continue;
            const double det = determinant(measure->placement.transform);
            // placement() inverts the reference transform, so one that flattens the piece to
            // almost nothing cannot serve.
            if (det <= minDeterminant)
                continue;
            if (!best || det > determinant(best->transform) * referenceGain)
                best = Reference{t, measure->placement.transform};
        }
        // With no usable time there is nothing to move from, so the layer is redrawn for each new
        // look.
        if (best)
            layer.reference = best;
        else
            layer.kind = Kind::redrawn;
    }
}

// Lists for each redrawn layer the animated elements whose values decide how it looks;
// lookStrings() reads these lists.
void SVGLayers::collectTargets(const QSet<int>& targets)
{
    std::map<int, std::vector<int>> byPiece;
    const QSet<int>& branches = m_image.animations().branches;
    const std::function<void(const Element&, std::optional<int>)> walk = [&](const Element& element,
                                                                             std::optional<int> piece) {
        // The outermost piece claims everything below it, so a serial is filed under one piece at
        // most.
        if (!piece && m_pieces.contains(element.serial()))
            piece = m_pieces.value(element.serial());
        if (piece && targets.contains(element.serial()))
            byPiece[*piece].push_back(element.serial());
        // Within a piece all children are followed; outside, only branches that lead to an
        // animation.
        for (const Element& child : element.children())
            if (piece || branches.contains(child.serial()))
                walk(child, piece);
    };
    walk(m_image.root(), std::nullopt);
    for (int i = 0; i < int(m_layers.size()); ++i) {
        const Layer& layer = m_layers[size_t(i)];
        if (layer.kind != Kind::redrawn || layer.only.kind != Only::Kind::piece)
            continue;
        // A whole picture takes all targets, including those the walk would not file under a
        // piece.
        std::vector<int> list = isWholeImage() ? std::vector<int>(targets.begin(), targets.end())
                                               : byPiece[layer.only.number];
        // The order of a QSet is unspecified. Sorting gives the look strings a fixed order, which
        // looks() needs to compare them.
        std::sort(list.begin(), list.end());
        m_redrawnTargets[i] = list;
    }
}

Cut SVGLayers::cutFor(Only only, bool loose) const
{
    Cut cut;
    cut.pieces = m_pieces;
    cut.paths = m_paths;
    cut.only = only;
    cut.loose = loose;
    return cut;
}

// Measures where a piece stands in a frame, and how much it covers, by running the renderer with a
// Probe attached. Still layers and bad indexes give none.
std::optional<SVGLayers::Measure> SVGLayers::probe(int layer, const SVGImage& frame, Budget& budget) const
{
    if (layer < 0 || layer >= int(m_layers.size()) || m_layers[size_t(layer)].only.kind != Only::Kind::piece)
        return std::nullopt;
    svg::Probe probe;
    Cut cut = cutFor(m_layers[size_t(layer)].only, false);
    cut.probe = &probe;
    drawWithin(budget, [&](svg::Drawing& drawing) {
        // Nothing of the piece is painted: a one-pixel target under a wide clip
        // measures in the picture's own coordinates.
        QImage target(1, 1, QImage::Format_ARGB32_Premultiplied);
        svg::Canvas canvas(target, drawing.rasters,
                           QRectF(-probeExtent, -probeExtent, 2 * probeExtent, 2 * probeExtent));
        svg::Renderer renderer(frame, canvas, 1, drawing);
        renderer.cut = &cut;
        renderer.drawDocument();
    });
    if (!probe.placement)
        return std::nullopt;
    // A piece without a measured area is taken to reach everywhere, so clipping it to the viewport
    // later gives the whole viewport.
    const QRectF infinite(-1e300, -1e300, 2e300, 2e300);
    return Measure{*probe.placement, probe.area.value_or(infinite)};
}

SVGImage SVGLayers::schemed(const SVGImage& image, bool dark) const
{
    // Without scheme rules both schemes look alike, and the copy of the sheet made by withScheme()
    // is saved.
    if (!image.usesColorScheme())
        return image;
    return image.withScheme(dark ? svg::StyleSheet::Scheme::dark : svg::StyleSheet::Scheme::light);
}

// Draws the part of `document` that `cut` selects within `rect`, at `scale` pixels per unit. The
// result is empty when the size is unusable, the budget is spent or the raster cannot be had.
SVGLayers::LayerImage SVGLayers::drawLayer(const QRectF& rect, double scale, const SVGImage& document, const Cut& cut,
                                           Budget& budget) const
{
    const double width = std::ceil(scale * rect.width());
    const double height = std::ceil(scale * rect.height());
    // These tests must precede the casts below, since converting a double that is not finite or
    // too large to int is undefined.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1
        || width * height > double(maxLayerPixels) || budget.over())
        return {};
    QImage target(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (target.isNull())
        return {};
    target.fill(Qt::transparent);
    // The translation is applied to points before the scale, so the corner of `rect` lands on
    // pixel 0,0. With a corner at (10, 20) and scale 2, the point (11, 20) goes to (2, 0).
    QTransform transform = QTransform::fromScale(scale, scale);
    transform.translate(-rect.left(), -rect.top());
    drawWithin(budget, [&](svg::Drawing& drawing) {
        svg::drawPicture(document, target, transform, drawing, m_patterns.get(), &cut);
    });
    return {target, rect};
}

std::optional<QRect> SVGLayers::alphaBounds(const QImage& image)
{
    // The rows are read as QRgb below, which holds only for 32-bit pixels; without an alpha
    // channel there is nothing to find.
    if (image.depth() != 32 || !image.hasAlphaChannel())
        return std::nullopt;
    int left = image.width();
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        while (first < image.width() && qAlpha(row[first]) == 0)
            ++first;
        // Leaving empty rows here also guarantees that the backward search below meets a visible
        // pixel before the row's start.
        if (first == image.width())
            continue;
        int last = image.width() - 1;
        while (qAlpha(row[last]) == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    if (top < 0)
        return std::nullopt;
    // Both ends are inclusive, so columns 3 to 5 give a width of 3.
    return QRect(left, top, right - left + 1, bottom - top + 1);
}

SVGLayers::LayerImage SVGLayers::cropToAlphaBounds(const QImage& image, double scale, const QRectF& frame)
{
    if (image.isNull())
        return {};
    const std::optional<QRect> bounds = alphaBounds(image);
    if (!bounds)
        return {};
    // A deep copy, so the small image does not keep the large one's memory in use.
    QImage cut = image.copy(*bounds);
    if (cut.isNull())
        return {};
    // Pixel offsets are turned back into user units: a frame starting at 10 with 6 empty columns
    // at scale 2 gives a left edge of 13.
    return {cut, QRectF(frame.left() + bounds->x() / scale, frame.top() + bounds->y() / scale,
                        bounds->width() / scale, bounds->height() / scale)};
}

// Draws in two passes: a coarse preview finds where the piece is, then only that part is drawn at
// full scale. The layer must have a reference.
SVGLayers::LayerImage SVGLayers::renderMoved(const Layer& layer, bool dark, double scale, Budget& budget) const
{
    // The bitmap has to show the piece at its reference time, because placement() expresses later
    // positions relative to that moment.
    const SVGImage document = schemed(m_image.frame(layer.reference->time, budget), dark);
    const Cut cut = cutFor(layer.only, true);
    const double w = m_image.size().width();
    const double h = m_image.size().height();
    // Three times the picture's size each way with the picture in the middle, because a piece may
    // lie outside the view at its reference time and move in later.
    const QRectF around(-w, -h, 3 * w, 3 * h);
    const double previewScale = std::min(std::sqrt(previewPixels / (around.width() * around.height())), 1.0);
    const LayerImage preview = drawLayer(around, previewScale, document, cut, budget);
    const LayerImage shown = cropToAlphaBounds(preview.image, previewScale, around);
    if (shown.isEmpty())
        return {};
    // Two preview pixels and one unit on each side allow for edges too fine for the preview; at a
    // preview scale of 0.5 that is 5 units. The second crop removes what was not needed.
    const double margin = 2 / previewScale + 1;
    const QRectF rect = snapped(shown.frame.adjusted(-margin, -margin, margin, margin), scale);
    const LayerImage final = drawLayer(rect, scale, document, cut, budget);
    return cropToAlphaBounds(final.image, scale, rect);
}

SVGLayers::Rendered SVGLayers::renderLayers(bool dark, double scale, std::stop_token stop) const
{
    Rendered rendered;
    // One entry per layer, so indexes match m_layers. Redrawn layers stay empty here and get their
    // bitmaps from looks().
    rendered.images.resize(m_layers.size());
    if (!std::isfinite(scale) || !(scale > 0))
        return rendered;
    Budget budget(workBudget, std::move(stop));
    const SVGImage document = schemed(m_image, dark);
    const QRectF viewport(QPointF(0, 0), m_image.size());
    qint64 pixels = 0;
    for (size_t i = 0; i < m_layers.size(); ++i) {
        const Layer& layer = m_layers[i];
        LayerImage& image = rendered.images[i];
        if (layer.kind == Kind::still) {
            const LayerImage whole = drawLayer(viewport, scale, document, cutFor(layer.only, false), budget);
            image = cropToAlphaBounds(whole.image, scale, viewport);
        } else if (layer.kind == Kind::moved && layer.reference) {
            image = renderMoved(layer, dark, scale, budget);
        }
        pixels += image.pixels();
        // The limit applies to the sum of all layers. Past it every bitmap is dropped and the flag
        // set, so the caller never gets part of a stack.
        if (pixels > maxPicturePixels)
            return {std::vector<LayerImage>(m_layers.size()), true};
    }
    return rendered;
}

// `layer` must be a valid index, as it is used before probe() checks it. Layers without a
// reference give none.
std::optional<Placement> SVGLayers::placement(int layer, const SVGImage& frame, Budget& budget) const
{
    const std::optional<Reference>& reference = m_layers[size_t(layer)].reference;
    if (!reference)
        return std::nullopt;
    const std::optional<Measure> measure = probe(layer, frame, budget);
    if (!measure)
        return std::nullopt;
    // The left factor of a QTransform product applies first: the reference position is undone,
    // then the current one applied. A piece drawn at scale 2 and now at scale 3 gets 1.5. Opacity
    // is passed on as measured.
    return Placement{reference->transform.inverted() * measure->placement.transform, measure->placement.opacity};
}

// One motions() call shares this among its layers, so its limits hold for the call and not for
// each layer.
struct SVGLayers::Sampling {
    Budget budget{workBudget};
    int counter = 0;

    // Counts `samples` more; false when that passes the call's bound.
    bool count(qint64 samples)
    {
        // Stopping at one past the bound keeps the int from overflowing and makes every later
        // count fail too.
        counter = int(std::min<qint64>(counter + samples, maxSamples + 1));
        return counter <= maxSamples;
    }
};

// Samples evenly spaced placements, all or none. From 0 to 2 with 4 intervals the grid is 0, 0.5,
// 1, 1.5, 2 and the midpoints are 0.25, 0.75, 1.25, 1.75.
std::optional<std::vector<Placement>> SVGLayers::sampleSpan(int layer, double from, double to, int intervals,
                                                            bool midpoints, Sampling& sampling) const
{
    if (!sampling.count(intervals + 1) || sampling.budget.over())
        return std::nullopt;
    const int count = midpoints ? intervals : intervals + 1;
    std::vector<Placement> samples;
    samples.reserve(size_t(count));
    for (int j = 0; j < count; ++j) {
        if (j > 0 && sampling.budget.over())
            return std::nullopt;
        const double t = from + (to - from) * (j + (midpoints ? 0.5 : 0.0)) / intervals;
        const std::optional<Placement> sample = placement(layer, m_image.frame(t, sampling.budget), sampling.budget);
        if (!sample)
            return std::nullopt;
        samples.push_back(*sample);
    }
    return samples;
}

// Samples a span at `rate` when that takes few enough intervals. A longer span tries the grids of
// coarseSteps in turn and keeps the first on which straight interpolation comes close enough.
std::optional<std::vector<Placement>> SVGLayers::sampleMotion(int layer, double from, double to, double rate,
                                                              Sampling& sampling) const
{
    // An empty span is a success with no samples, unlike a span that could not be sampled. A
    // missing intro or loop relies on this.
    if (from >= to)
        return std::vector<Placement>();
    const double intervals = std::ceil((to - from) * rate);
    if (!std::isfinite(intervals))
        return std::nullopt;
    // At least two intervals are used, so even a very short span has a sample inside it.
    if (intervals <= maxSpanIntervals)
        return sampleSpan(layer, from, to, std::max(int(intervals), 2), false, sampling);
    for (const int steps : coarseSteps) {
        // A grid that cannot be had ends the motion; midpoints that cannot
        // be had, or disagree, move on to the finer grid.
        const std::optional<std::vector<Placement>> grid = sampleSpan(layer, from, to, steps, false, sampling);
        if (!grid)
            return std::nullopt;
        const std::optional<std::vector<Placement>> middle = sampleSpan(layer, from, to, steps, true, sampling);
        if (middle && midpointsAgree(*grid, *middle))
            return grid;
    }
    return std::nullopt;
}

// Compares each sampled midpoint with the mean of its two neighbours, which is what interpolating
// the grid would show there.
bool SVGLayers::midpointsAgree(const std::vector<Placement>& grid, const std::vector<Placement>& midpoints) const
{
    const double w = m_image.size().width();
    const double h = m_image.size().height();
    // Checking the corners covers the picture's whole area for affine transforms, as the distance
    // between two such maps is largest at a corner.
    const QPointF corners[] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    for (size_t i = 0; i < midpoints.size() && i + 1 < grid.size(); ++i) {
        const Placement& m = midpoints[i];
        const Placement& a = grid[i];
        const Placement& b = grid[i + 1];
        // Written as a negation so that a NaN counts as disagreement; the distance test below does
        // the same.
        if (!(std::abs(m.opacity - (a.opacity + b.opacity) / 2) < midpointOpacity))
            return false;
        for (const QPointF& corner : corners) {
            const QPointF mean = (a.transform.map(corner) + b.transform.map(corner)) / 2;
            const QPointF offset = m.transform.map(corner) - mean;
            if (!(std::hypot(offset.x(), offset.y()) < midpointDistance))
                return false;
        }
    }
    return true;
}

// Keyed by layer index. A moved layer without a common cycle, or whose samples cannot be had, is
// left out and does not spoil the others.
std::map<int, SVGLayers::Motion> SVGLayers::motions(double rate) const
{
    std::map<int, Motion> motions;
    Sampling sampling;
    for (int i = 0; i < int(m_layers.size()); ++i) {
        const Layer& layer = m_layers[size_t(i)];
        if (layer.kind != Kind::moved || layer.only.kind != Only::Kind::piece)
            continue;
        // Looks a serial up by its piece number, the reverse of how the hash is keyed; -1 stands
        // for no match.
        const int serial = m_pieces.key(layer.only.number, -1);
        if (serial < 0)
            continue;
        const std::optional<svg::AnimationCycle> cycle =
            svg::cycle({serial}, m_image.animations().animations, m_image.animations().css);
        if (!cycle)
            continue;
        const std::optional<std::vector<Placement>> intro = sampleMotion(i, 0, cycle->start, rate, sampling);
        if (!intro)
            continue;
        // Covers one period from the end of the intro: a start of 1.5 and a period of 2 sample 1.5
        // to 3.5. Without a period the span is empty, and so is the loop.
        const std::optional<std::vector<Placement>> loop =
            sampleMotion(i, cycle->start, cycle->start + cycle->period.value_or(0), rate, sampling);
        if (!loop)
            continue;
        motions[i] = Motion{cycle->start, cycle->period, *intro, *loop};
    }
    return motions;
}

std::map<int, Placement> SVGLayers::placements(const std::optional<std::set<int>>& layers, double t,
                                               std::stop_token stop) const
{
    std::map<int, Placement> found;
    Budget budget(placementBudget, std::move(stop));
    // The frame is made once and probed for every layer asked for, so all placements belong to the
    // same time.
    const SVGImage frame = m_image.frame(t, budget);
    for (int i = 0; i < int(m_layers.size()); ++i) {
        if (layers && !layers->contains(i))
            continue;
        if (m_layers[size_t(i)].only.kind != Only::Kind::piece)
            continue;
        if (const std::optional<Placement> sample = placement(i, frame, budget))
            found[i] = *sample;
    }
    return found;
}

// Writes down the sampled values of one element for comparison, as in "7
// fill=red;style:opacity=0.5". The prefix keeps a CSS property apart from an attribute of the same
// name.
QString SVGLayers::lookString(int serial, const svg::Attributes& values, const svg::Attributes& styles)
{
    QStringList entries;
    for (const auto& [name, value] : values)
        entries.append(name + u'=' + value);
    for (const auto& [name, value] : styles)
        entries.append(QStringLiteral("style:") + name + u'=' + value);
    return QString::number(serial) + u' ' + entries.join(u';');
}

SVGLayers::Looks SVGLayers::lookStrings(double t, Budget& budget) const
{
    const svg::SampledValues values = svg::sampleAnimations(m_image, t);
    const svg::SampledValues styles = svg::sampleCSSAnimations(m_image, t, budget);
    Looks looks;
    for (const auto& [layer, serials] : m_redrawnTargets) {
        QStringList& list = looks[layer];
        for (const int serial : serials)
            list.append(lookString(serial, values.value(serial), styles.value(serial)));
    }
    return looks;
}

// Redraws the redrawn layers whose look differs from `previous`. Looks hold neither scheme nor
// scale, so after a change of either the caller has to pass an empty `previous` to get new
// bitmaps.
SVGLayers::Redrawn SVGLayers::looks(double t, bool dark, double scale, const Looks& previous,
                                    std::stop_token stop) const
{
    Budget budget(workBudget, std::move(stop));
    Redrawn redrawn;
    redrawn.looks = lookStrings(t, budget);
    for (int i = 0; i < int(m_layers.size()); ++i) {
        if (m_layers[size_t(i)].kind != Kind::redrawn)
            continue;
        const auto before = previous.find(i);
        const auto now = redrawn.looks.find(i);
        // An unchanged layer gets no entry in `images`, which differs from an entry with an empty
        // bitmap, meaning that nothing was drawn.
        if (!previous.empty() && before != previous.end() && now != redrawn.looks.end() && before->second == now->second)
            continue;
        redrawn.images[i] = renderRedrawnLayer(i, t, dark, scale, budget);
    }
    return redrawn;
}

SVGLayers::LayerImage SVGLayers::renderRedrawnLayer(int layer, double t, bool dark, double scale, Budget& budget) const
{
    if (!std::isfinite(scale) || !(scale > 0))
        return {};
    const SVGImage document = schemed(m_image.frame(t, budget), dark);
    const QRectF viewport(QPointF(0, 0), m_image.size());
    QRectF area = viewport;
    // A whole picture needs no probing. Otherwise the drawing shrinks to the measured part within
    // the viewport, or stays at the full viewport if nothing was measured.
    if (!isWholeImage())
        if (const std::optional<Measure> measure = probe(layer, document, budget))
            area = measure->area.intersected(viewport);
    // A piece entirely outside the viewport ends here with an empty bitmap.
    if (area.isNull() || !(area.width() > 0) || !(area.height() > 0))
        return {};
    const QRectF rect = snapped(area, scale);
    return drawLayer(rect, scale, document, cutFor(m_layers[size_t(layer)].only, false), budget);
}

}  // namespace verrin
