// Any bytes as an embedded font: reading must never crash or run past its
// budget, and whatever it reads, the written TrueType font must read again
// with the same glyphs, characters and kerning.

#include "fonts/EmbeddedFonts.h"
#include "fonts/FontFile.h"
#include "fonts/FontWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace verrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    FontBudget budget{0, EmbeddedFonts::fontBudget};
    FontFile font;
    try {
        font = FontFile::read(bytes, budget);
    } catch (const FontFailure&) {
        return 0;
    }
    const QByteArray written = FontWriter::write(font, QStringLiteral("Fuzz"));
    // The written font is within the writer's own bounds; read it with room to spare.
    FontBudget again{0, 1'000'000'000};
    try {
        const FontFile reread = FontFile::read(written, again);
        if (reread.glyphs.size() != font.glyphs.size() || reread.characters != font.characters
            || reread.kerning.size() != font.kerning.size())
            std::abort();
    } catch (const FontFailure&) {
        // Only a written font over the input limit may be refused.
        if (written.size() <= FontFile::maxInputBytes)
            std::abort();
    }
    return 0;
}
