// Path data from a "d" attribute: parsing with vertices, walking and the
// zero-length rewrite must never crash and must keep their bounds.

#include "svg/PathData.h"
#include "svg/PathWalker.h"

#include "base/UnicodeText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace verrin::svg;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = verrin::decodeUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<PathData::Vertex> vertices;
    const Path path = PathData::parse(text, &vertices);
    // An arc may add four curves per command; nothing else adds more than two elements.
    if (path.elements().size() > size_t(4 * PathData::maxCommands + 1))
        std::abort();
    const PathWalker walker(PathData::strokable(path));
    if (qsizetype(walker.points().size()) > PathWalker::maxPoints || !std::isfinite(walker.length()))
        std::abort();
    for (double fraction : {0.0, 0.25, 0.5, 1.0})
        if (const auto place = walker.point(walker.length() * fraction); place && !std::isfinite(place->angle))
            std::abort();
    path.toPainterPath();
    return 0;
}
