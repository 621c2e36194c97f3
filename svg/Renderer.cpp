/*
 * Walks an SVG element tree and paints it on a Canvas. drawPicture() sets up a Renderer and
 * drawDocument() places the root; from there drawElement() recurses, styling an element, applying
 * transform, clip, mask and layer in that order, and leaving the rest to drawContent(), which
 * picks a routine by element name. The members `viewport`, `contextPaints` and `inUse` describe
 * the current place in the walk, so nested drawing that changes one puts it back. Canvas state is
 * bracketed by save() and restore(), and a work budget and the remaining stack bound the
 * recursion.
 */
#include "svg/Renderer.h"

#include "svg/AspectRatio.h"
#include "svg/CSSTransform.h"
#include "svg/Length.h"
#include "svg/Numbers.h"
#include "svg/TextMeasure.h"
#include "svg/Transform.h"
#include "svg/Words.h"

#include <QLocale>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace verrin::svg {

namespace {

// A shape with one colour paint and nothing drawn over it paints each pixel
// once, so its opacity can go into that paint: the pixels a layer would
// give, without the layer's raster and compositing.
bool paintsEachPixelOnce(const Element& element, const Style& style)
{
    static constexpr std::array<const char16_t*, 7> shapes{u"rect", u"circle", u"ellipse", u"line",
                                                          u"polyline", u"polygon", u"path"};
    if (style.blendMode || style.isolated || style.filter || style.filterFunctions || style.markerStart
        || style.markerMid || style.markerEnd)
        return false;
    if (std::none_of(shapes.begin(), shapes.end(), [&](const char16_t* shape) { return element.name() == shape; }))
        return false;
    const bool fills = style.fill.kind() != Paint::Kind::none;
    // Equal means both paints or neither. With both, the stroke covers part of the fill, and
    // fading each separately would let the fill show through the stroke.
    if (fills == (style.stroke.kind() != Paint::Kind::none))
        return false;
    const Paint::Kind paint = fills ? style.fill.kind() : style.stroke.kind();
    return paint == Paint::Kind::color || paint == Paint::Kind::currentColor;
}

// Languages the user reads, lower-case, as the conditions compare them.
const QStringList& userLanguages()
{
    // Languages compared per element.
    constexpr qsizetype maxLanguages = 16;
    // Built once, on first use, and kept for the life of the process, so a later change of the
    // system's languages goes unnoticed.
    static const QStringList languages = [] {
        QStringList list;
        for (const QString& language : QLocale::system().uiLanguages()) {
            if (list.size() >= maxLanguages)
                break;
            list.push_back(language.toLower());
        }
        return list;
    }();
    return languages;
}

// The view points into `text`, which has to outlive it. A temporary passed here lasts only to the
// end of the full expression.
std::optional<QStringView> viewOf(const std::optional<QString>& text)
{
    return text ? std::optional<QStringView>(*text) : std::nullopt;
}

}  // namespace

// Tells which elements draw nothing where they stand in the tree. Some are still reached by
// reference: drawUse() handles a symbol itself because drawElement() would turn it away. The
// comparison is case-sensitive.
bool isUndrawnName(QStringView name)
{
    static const QSet<QString> names{
        QStringLiteral("defs"),          QStringLiteral("symbol"),        QStringLiteral("linearGradient"),
        QStringLiteral("radialGradient"), QStringLiteral("clipPath"),     QStringLiteral("mask"),
        QStringLiteral("pattern"),       QStringLiteral("marker"),        QStringLiteral("style"),
        QStringLiteral("title"),         QStringLiteral("desc"),          QStringLiteral("metadata"),
        QStringLiteral("filter"),        QStringLiteral("script"),        QStringLiteral("foreignObject"),
        QStringLiteral("font"),          QStringLiteral("font-face"),     QStringLiteral("cursor"),
        QStringLiteral("view"),          QStringLiteral("animate"),       QStringLiteral("set"),
        QStringLiteral("animateTransform"), QStringLiteral("animateMotion"), QStringLiteral("animateColor"),
        QStringLiteral("mpath")};
    return names.contains(name.toString());
}

