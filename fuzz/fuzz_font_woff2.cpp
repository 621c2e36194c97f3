// WOFF2 containers: the directory, the Brotli stream and the glyph transform.
// The signature is forced, so every input reaches the WOFF2 reader.

#include "fonts/EmbeddedFonts.h"
#include "fonts/FontFile.h"

#include <cstddef>
#include <cstdint>

using namespace verrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.size() >= 4)
        bytes.replace(0, 4, "wOF2");
    FontBudget budget{0, EmbeddedFonts::fontBudget};
    try {
        FontFile::read(bytes, budget);
    } catch (const FontFailure&) {
    }
    return 0;
}
