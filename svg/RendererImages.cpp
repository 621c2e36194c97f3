// Image elements: pictures from inline data addresses only, raster
// pictures decoded within their bounds and nested SVG pictures drawn by a
// renderer of their own, each read once per drawing.

#include "svg/Renderer.h"

#include "svg/AspectRatio.h"
#include "svg/DataAddress.h"
#include "svg/Length.h"
#include "svg/RasterPicture.h"
#include "svg/SVGError.h"
#include "svg/Words.h"

#include <cmath>

namespace verrin::svg {

namespace {

// SVG pictures drawn inside SVG pictures nest at most this deep below the
// top picture: each level may hold pictures of its own.
constexpr int maxPictureNesting = 2;

// The local string owns the characters the view points at, so it has to live through the parse.
AspectRatio aspectOf(const Element& element)
{
    const std::optional<QString> text = element.attribute(u"preserveAspectRatio");
    return AspectRatio::parse(text ? std::optional<QStringView>(*text) : std::nullopt);
}

}  // namespace

void Renderer::drawImage(const Element& element)
{
    const std::optional<DataAddress> address = readDataAddress(element.attribute(u"href"));
    if (!address)
        return;
    // A prefix test, so parameters after the type, such as ;base64, still match. Other types go to
    // drawRaster, where the header decides whether they can be decoded.
    if (address->header.startsWith(u"data:image/svg+xml"))
        drawSVGData(address->bytes, element);
    else
        drawRaster(address->bytes, element);
}

// One given side sets the other by the picture's ratio: for a 400 by 200 picture, width 100 gives
// 100 by 50. A picture of no height counts as square, and a ratio of 0 gives height 0 rather than
// a division by zero.
QSizeF Renderer::imageSize(const Element& element, QSizeF intrinsic) const
{
    const std::optional<double> width = lengthAttribute(element, u"width", viewport.width());
    const std::optional<double> height = lengthAttribute(element, u"height", viewport.height());
    const double ratio = intrinsic.height() > 0 ? intrinsic.width() / intrinsic.height() : 1;
    if (width && height)
        return {*width, *height};
    if (width)
        return {*width, ratio > 0 ? *width / ratio : 0};
    if (height)
        return {ratio * *height, *height};
    return intrinsic;
}

void Renderer::drawRaster(const QByteArray& bytes, const Element& element)
{
    // The serial is paired with its document because nested pictures share this cache. The two -1
    // values fill the size fields that drawSVGData uses for sized reads.
    const auto key = std::tuple(static_cast<const void*>(image), element.serial(), -1.0, -1.0);
    std::shared_ptr<PictureCache::Entry>& entry = drawing->pictures.entries[key];
    if (!entry) {
        // Stored before decoding, so a failed or refused picture is remembered as an entry without
        // a raster and not tried again.
        entry = std::make_shared<PictureCache::Entry>();
        const std::optional<RasterPicture::Header> header = RasterPicture::header(bytes);
        if (header && RasterPicture::isDecodable(*header)) {
            entry->pixels = header->pixels;
            // The header gives the size, so the cost is known before decoding: 1000 by 800 pixels
            // cost 8000. Later drawings of the cached picture pay the same.
            if (budget().charge(qint64(header->pixels.width()) * header->pixels.height() / 100))
                if (std::optional<QImage> decoded = RasterPicture::decode(bytes, *header))
                    entry->raster = drawing->rasters.adopt(std::move(*decoded));
        }
        if (!entry->raster)
            return;
    } else if (!entry->raster || !budget().charge(qint64(entry->pixels.width()) * entry->pixels.height() / 100)) {
        return;
    }
    const QSizeF size = imageSize(element, QSizeF(entry->pixels));
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    const QRectF box(lengthAttribute(element, u"x", viewport.width()).value_or(0),
                     lengthAttribute(element, u"y", viewport.height()).value_or(0), size.width(), size.height());
    const QRectF source(QPointF(0, 0), QSizeF(entry->pixels));
    // The fitted picture can be smaller than the box or spill over it, hence the clip. A 400 by
    // 200 picture centred whole in a 100 by 100 box is scaled by 0.25 and sits 25 below the top.
    const QRectF placed = viewBoxTransform(source, box, aspectOf(element)).mapRect(source);
    canvas->save();
    canvas->clipToRect(box);
    canvas->drawImage(entry->raster->image, placed);
    canvas->restore();
}

// A picture may be read twice: once to learn its size, and again with the drawn size if it has
// none of its own.
void Renderer::drawSVGData(const QByteArray& bytes, const Element& element)
{
    if (depth >= maxPictureNesting)
        return;
    const auto read = [&](std::optional<QSizeF> fallback) -> std::shared_ptr<const SVGImage> {
        const auto key = std::tuple(static_cast<const void*>(image), element.serial(),
                                    fallback ? fallback->width() : -1.0, fallback ? fallback->height() : -1.0);
        std::shared_ptr<PictureCache::Entry>& entry = drawing->pictures.entries[key];
        if (!entry) {
            // Stored first, so a refused charge or a failed parse leaves an entry without a
            // picture, and later calls return null at once.
            entry = std::make_shared<PictureCache::Entry>();
            if (fallback && !budget().charge(bytes.size() / 64))
                return nullptr;
            try {
                entry->svg = std::make_shared<const SVGImage>(SVGImage::read(bytes, SVGImage::EmbeddedFonts::ignored, fallback));
            } catch (const SVGError&) {
            }
        }
        return entry->svg;
    };
    std::shared_ptr<const SVGImage> picture = read(std::nullopt);
    if (!picture)
        return;
    const QSizeF size = imageSize(element, picture->size());
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    // If the sized read is refused or fails, the first reading is drawn.
    if (!picture->hasOwnSize())
        if (std::shared_ptr<const SVGImage> sized = read(size))
            picture = sized;
    const QRectF box(lengthAttribute(element, u"x", viewport.width()).value_or(0),
                     lengthAttribute(element, u"y", viewport.height()).value_or(0), size.width(), size.height());
    // The nested renderer works on the same canvas and the same drawing, so its work counts
    // against the same budget. Its greater depth is what ends the nesting.
    Renderer nested(*picture, *canvas, rasterScale, *drawing);
    nested.depth = depth + 1;
    canvas->save();
    // The clip precedes the concat because the box is in the outer element's units.
    canvas->clipToRect(box);
    canvas->concat(viewBoxTransform(QRectF(QPointF(0, 0), picture->size()), box, aspectOf(element)));
    nested.drawDocument();
    canvas->restore();
}

}  // namespace verrin::svg
