// SVG bytes from a page: reading, loading with its style sheets and the
// cascade of every element must never crash, and the tree must stay within
// the reader's limits.

#include "svg/SVGError.h"
#include "svg/SVGImage.h"
#include "svg/SVGTreeText.h"
#include "svg/XMLReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace verrin;

namespace {

// The number of elements under `element` and its own, checking the depth.
int count(const svg::Element& element, int depth)
{
    if (depth > svg::XMLReader::maxDepth)
        std::abort();
    int elements = 1;
    for (const svg::Element& child : element.children())
        elements += count(child, depth + 1);
    return elements;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const SVGImage image = SVGImage::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)),
                                              SVGImage::EmbeddedFonts::allowed);
        if (count(image.root(), 1) > svg::XMLReader::maxElements)
            std::abort();
        if (image.sheet().rules().size() > size_t(svg::StyleSheet::maxRules) || image.size().width() < 1
            || image.size().height() < 1)
            std::abort();
        svg::treeText(image);
        svg::Budget budget(SVGImage::drawingBudget);
        for (auto id = image.elements().keyBegin(); id != image.elements().keyEnd(); ++id)
            image.style(*id, budget);
    } catch (const svg::SVGError&) {
    }
    return 0;
}
