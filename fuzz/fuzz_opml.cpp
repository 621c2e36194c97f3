// OPML bytes from a server or a file: reading and the Markdown page must
// never crash, and the tree must stay within the nesting bound.

#include "Verrin/loading/outlines/OPML.h"
#include "Verrin/loading/outlines/OPMLMarkdown.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace verrin;

namespace {

int depth(const std::vector<OPML::Outline>& outlines)
{
    int deepest = 0;
    for (const OPML::Outline& outline : outlines)
        deepest = std::max(deepest, 1 + depth(outline.children));
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const OPML::Document document = OPML::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    FUZZ_CHECK(depth(document.outlines) <= OPML::maxOutlineDepth);
    opmlMarkdown(document.title, document.outlines);
    return 0;
}
