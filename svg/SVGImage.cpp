/*
 * Turns SVG bytes into a picture that can be drawn, rasterized or asked about by element id.
 * read() parses the tree, settles the size, rewrites viewport units against that size and then
 * walks the tree once for ids and style sheets; animations and fonts come last because they are
 * built from what the walk found. load() wraps read() and turns an SVGError into null, while
 * render() chooses a pixel size and hands over to draw(). ancestors() and style() later answer
 * from the id table and the child paths stored by the walk.
 */
#include "svg/SVGImage.h"

#include "svg/Length.h"
#include "svg/Renderer.h"
#include "svg/SVGError.h"
#include "svg/Numbers.h"
#include "svg/ViewportUnits.h"
#include "svg/XMLReader.h"

#include <algorithm>
#include <cmath>

namespace verrin {

using namespace svg;

namespace {

// One width or height of the root: a positive length that is no percentage,
// in user units with 16 per em; else `fallback`.
double lengthSize(const Element& root, QStringView name, double fallback)
{
    const std::optional<QString> text = root.attribute(name);
    // The parsed view points into `text`, so that string has to stay alive until the parse is
    // done.
    const std::optional<Length> length = Length::parse(text ? std::optional<QStringView>(*text) : std::nullopt);
    // Written as a negation so that a NaN value also takes the fallback.
    if (!length || length->unit == Length::Unit::percent || !(length->value > 0))
        return fallback;
    // Percentages have already returned, so the base of 0 is never used. Only a parsed length is
    // capped here; the fallback goes back as it came.
    return std::min(length->resolved(0, 16), SVGImage::maxDimension);
}

// Accepts percentages too, which lets intrinsicSize() tell a length that is present but unusable
// from one that is absent.
bool parsesAsLength(const Element& root, QStringView name)
{
    const std::optional<QString> text = root.attribute(name);
    return text && Length::parse(*text);
}

// Applies the same tests as lengthSize(), so a size counts as the picture's own only where
// lengthSize() would take the attribute over the fallback.
bool isPositiveAbsolute(const Element& root, QStringView name)
{
    const std::optional<QString> text = root.attribute(name);
    const std::optional<Length> length = text ? Length::parse(*text) : std::nullopt;
    return length && length->unit != Length::Unit::percent && length->value > 0;
}

// A copy of the tree with viewport units rewritten in every attribute but
// "href" and in every text.
Element resolvingViewportUnits(const Element& element, double width, double height)
{
    Element::Data data = element.data();
    std::vector<Attributes::Entry> attributes;
    for (const auto& [name, value] : data.attributes)
        attributes.emplace_back(name, name == u"href" ? value : replacingViewportUnits(value, width, height));
    data.attributes = Attributes(std::move(attributes));
    for (Element::Content& entry : data.content)
        if (entry.isText())
            entry.text = replacingViewportUnits(entry.text, width, height);
    for (Element& child : data.children)
        child = resolvingViewportUnits(child, width, height);
    return Element(std::move(data));
}

}  // namespace

// Only SVGError becomes null; any other exception, such as a failed allocation, reaches the
// caller.
std::shared_ptr<const SVGImage> SVGImage::load(const QByteArray& data, EmbeddedFonts fonts)
{
    try {
        return std::make_shared<const SVGImage>(read(data, fonts));
    } catch (const SVGError&) {
        return nullptr;
    }
}

void SVGImage::draw(QImage& target, const QTransform& transform, std::stop_token stop) const
{
    // Each call starts with the full drawingBudget, so work spent on an earlier draw does not
    // shorten this one.
    Drawing drawing(drawingBudget, std::move(stop));
    drawPicture(*this, target, transform, drawing, nullptr);
}

std::optional<QImage> SVGImage::render(double scale, std::stop_token stop) const
{
    // Clamping NaN would give NaN back, so finiteness is tested first. Infinity becomes 1 as well,
    // not 64.
    double s = std::isfinite(scale) ? std::clamp(scale, 0.01, 64.0) : 1;
    const double width = m_size.width();
    const double height = m_size.height();
    // Both sides scale with s, so the excess is taken out by a square root. A 5000 by 5000 picture
    // at scale 1 has 25,000,000 pixels; s becomes 0.8192, about 4096 pixels a side.
    if (s * s * width * height > maxRenderPixels)
        s *= std::sqrt(maxRenderPixels / (s * s * width * height));
    const int pixelsWide = std::max(1, int(std::ceil(width * s)));
    const int pixelsHigh = std::max(1, int(std::ceil(height * s)));
    QImage target(pixelsWide, pixelsHigh, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull())
        return std::nullopt;
    // A new QImage has undefined pixels, and the picture is painted over what is there.
    target.fill(Qt::transparent);
    draw(target, QTransform::fromScale(s, s), stop);
    // A stopped drawing may have left the raster half painted, so it is dropped. `stop` is copied
    // into draw() above because it is still needed here.
    if (stop.stop_requested())
        return std::nullopt;
    return target;
}

SVGImage SVGImage::read(QByteArrayView data, EmbeddedFonts fonts, std::optional<QSizeF> fallbackSize)
{
    SVGImage image;
    image.m_root = XMLReader::read(data);
    const Element& root = image.m_root;
    const std::optional<QString> viewBox = root.attribute(u"viewBox");
    // A viewBox is enough alone, but a width without a height is not.
    image.m_hasOwnSize = parseViewBox(viewBox ? std::optional<QStringView>(*viewBox) : std::nullopt)
        || (isPositiveAbsolute(root, u"width") && isPositiveAbsolute(root, u"height"));
    image.m_size = intrinsicSize(root);
    // The fallback replaces both sides, even one the root gives: width="100" with no height and no
    // viewBox, under a fallback of 640 by 480, becomes 640 by 480.
    if (fallbackSize && !image.m_hasOwnSize && fallbackSize->width() > 0 && fallbackSize->height() > 0
        && std::isfinite(fallbackSize->width()) && std::isfinite(fallbackSize->height()))
        image.m_size = QSizeF(std::min(fallbackSize->width(), maxDimension), std::min(fallbackSize->height(), maxDimension));
    // The byte search spares most pictures the copy of the tree. The rewrite has to come before
    // the walk, which keeps pointers into m_root and stores elements and sheets from it.
    if (data.contains("vw") || data.contains("vh") || data.contains("vmin") || data.contains("vmax"))
        image.m_root = resolvingViewportUnits(image.m_root, image.m_size.width(), image.m_size.height());
    // A plain substring test, so "oklab(" and "oklch(" match too, as does a mention in a comment.
    image.m_wideGamut = data.contains("color(") || data.contains("lab(") || data.contains("lch(");

    // Ids and style sheets, in document order; the walk keeps its own stack
    // of child positions.
    auto sheet = std::make_shared<StyleSheet>();
    // `element` points into image.m_root, which must not change until the walk ends. `path` lists
    // child positions from the root: {0, 1} is the second child of the root's first child.
    struct Visit {
        const Element* element;
        std::vector<int> path;
    };
    std::vector<Visit> pending{{&image.m_root, {}}};
    while (!pending.empty()) {
        Visit visit = std::move(pending.back());
        pending.pop_back();
        const Element& element = *visit.element;
        // The first element with an id wins, and both tables are filled together so that they hold
        // the same keys.
        if (const std::optional<QString> id = element.attribute(u"id"); id && !image.m_elements.contains(*id)) {
            image.m_elements.insert(*id, element);
            image.m_places.insert(*id, visit.path);
        }
        if (element.name() == u"style") {
            const std::optional<QString> type = element.attribute(u"type");
            if (!type || *type == u"text/css")
                sheet->append(StyleSheet::parse(element.text()));
        }
        // Children are pushed last to first, so the first one is popped next and the walk keeps
        // document order, on which both the id rule and the order of the sheets depend.
        for (size_t i = element.children().size(); i-- > 0;) {
            std::vector<int> path = visit.path;
            path.push_back(int(i));
            pending.push_back({&element.children()[i], std::move(path)});
        }
    }
    image.m_sheet = std::move(sheet);
    image.m_animations = std::make_shared<const AnimationSet>(AnimationSet::collect(image.m_root, image.m_elements, *image.m_sheet));
    image.m_allowsEmbeddedFonts = fonts == EmbeddedFonts::allowed;
    // The name is qualified because inside this class plain EmbeddedFonts means the enum.
    if (image.m_allowsEmbeddedFonts && !image.m_sheet->fontFaces().empty())
        image.m_fonts = std::make_shared<verrin::EmbeddedFonts>(image.m_sheet->fontFaces());
    return image;
}

SVGImage SVGImage::withScheme(StyleSheet::Scheme scheme) const
{
    SVGImage image = *this;
    // The sheet is shared with other copies of the picture, so the scheme is set on a copy of it;
    // everything else stays shared.
    auto sheet = std::make_shared<StyleSheet>(*m_sheet);
    sheet->setScheme(scheme);
    image.m_sheet = std::move(sheet);
    return image;
}

std::vector<Element> SVGImage::ancestors(const QString& id) const
{
    std::vector<Element> list;
    const auto place = m_places.constFind(id);
    if (place == m_places.constEnd())
        return list;
    // Starts from m_root, so in a picture made by frame() the ancestors carry the sampled values.
    Element current = m_root;
    // Each step adds the element before going down, so the element with the id is left out. The
    // path {2, 0} gives the root and its third child; the root's own empty path gives an empty
    // list.
    for (int position : *place) {
        list.push_back(current);
        if (position < 0 || size_t(position) >= current.children().size())
            break;
        current = current.children()[size_t(position)];
    }
    return list;
}

Style SVGImage::style(const QString& id, Budget& budget) const
{
    Style style;
    const std::vector<Element> chain = ancestors(id);
    // Each style inherits from the one before it, so the chain must run from the root down;
    // first(i) passes just the elements above chain[i].
    for (size_t i = 0; i < chain.size(); ++i)
        style = Style::cascade(chain[i], style, *m_sheet, std::span(chain).first(i), budget);
    const auto element = m_elements.constFind(id);
    if (element == m_elements.constEnd())
        return style;
    return Style::cascade(*element, style, *m_sheet, chain, budget);
}

namespace svg {

std::optional<QRectF> parseViewBox(std::optional<QStringView> text)
{
    const std::vector<double> values = numbers(text.value_or(QStringView()));
    if (values.size() != 4 || !(values[2] > 0) || !(values[3] > 0))
        return std::nullopt;
    return QRectF(values[0], values[1], values[2], values[3]);
}

bool isEmptyViewBox(std::optional<QStringView> text)
{
    const std::vector<double> values = numbers(text.value_or(QStringView()));
    // "0 0 0 50" passes, while "0 0 -1 0" does not, because a negative side makes the box invalid,
    // not empty.
    return values.size() == 4 && values[2] >= 0 && values[3] >= 0 && (values[2] == 0 || values[3] == 0);
}

QSizeF intrinsicSize(const Element& root)
{
    const std::optional<QString> viewBoxText = root.attribute(u"viewBox");
    const std::optional<QRectF> viewBox = parseViewBox(viewBoxText ? std::optional<QStringView>(*viewBoxText) : std::nullopt);
    double width = 0;
    double height = 0;
    if (!viewBox) {
        width = lengthSize(root, u"width", 300);
        height = lengthSize(root, u"height", 150);
    } else {
        width = lengthSize(root, u"width", viewBox->width());
        height = lengthSize(root, u"height", viewBox->height());
        // A missing side follows the viewBox ratio: width 50 with a viewBox of 200 by 100 gives
        // height 25. A percentage counts as given, so width="50%" with height="40" gives 200 by
        // 40.
        const bool hasWidth = parsesAsLength(root, u"width");
        const bool hasHeight = parsesAsLength(root, u"height");
        if (hasWidth && !hasHeight)
            height = width * viewBox->height() / viewBox->width();
        else if (hasHeight && !hasWidth)
            width = height * viewBox->width() / viewBox->height();
    }
    // At least one unit a side, so code that divides by the size never meets 0.
    return QSizeF(std::max(width, 1.0), std::max(height, 1.0));
}

}  // namespace svg

}  // namespace verrin
