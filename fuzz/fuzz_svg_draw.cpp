// SVG bytes from a page, drawn: every shape, paint, clip, mask, pattern,
// marker, image and text the picture asks for must be drawn without a
// crash, within the drawing's limits, into a small raster.

#include "svg/SVGImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace verrin;

namespace {

// Pixels along the longer side: small, so each input is quick to draw.
constexpr double drawnSide = 96;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto image = SVGImage::load(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                      SVGImage::EmbeddedFonts::ignored);
    if (!image)
        return 0;
    const double longer = std::max(image->size().width(), image->size().height());
    const std::optional<QImage> drawn = image->render(drawnSide / std::max(longer, 1.0));
    if (drawn && qint64(drawn->width()) * drawn->height() > SVGImage::maxRenderPixels)
        std::abort();
    return 0;
}
