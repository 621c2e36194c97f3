// WOFF: an sfnt font whose tables are each stored whole or zlib-compressed.

#include "fonts/FontReaders_p.h"

#include <algorithm>

namespace verrin::FontReaders {

Tables woffTables(const FontBytes& font, FontBudget& budget)
{
    Tables tables;
    const int numTables = font.u16(12);
    std::int64_t total = 0;
    for (int i = 0; i < numTables; ++i) {
        const std::int64_t entry = 44 + 20 * std::int64_t(i);
        const std::optional<Table> table = keptTable(font.tagOrZero(entry));
        if (!table)
            continue;
        const std::int64_t offset = font.u32(entry + 4);
        const std::int64_t compLength = font.u32(entry + 8);
        const std::int64_t origLength = font.u32(entry + 12);
        if (total + origLength > maxDecompressedBytes)
            throw FontFailure::tooLarge("WOFF tables over 16 MiB together");
        // Compression never makes data larger: a table that claims so is a
        // lie meant to pass a size check.
        if (origLength < compLength)
            throw FontFailure::tooLarge("WOFF table longer compressed than original");
        budget.charge(std::max<std::int64_t>(origLength, 16) / 16);
        total += origLength;
        const FontBytes stored = font.slice(offset, compLength);
        if (compLength == origLength) {
            tables.set(*table, stored);
            continue;
        }
        if (compLength < 2)
            throw FontFailure::malformed("WOFF stream shorter than its zlib header");
        tables.set(*table, decompress(stored.slice(2, compLength - 2), Compression::zlib, origLength));
    }
    return tables;
}

}  // namespace verrin::FontReaders