// Writes the geometry a style sets over the attributes of the same name, so the drawing code has
// to read attributes only. Just the properties listed for the element's name count: `r` on a rect
// is ignored. An element with nothing to override is returned as it came.
Element applyingGeometry(const Element& element, const QMap<QString, QString>& geometry)
{
    if (geometry.isEmpty())
        return element;
    static const QHash<QString, QStringList> owned{
        {QStringLiteral("rect"),
         {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height"),
          QStringLiteral("rx"), QStringLiteral("ry")}},
        {QStringLiteral("circle"), {QStringLiteral("cx"), QStringLiteral("cy"), QStringLiteral("r")}},
        {QStringLiteral("ellipse"),
         {QStringLiteral("cx"), QStringLiteral("cy"), QStringLiteral("rx"), QStringLiteral("ry")}},
        {QStringLiteral("path"), {QStringLiteral("d")}},
        {QStringLiteral("image"),
         {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height")}},
        {QStringLiteral("foreignObject"),
         {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height")}},
    };
    const auto names = owned.constFind(element.name());
    if (names == owned.constEnd())
        return element;
    Element::Data data = element.data();
    bool changed = false;
    for (auto entry = geometry.constBegin(); entry != geometry.constEnd(); ++entry)
        if (names->contains(entry.key())) {
            data.attributes.set(entry.key(), entry.value());
            changed = true;
        }
    return changed ? Element(std::move(data)) : element;
}

// Bytes left between this frame and the low end of the thread's stack, which grows downwards. The
// end is looked up once per thread. When it cannot be found the result is 0, which the callers
// compare with `stackMargin` and treat as exhausted, so they refuse to recurse rather than risk an
// overflow.
std::size_t remainingStack()
{
    thread_local const char* lowest = [] {
        pthread_attr_t attributes;
        void* address = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstack(&attributes, &address, &size);
            pthread_attr_destroy(&attributes);
        }
        return static_cast<const char*>(address);
    }();
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    return lowest && here > lowest ? std::size_t(here - lowest) : 0;
}

// Reduces a style to what a clip shape contributes, its filled outline: opaque black, filled by
// the clip rule, with no stroke, effects, markers or text lines. It has to run after the cascade,
// which would otherwise set these again. Display and visibility are left alone, so hidden shapes
// stay out of the clip.
void Renderer::drawAsClip(Style& style)
{
    style.fill = Paint::color({0, 0, 0, 1});
    style.fillOpacity = 1;
    style.fillRule = style.clipRule;
    style.stroke = Paint::none();
    style.opacity = 1;
    style.filter.reset();
    style.filterFunctions.reset();
    style.mask.reset();
    style.blendMode.reset();
    style.markerStart.reset();
    style.markerMid.reset();
    style.markerEnd.reset();
    style.underline = style.overline = style.lineThrough = false;
}

// A missing attribute and one that does not parse both give none, so a caller's value_or() default
// covers the two cases alike.
std::optional<double> lengthAttribute(const Element& element, QStringView name, double reference, double fontSize)
{
    const std::optional<QString> text = element.attribute(name);
    const std::optional<Length> length = text ? Length::parse(*text) : std::nullopt;
    if (!length)
        return std::nullopt;
    return length->resolved(reference, fontSize);
}

// Accepts only references within the document: "#a" gives "a", while "#" alone or anything before
// the "#" gives none. "#a%20b" gives "a b", but "#50%" keeps its id "50%" since the escape is not
// whole.
std::optional<QString> localReference(const std::optional<QString>& href)
{
    if (!href)
        return std::nullopt;
    const QStringView text = trimmedSpace(*href);
    if (text.size() < 2 || text.front() != u'#')
        return std::nullopt;
    const QStringView id = text.sliced(1);
    if (!id.contains(u'%'))
        return id.toString();
    // Percent-decoded only when every escape is whole and the bytes are UTF-8.
    const QByteArray bytes = id.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '%'
            && (i + 2 >= bytes.size() || !std::isxdigit(uchar(bytes[i + 1])) || !std::isxdigit(uchar(bytes[i + 2]))))
            return id.toString();
    const QByteArray decoded = QByteArray::fromPercentEncoding(bytes);
    const QString text16 = QString::fromUtf8(decoded);
    // Bytes that are not UTF-8 turn into replacement characters, so encoding the text again no
    // longer gives the same bytes. "%FF" fails this comparison and stays as written.
    return text16.toUtf8() == decoded ? text16 : id.toString();
}

// Converts `target` in place when its format differs, so the caller's image may come back in
// another format than it had.
void drawPicture(const SVGImage& image, QImage& target, const QTransform& transform, Drawing& drawing,
                 PatternCache* patterns, const Cut* cut)
{
    if (target.format() != QImage::Format_ARGB32_Premultiplied)
        target = target.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Canvas canvas(target, drawing.rasters);
    canvas.setTransform(transform);
    Renderer renderer(image, canvas, 1, drawing);
    renderer.patternCache = patterns;
    renderer.cut = cut;
    renderer.drawDocument();
}

Renderer::Renderer(const SVGImage& image, Canvas& canvas, double rasterScale, Drawing& drawing)
    : image(&image), canvas(&canvas), rasterScale(rasterScale), drawing(&drawing)
{
}

// Guards following a reference. An id already in `inUse` would form a cycle, and the depth and
// stack limits stop long chains that never repeat. The caller inserts the id on entry and removes
// it on the way out.
bool Renderer::canEnter(const QString& id) const
{
    return !inUse.contains(id) && inUse.size() < maxReferenceDepth && remainingStack() > stackMargin;
}

// The length SVG measures percentages against when they belong to neither width nor height: a
// viewport of 300 by 400 gives the root of 125,000, about 353.6.
double Renderer::diagonal() const
{
    return std::sqrt((viewport.width() * viewport.width() + viewport.height() * viewport.height()) / 2);
}

void Renderer::drawDocument()
{
    const Element& root = image->root();
    const std::optional<QString> viewBox = root.attribute(u"viewBox");
    if (isEmptyViewBox(viewOf(viewBox)))
        return;
    // Taken before the root's own transform and viewBox are added, so it holds only what the
    // caller of the drawing set.
    hostCTM = canvas->transform();
    canvas->save();
    if (const std::optional<QString> transform = root.attribute(u"transform"))
        if (const std::optional<QTransform> parsed = parseTransform(*transform))
            canvas->concat(*parsed);
    // The clip comes after the root's transform and before the viewBox's, because `box` is in the
    // picture's own size, not in viewBox units. A loose cut goes without it, so its content may
    // reach past the picture's edge.
    const QRectF box(QPointF(0, 0), image->size());
    if (!cut || !cut->loose)
        canvas->clipToRect(box);
    if (const std::optional<QRectF> view = parseViewBox(viewOf(viewBox))) {
        canvas->concat(viewBoxTransform(*view, box, AspectRatio::parse(viewOf(root.attribute(u"preserveAspectRatio")))));
        // From here on lengths are resolved in the units of the viewBox, not in those of the
        // picture's size.
        viewport = view->size();
    } else {
        viewport = image->size();
    }
    drawElement(root, Style(), {}, true);
    canvas->restore();
}

// Decides whether a partial drawing includes an element, and sets `piece` when the element starts
// a wanted piece. It depends on being called in document order, as `piecesPassed` tells which
// pieces an element comes after. Without a cut, or once inside a piece, everything passes.
bool Renderer::passesCut(const Element& element, std::optional<int>& piece)
{
    if (!cut || insidePiece)
        return true;
    if (const auto found = cut->pieces.constFind(element.serial()); found != cut->pieces.cend()) {
        // Counted even when the piece is not wanted. After piece 2 the count is 3, and the
        // elements that follow are judged by that number whether or not piece 2 was drawn.
        piecesPassed = *found + 1;
        if (!cut->only.isPiece(*found))
            return false;
        piece = *found;
        return true;
    }
    return cut->paths.contains(element.serial()) || cut->only.isStill(piecesPassed);
}

// Draws one element and, through drawContent(), what is below it. Returns before save() leave the
// canvas untouched; every return after it has to call restore(), or the transform and clip would
// leak into the next sibling.
void Renderer::drawElement(const Element& original, const Style& inherited, const std::vector<Element>& ancestors,
                           bool asRoot)
{
    if (!asRoot && isUndrawnName(original.name()))
        return;
    std::optional<int> piece;
    if (!passesCut(original, piece))
        return;
    // drawPiece() calls back into this method for the same element, now with `insidePiece` set, so
    // the second pass gets no piece and goes on to draw.
    if (piece) {
        drawPiece(original, inherited, ancestors, asRoot);
        return;
    }
    if (!budget().charge(10))
        return;
    if (remainingStack() <= stackMargin)
        return;
    Style style = Style::cascade(original, inherited, image->sheet(), ancestors, budget());
    // The flag is used up by the first element styled, the piece itself; its descendants keep
    // their own opacity.
    if (opaqueRoot) {
        style.opacity = 1;
        opaqueRoot = false;
    }
    if (clipping)
        drawAsClip(style);
    const Element element = applyingGeometry(original, style.geometry);
    // Written as a negation so that an opacity that is not a number also counts as invisible.
    if (!style.displayed || !(style.opacity > 0))
        return;
    canvas->save();
    if (!passesConditions(element)) {
        canvas->restore();
        return;
    }
    // The transform goes first, so clip and mask are applied in the element's own coordinates.
    applyTransform(element, style, asRoot);
    applyClip(element, style);
    if (style.mask && !applyMask(*style.mask, element)) {
        canvas->restore();
        return;
    }
    qint64 layerPixels = 0;
    Layer layer = Layer::none;
    // Only one of the two paints is present here, so scaling both is harmless. A fill opacity of
    // 0.5 under an opacity of 0.5 becomes 0.25, with no layer opened.
    if (paintsEachPixelOnce(element, style)) {
        style.fillOpacity *= style.opacity;
        style.strokeOpacity *= style.opacity;
    } else if (style.opacity < 1 || style.blendMode || style.isolated) {
        layer = openLayer(element, style, layerPixels);
        if (layer == Layer::refused) {
            canvas->restore();
            return;
        }
    }
    // A false result means no filter took charge of the content, which is then drawn directly.
    // Either way it lands in the layer opened above, so opacity and blending act on the filtered
    // result.
    if (!drawThroughFilter(element, style, ancestors, asRoot))
        drawContent(element, style, ancestors, asRoot);
    if (layer == Layer::opened) {
        canvas->endLayer();
        // Gives back the pixels openLayer() reported, so that layers opened later are not counted
        // together with one already closed.
        openLayerPixels -= layerPixels;
    }
    canvas->restore();
}

void Renderer::drawPiece(const Element& element, const Style& inherited, const std::vector<Element>& ancestors,
                         bool asRoot)
{
    if (cut->probe) {
        probePiece(element, inherited, ancestors, asRoot);
        return;
    }
    insidePiece = true;
    opaqueRoot = cut->loose;
    drawElement(element, inherited, ancestors, asRoot);
    // Cleared again here because drawElement() may return before it reaches the style and uses the
    // flag up.
    opaqueRoot = false;
    insidePiece = false;
}

// Measures a piece without painting it, by repeating drawElement()'s steps as far as the clip: the
// two have to stay in step for the placement to match the drawing. A piece that would not show is
// recorded with opacity 0. If the budget is spent, the probe is left as it was.
void Renderer::probePiece(const Element& original, const Style& inherited, const std::vector<Element>& ancestors,
                          bool asRoot)
{
    if (!budget().charge(10))
        return;
    const Style style = Style::cascade(original, inherited, image->sheet(), ancestors, budget());
    const Element element = applyingGeometry(original, style.geometry);
    canvas->save();
    applyTransform(element, style, asRoot);
    applyClip(element, style);
    const bool shown = style.displayed && style.opacity > 0 && passesConditions(element);
    // Transform and clip bounds have to be read before restore() discards them.
    cut->probe->placement = Placement{canvas->transform(), shown ? std::min(style.opacity, 1.0) : 0};
    cut->probe->area = canvas->deviceClipBounds();
    canvas->restore();
}

void Renderer::applyTransform(const Element& element, const Style& style, bool asRoot)
{
    // drawDocument() has already applied the root's transform, outside the viewBox; doing it here
    // would apply it twice.
    if (asRoot)
        return;
    std::optional<QRectF> box;
    static const QStringList boxes{QStringLiteral("fill-box"), QStringLiteral("stroke-box"),
                                   QStringLiteral("content-box"), QStringLiteral("border-box")};
    // The bounding box is worked out only when a CSS transform refers to one of these boxes.
    // Otherwise cssTransform() gets none and has just the viewport to go by.
    if (style.cssTransform && style.transformBox && boxes.contains(*style.transformBox))
        box = boundingBox(element);
    if (const std::optional<QTransform> transform = cssTransform(element, style, viewport, box))
        canvas->concat(*transform);
}

void Renderer::drawChildren(const Element& element, const Style& style, const std::vector<Element>& ancestors)
{
    std::vector<Element> inner = ancestors;
    inner.push_back(element);
    for (const Element& child : element.children())
        drawElement(child, style, inner, false);
}

// Chooses by name, with transform, clip, mask and layer already in place. A name not listed here
// ends in paintShape().
void Renderer::drawContent(const Element& element, const Style& style, const std::vector<Element>& ancestors,
                           bool asRoot)
{
    const QString& name = element.name();
    if ((name == u"svg" && asRoot) || name == u"g" || name == u"a") {
        drawChildren(element, style, ancestors);
    } else if (name == u"svg") {
        drawNestedViewport(element, style, ancestors);
    } else if (name == u"switch") {
        drawSwitch(element, style, ancestors);
    } else if (name == u"use") {
        // contextPaintsOf() reads the outer `contextPaints` before they are replaced, and the old
        // value returns afterwards so that siblings of the use do not see its paints.
        const std::optional<ContextPaints> previous = contextPaints;
        contextPaints = contextPaintsOf(style);
        drawUse(element, style);
        contextPaints = previous;
    } else if (name == u"text") {
        // A tspan may make itself visible inside hidden text, so hidden text is skipped only when
        // it has no tspan child.
        const bool hasSpan = std::any_of(element.children().begin(), element.children().end(),
                                         [](const Element& child) { return child.name() == u"tspan"; });
        if (!style.visible && !hasSpan)
            return;
        if (!budget().charge(element.textByteCount()))
            return;
        std::vector<Element> inner = ancestors;
        inner.push_back(element);
        drawText(element, style, inner);
    } else if (name == u"image") {
        if (!style.visible)
            return;
        const std::optional<QString> href = element.attribute(u"href");
        // Long references, such as pictures embedded as data, cost one unit per whole 1,024 bytes:
        // 3,000 bytes cost 2, and a short file name costs nothing.
        if (!budget().charge(href ? utf8Length(*href) / 1024 : 0))
            return;
        drawImage(element);
    } else {
        paintShape(element, style);
    }
}

void Renderer::drawNestedViewport(const Element& element, const Style& style, const std::vector<Element>& ancestors)
{
    const std::optional<QString> viewBoxText = element.attribute(u"viewBox");
    if (isEmptyViewBox(viewOf(viewBoxText)))
        return;
    const std::optional<QRectF> viewBox = parseViewBox(viewOf(viewBoxText));
    const AspectRatio aspect = AspectRatio::parse(viewOf(element.attribute(u"preserveAspectRatio")));
    const double x = lengthAttribute(element, u"x", viewport.width(), 16).value_or(0);
    const double y = lengthAttribute(element, u"y", viewport.height(), 16).value_or(0);
    // A missing width or height means the whole of the enclosing viewport. All four values have to
    // be resolved before enterViewport() replaces `viewport`, which they are measured against.
    const double width = lengthAttribute(element, u"width", viewport.width(), style.fontSize).value_or(viewport.width());
    const double height = lengthAttribute(element, u"height", viewport.height(), style.fontSize).value_or(viewport.height());
    if (!(width > 0) || !(height > 0))
        return;
    const QSizeF previous = enterViewport(QRectF(x, y, width, height), viewBox, aspect, style.overflowVisible);
    drawChildren(element, style, ancestors);
    viewport = previous;
}

// Moves canvas and `viewport` into a nested viewport and returns the old viewport for the caller
// to put back. The clip and transform are not undone here: they last until the restore() in the
// enclosing drawElement().
QSizeF Renderer::enterViewport(const QRectF& box, const std::optional<QRectF>& viewBox, const AspectRatio& aspect,
                               bool overflowVisible)
{
    // Clipped before the transform changes, since `box` is given in the outer coordinates.
    if (!overflowVisible)
        canvas->clipToRect(box);
    const QSizeF previous = viewport;
    if (viewBox) {
        canvas->concat(viewBoxTransform(*viewBox, box, aspect));
        viewport = viewBox->size();
    } else {
        canvas->concat(QTransform::fromTranslate(box.x(), box.y()));
        viewport = box.size();
    }
    return previous;
}

// Draws the first child whose conditions hold and no other. The choice is final even if that child
// then turns out not to be displayed.
void Renderer::drawSwitch(const Element& element, const Style& style, const std::vector<Element>& ancestors)
{
    std::vector<Element> inner = ancestors;
    inner.push_back(element);
    for (const Element& child : element.children()) {
        if (isUndrawnName(child.name()))
            continue;
        if (!budget().charge(1))
            return;
        if (passesConditions(child)) {
            drawElement(child, style, inner, false);
            return;
        }
    }
}

// Resolves context paints against those now in force, so a nested use hands on the outer paints
// rather than a reference that would point to itself. Outside any context they become none.
Renderer::ContextPaints Renderer::contextPaintsOf(const Style& style) const
{
    const auto replaced = [&](const Paint& paint) {
        if (paint.kind() == Paint::Kind::contextFill)
            return contextPaints ? contextPaints->fill : Paint::none();
        if (paint.kind() == Paint::Kind::contextStroke)
            return contextPaints ? contextPaints->stroke : Paint::none();
        return paint;
    };
    return {replaced(style.fill), replaced(style.stroke)};
}

void Renderer::drawUse(const Element& element, const Style& style)
{
    const std::optional<QString> id = localReference(element.attribute(u"href"));
    if (!id)
        return;
    const auto found = image->elements().constFind(*id);
    if (found == image->elements().constEnd() || !canEnter(*id))
        return;
    const Element& target = *found;
    // There is no return between this line and the removal at the end. One added there would leave
    // the id marked and block every later use of the same element.
    inUse.insert(*id);
    // Style rules match the referenced element where it stands in the
    // document, so a selector that names its parent or siblings holds for
    // every copy; its inherited values come from the use element.
    const std::vector<Element> ancestors = image->ancestors(*id);
    const double x = lengthAttribute(element, u"x", viewport.width(), 16).value_or(0);
    const double y = lengthAttribute(element, u"y", viewport.height(), 16).value_or(0);
    canvas->concat(QTransform::fromTranslate(x, y));
    if (target.name() == u"symbol") {
        const Style symbolStyle = Style::cascade(target, style, image->sheet(), ancestors, budget());
        const std::optional<QString> viewBoxText = target.attribute(u"viewBox");
        if (symbolStyle.displayed && !isEmptyViewBox(viewOf(viewBoxText))) {
            const std::optional<QRectF> viewBox = parseViewBox(viewOf(viewBoxText));
            const AspectRatio aspect = AspectRatio::parse(viewOf(target.attribute(u"preserveAspectRatio")));
            // The use element's own size wins, then the symbol's, then the full viewport. With a
            // viewport 200 wide, a symbol of width 50 and a use without a width, the result is 50.
            const auto side = [&](QStringView name, double reference) {
                if (const auto length = lengthAttribute(element, name, reference, symbolStyle.fontSize))
                    return *length;
                return lengthAttribute(target, name, reference, symbolStyle.fontSize).value_or(reference);
            };
            const double width = side(u"width", viewport.width());
            const double height = side(u"height", viewport.height());
            if (width > 0 && height > 0) {
                const QSizeF previous =
                    enterViewport(QRectF(0, 0, width, height), viewBox, aspect, symbolStyle.overflowVisible);
                std::vector<Element> inner = ancestors;
                inner.push_back(target);
                for (const Element& child : target.children())
                    drawElement(child, symbolStyle, inner, false);
                viewport = previous;
            }
        }
    } else if (target.name() == u"svg") {
        // Works on a copy, so the width and height given by this use do not reach the shared
        // element or its other uses. Passed on as a non-root svg, it is drawn as a nested
        // viewport.
        Element::Data data = target.data();
        for (const QStringView name : {u"width", u"height"})
            if (const std::optional<QString> value = element.attribute(name))
                data.attributes.set(name.toString(), *value);
        drawElement(Element(std::move(data)), style, ancestors, false);
    } else {
        drawElement(target, style, ancestors, false);
    }
    inUse.remove(*id);
}

// Evaluates the conditional attributes. The mere presence of requiredExtensions fails, whatever
// its value, and a systemLanguage that lists nothing fails too, while an element with neither
// attribute passes.
bool Renderer::passesConditions(const Element& element) const
{
    // Languages of one systemLanguage list that are compared.
    constexpr int maxListedLanguages = 16;
    if (element.attribute(u"requiredExtensions"))
        return false;
    const std::optional<QString> languages = element.attribute(u"systemLanguage");
    if (!languages)
        return true;
    QStringList listed;
    for (const QString& piece : languages->split(u',', Qt::SkipEmptyParts)) {
        if (listed.size() >= maxListedLanguages)
            break;
        listed.push_back(trimmedSpace(piece).toString().toLower());
    }
    for (const QString& language : listed) {
        if (language.isEmpty())
            continue;
        for (const QString& user : userLanguages())
            if (user == language || user.startsWith(language + u'-'))
                return true;
    }
    return false;
}

}  // namespace verrin::svg
