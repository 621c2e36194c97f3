// A CFF table with its Type 2 charstrings: INDEX and DICT parsing, the
// subroutines and the interpreter. The first two bytes give the glyph count,
// the rest is the table.

#include "fonts/EmbeddedFonts.h"
#include "fonts/FontReaders_p.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace verrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int glyphCount = std::max(1, data[0] << 8 | data[1]);
    const FontBytes table(QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2)));
    FontBudget budget{0, EmbeddedFonts::fontBudget};
    try {
        const auto outlines = FontReaders::cffOutlines(table, glyphCount, 1000, budget);
        if (int(outlines.size()) != glyphCount)
            std::abort();
    } catch (const FontFailure&) {
    }
    return 0;
}
