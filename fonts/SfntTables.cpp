// The sfnt table directory and the horizontal metrics.

#include "fonts/FontReaders_p.h"

#include <algorithm>

namespace verrin::FontReaders {

// Finds the tables worth keeping in an sfnt directory and turns hmtx bytes into an advance and an
// optional side bearing for each glyph. The tag lookup is shared with the WOFF and WOFF2 readers,
// so all three keep the same tables. The metrics reader must be told which hmtx form it gets, as
// the two lay out the same numbers differently.
std::optional<Table> keptTable(std::uint32_t tag)
{
    const auto found = std::find(keptTags.begin(), keptTags.end(), tag);
    if (found == keptTags.end())
        return std::nullopt;
    // The position in keptTags becomes the enum value, so both must stay in the same order.
    return Table(found - keptTags.begin());
}

Tables sfntTables(const FontBytes& font)
{
    Tables tables;
    const int numTables = font.u16(4);
    for (int i = 0; i < numTables; ++i) {
        const std::int64_t record = 12 + 16 * std::int64_t(i);
        const std::optional<Table> table = keptTable(font.tagOrZero(record));
        if (!table)
            continue;
        tables.set(*table, font.slice(font.u32(record + 8), font.u32(record + 12)));
    }
    return tables;
}

HorizontalMetrics horizontalMetrics(const FontBytes& hmtx, int glyphCount, int numberOfHMetrics, HmtxForm form)
{
    const int h = numberOfHMetrics;
    HorizontalMetrics metrics;
    metrics.advances.reserve(std::size_t(glyphCount));
    metrics.bearings.reserve(std::size_t(glyphCount));
    auto bearingAt = [&](std::int64_t offset) -> std::optional<int> {
        if (offset < 0 || offset > hmtx.count() - 2)
            return std::nullopt;
        return hmtx.i16(offset);
    };
    if (form == HmtxForm::plain) {
        for (int k = 0; k < glyphCount; ++k) {
            metrics.advances.push_back(hmtx.u16(4 * std::int64_t(std::min(k, h - 1))));
            // Glyphs from h on have no advance of their own, only a bearing after the h pairs:
            // with h = 3, glyph 4 repeats the advance at 8 and has its bearing at 14.
            metrics.bearings.push_back(bearingAt(k < h ? 4 * std::int64_t(k) + 2 : 4 * std::int64_t(h) + 2 * (k - h)));
        }
        return metrics;
    }
    const int flags = hmtx.byte(0);
    std::int64_t position = 1 + 2 * std::int64_t(h);
    for (int k = 0; k < glyphCount; ++k) {
        metrics.advances.push_back(hmtx.u16(1 + 2 * std::int64_t(std::min(k, h - 1))));
        const bool omitted = k < h ? (flags & 1) != 0 : (flags & 2) != 0;
        if (omitted) {
            metrics.bearings.push_back(std::nullopt);
            continue;
        }
        metrics.bearings.push_back(bearingAt(position));
        // Only a stored bearing moves the position. With h = 3 and just flag bit 0 set, glyph 3 is
        // the first to read, at 7.
        position += 2;
    }
    return metrics;
}

}  // namespace verrin::FontReaders
