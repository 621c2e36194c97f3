#pragma once

// The readers behind FontFile::read, one per container and table kind. Each
// reads only through FontBytes' checked reads and charges its work to the
// read's FontBudget.

#include "fonts/FontBytes.h"
#include "fonts/FontFile.h"

#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace verrin::FontReaders {

// The only tables a container reader keeps; every other table is skipped
// unread, so nothing else of the source can reach the model.
enum class Table { head, maxp, hhea, hmtx, cmap, glyf, loca, cff, os2, post, gpos, kern };
inline constexpr std::array<std::uint32_t, 12> keptTags = {
    fontTag("head"), fontTag("maxp"), fontTag("hhea"), fontTag("hmtx"), fontTag("cmap"), fontTag("glyf"),
    fontTag("loca"), fontTag("CFF "), fontTag("OS/2"), fontTag("post"), fontTag("GPOS"), fontTag("kern"),
};
// The kept table of a tag, or none.
std::optional<Table> keptTable(std::uint32_t tag);

// A table directory: the kept tables a container holds.
class Tables {
public:
    const FontBytes* find(Table table) const
    {
        const auto& entry = m_tables[std::size_t(table)];
        return entry ? &*entry : nullptr;
    }
    bool has(Table table) const { return find(table) != nullptr; }
    // A later entry with the same tag replaces an earlier one.
    void set(Table table, FontBytes bytes) { m_tables[std::size_t(table)] = std::move(bytes); }

private:
    std::array<std::optional<FontBytes>, keptTags.size()> m_tables;
};

// sfnt
Tables sfntTables(const FontBytes& font);

struct HorizontalMetrics {
    std::vector<int> advances;
    std::vector<std::optional<int>> bearings;  // none where hmtx gave none
};
enum class HmtxForm { plain, transformed };
HorizontalMetrics horizontalMetrics(const FontBytes& hmtx, int glyphCount, int numberOfHMetrics, HmtxForm form);

// At most this many code points are mapped: a format 12 cmap can name a
// million, and the map is kept whole in the model and the written font.
inline constexpr std::size_t maxMappedCodePoints = 200000;
std::vector<FontFile::Mapping> characterMap(const FontBytes& cmap, int glyphCount, FontBudget& budget);

// WOFF and WOFF2
// A decompressed stream may announce at most this many bytes: enough for any
// real font, small enough that a decompression bomb cannot exhaust memory.
inline constexpr std::int64_t maxDecompressedBytes = 16 * 1024 * 1024;
enum class Compression { zlib, brotli };
// Decodes into a new buffer of exactly `size` bytes; any other outcome fails.
FontBytes decompress(const FontBytes& stream, Compression compression, std::int64_t size);

Tables woffTables(const FontBytes& font, FontBudget& budget);

struct Woff2Font {
    Tables tables;
    std::optional<FontBytes> transformedGlyf;
    HmtxForm hmtx = HmtxForm::plain;
};
Woff2Font woff2Tables(const FontBytes& font, FontBudget& budget);
// The 63 tags a WOFF2 directory names by index.
extern const std::array<std::uint32_t, 63> woff2KnownTags;
// UIntBase128 and 255UInt16, the WOFF2 variable-length numbers.
std::uint32_t readUIntBase128(ByteCursor& cursor);
std::uint16_t read255UInt16(ByteCursor& cursor);
// One point of the WOFF2 simple-glyph encoding: a flag (bit 7 cleared) and the
// bytes that follow it in the glyph stream give a signed delta.
std::pair<int, int> readTriplet(std::uint8_t flag, ByteCursor& glyphStream);
std::vector<FontFile::Raw> woff2Glyphs(const FontBytes& glyf, int glyphCount, FontBudget& budget);

// TrueType outlines
enum class LocaFormat { shortOffsets, longOffsets };
std::vector<FontFile::Raw> glyfGlyphs(const FontBytes& glyf, const FontBytes& loca, LocaFormat format,
                                      int glyphCount, FontBudget& budget);
FontFile::Outline simpleGlyph(const FontBytes& record, int contourCount, FontBudget& budget);
// More components than this in one composite glyph are refused: each costs a
// transformed copy of its part's contours.
inline constexpr int maxComponents = 256;
struct Components {
    std::vector<FontFile::Component> list;
    bool instructionsFollow = false;
};
Components readComponents(ByteCursor& cursor);
// Composite glyphs are resolved this many levels deep; deeper parts are left out.
inline constexpr int maxCompositeDepth = 8;
std::vector<FontFile::Outline> flatten(const std::vector<FontFile::Raw>& raws, FontBudget& budget);
void alignSideBearings(std::vector<FontFile::Outline>& outlines, const std::vector<std::optional<int>>& bearings);

// CFF
struct CffIndex {
    std::vector<FontBytes> entries;
    std::int64_t end = 0;  // the offset just after the INDEX
};
CffIndex cffIndex(const FontBytes& cff, std::int64_t offset);
// A DICT: the operands of each operator (12 x is keyed 1200 + x).
using CffDict = std::unordered_map<int, std::vector<double>>;
CffDict cffDict(const FontBytes& dict, FontBudget& budget);
std::vector<int> cffFDSelect(const FontBytes& cff, std::int64_t offset, int glyphCount);
// The number a real operand's text spells, or 0.
double parsedNumber(std::string_view text);
std::vector<FontFile::Outline> cffOutlines(const FontBytes& cff, int glyphCount, int unitsPerEm, FontBudget& budget);

// Kerning
// At most this many pairs are kept: class-based GPOS kerning can name every
// pair of glyphs, billions in a large font.
inline constexpr std::size_t maxKerningPairs = 50000;
std::vector<FontFile::Pair> readKerning(const FontBytes* gpos, const FontBytes* kern,
                                        const std::unordered_set<int>& glyphs, FontBudget& budget);

}  // namespace verrin::FontReaders
