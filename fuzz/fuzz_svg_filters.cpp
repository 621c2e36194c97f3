// Filter chains drawn: the input is the content of a filter element (its
// primitives, their attributes and children), after one byte that picks how
// the filter is placed (units, colour space, region, scale). Every chain
// must be drawn without a crash and within the drawing's limits.

#include "svg/SVGImage.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace verrin;

namespace {

// The filtered shapes and how the filter is applied, one picked per input.
constexpr const char* hosts[] = {
    "<filter id='f'>%1</filter><rect x='8' y='8' width='48' height='40' fill='#3080c0' stroke='red' filter='url(#f)'/>",
    "<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='64' height='64' "
    "color-interpolation-filters='sRGB'>%1</filter><circle cx='32' cy='32' r='20' fill='green' filter='url(#f)'/>",
    "<filter id='f' primitiveUnits='objectBoundingBox' x='-50%' y='-50%' width='200%' height='200%'>%1</filter>"
    "<g filter='url(#f)'><rect width='30' height='30' fill='blue'/><line x1='0' y1='50' x2='60' y2='50' "
    "stroke='black'/></g>",
    "<filter id='f'>%1</filter><g transform='scale(3) rotate(20)'><path d='M2 2 L20 4 L8 18 Z' fill='orange' "
    "filter='url(#f)'/></g>",
};
constexpr int hostCount = int(sizeof(hosts) / sizeof(hosts[0]));

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QString chain = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString svg = u"<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                        "width='64' height='64'><circle id='c' cx='10' cy='10' r='6' fill='purple'/>"_qs
        + QString::fromLatin1(hosts[data[0] % hostCount]).arg(chain) + u"</svg>"_qs;
    const auto image = SVGImage::load(svg.toUtf8(), SVGImage::EmbeddedFonts::ignored);
    if (!image)
        return 0;
    const std::optional<QImage> drawn = image->render(data[0] >= 128 ? 2 : 1);
    if (drawn && (drawn->width() > 128 || drawn->height() > 128))
        std::abort();
    return 0;
}
