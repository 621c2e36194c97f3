#include "svg/SVGImage.h"

namespace verrin {

std::shared_ptr<const SVGImage> SVGImage::load(const QByteArray&, EmbeddedFonts)
{
    // FIXME: the SVG reader is not built yet; until it is, no document loads
    // and every SVG picture takes the path of one that cannot be drawn.
    return nullptr;
}

}  // namespace verrin
