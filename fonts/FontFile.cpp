/*
 * Reads an embedded font into the neutral model. The signature picks the container reader, which
 * yields a set of tables; metrics, style, character map, outlines and kerning are then taken from
 * them in turn. The glyph count from maxp and the metrics from hhea and hmtx come first because
 * the later readers need them, and the character map comes before kerning, which is given the
 * mapped glyphs. One budget is handed through the costly steps, and a failure leaves by exception,
 * so no half-filled model is returned.
 */
#include "fonts/FontFile.h"

#include "fonts/FontReaders_p.h"

#include <algorithm>

namespace verrin {

using namespace FontReaders;

namespace {

constexpr int minUnitsPerEm = 16;
constexpr int maxUnitsPerEm = 16384;

struct Container {
    Tables tables;
    // Set only for a WOFF2 font whose reader hands back a transformed glyf table; outlines are
    // then built from it and not from glyf and loca.
    std::optional<FontBytes> transformedGlyf;
    HmtxForm hmtx = HmtxForm::plain;
};

Container readContainer(const FontBytes& input, FontBudget& budget)
{
    const std::uint32_t signature = input.tagOrZero(0);
    if (signature == fontTag("wOFF"))
        return {woffTables(input, budget), std::nullopt, HmtxForm::plain};
    if (signature == fontTag("wOF2")) {
        Woff2Font font = woff2Tables(input, budget);
        return {std::move(font.tables), std::move(font.transformedGlyf), font.hmtx};
    }
    if (signature == 0x00010000 || signature == fontTag("true") || signature == fontTag("OTTO"))
        return {sfntTables(input), std::nullopt, HmtxForm::plain};
    throw FontFailure::unsupported("not a WOFF, WOFF2, TrueType or OpenType font");
}

// The reference points into `tables`, so the container has to outlive every table taken from it.
const FontBytes& required(const Tables& tables, Table table)
{
    const FontBytes* bytes = tables.find(table);
    if (!bytes)
        throw FontFailure::malformed("a required table is missing");
    return *bytes;
}

}  // namespace

FontFile FontFile::read(const QByteArray& bytes, FontBudget& budget)
{
    if (bytes.size() > maxInputBytes)
        throw FontFailure::tooLarge("font over 2 MiB");
    // One unit per 64 bytes, and at least one: 10 bytes cost 1, 6400 bytes cost 100.
    budget.charge(bytes.size() < 64 ? 1 : bytes.size() / 64);
    const FontBytes input(bytes);
    const Container container = readContainer(input, budget);
    const Tables& tables = container.tables;

    const FontBytes& head = required(tables, Table::head);
    const FontBytes& maxp = required(tables, Table::maxp);
    const FontBytes& hhea = required(tables, Table::hhea);
    const FontBytes& hmtx = required(tables, Table::hmtx);
    const FontBytes& cmap = required(tables, Table::cmap);

    FontFile font;
    font.unitsPerEm = head.u16(18);
    if (font.unitsPerEm < minUnitsPerEm || font.unitsPerEm > maxUnitsPerEm)
        throw FontFailure::malformed("unitsPerEm outside 16...16384");
    const int glyphCount = maxp.u16(4);
    if (glyphCount == 0)
        throw FontFailure::malformed("font without glyphs");
    font.ascender = hhea.i16(4);
    font.descender = hhea.i16(6);
    font.lineGap = hhea.i16(8);
    const int numberOfHMetrics = hhea.u16(34);
    if (numberOfHMetrics == 0)
        throw FontFailure::malformed("hhea without horizontal metrics");
    HorizontalMetrics metrics = horizontalMetrics(hmtx, glyphCount, numberOfHMetrics, container.hmtx);
    // Only the advances are moved out; the bearings stay in `metrics` for aligning the outlines
    // below.
    font.advances = std::move(metrics.advances);

    // The style bits in head are the fallback; an OS/2 table of at least 78 bytes overrides both
    // weight and italic.
    const int macStyle = head.u16(44);
    font.italic = (macStyle & 2) != 0;
    font.weight = (macStyle & 1) ? 700 : 400;
    if (const FontBytes* os2 = tables.find(Table::os2); os2 && os2->count() >= 78) {
        font.weight = std::clamp<int>(os2->u16(4), 1, 1000);
        font.italic = (os2->u16(62) & 1) != 0;
        // The two heights end at byte 90 and exist from version 2 on; otherwise they stay unset
        // and the writer derives them from unitsPerEm.
        if (os2->u16(0) >= 2 && os2->count() >= 90) {
            font.xHeight = os2->i16(86);
            font.capHeight = os2->i16(88);
        }
    }
    if (const FontBytes* post = tables.find(Table::post); post && post->count() >= 12) {
        font.underlinePosition = post->i16(8);
        font.underlineThickness = post->i16(10);
    }

    font.characters = characterMap(cmap, glyphCount, budget);

    const FontBytes* glyf = tables.find(Table::glyf);
    const FontBytes* loca = tables.find(Table::loca);
    // The order matters: transformed outlines win over plain glyf and loca, and CFF is tried only
    // when neither is usable. CFF outlines are not aligned to the hmtx bearings.
    if (container.transformedGlyf) {
        font.glyphs = flatten(woff2Glyphs(*container.transformedGlyf, glyphCount, budget), budget);
        alignSideBearings(font.glyphs, metrics.bearings);
    } else if (glyf && loca) {
        const LocaFormat format = head.u16(50) == 1 ? LocaFormat::longOffsets : LocaFormat::shortOffsets;
        font.glyphs = flatten(glyfGlyphs(*glyf, *loca, format, glyphCount, budget), budget);
        alignSideBearings(font.glyphs, metrics.bearings);
    } else if (const FontBytes* cff = tables.find(Table::cff)) {
        font.glyphs = cffOutlines(*cff, glyphCount, font.unitsPerEm, budget);
    } else {
        throw FontFailure::unsupported("font without TrueType or CFF outlines");
    }

    // Several characters can share a glyph, so a set keeps each glyph once.
    std::unordered_set<int> mapped;
    mapped.reserve(font.characters.size());
    for (const Mapping& mapping : font.characters)
        mapped.insert(mapping.glyph);
    font.kerning = readKerning(tables.find(Table::gpos), tables.find(Table::kern), mapped, budget);
    return font;
}

}  // namespace verrin
