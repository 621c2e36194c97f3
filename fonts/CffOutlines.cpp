// The CFF outline reader: INDEX and DICT structures, the CharStrings and
// subroutines (also of CID-keyed fonts), each glyph drawn by the charstring
// interpreter and scaled into design units.

#include "fonts/CharstringState.h"
#include "fonts/FontReaders_p.h"

#include <cmath>
#include <charconv>
#include <string>

namespace verrin::FontReaders {

namespace {

// A DICT longer than this is refused: real ones hold a few dozen bytes.
constexpr std::int64_t maxDictBytes = 65536;
// More operands than this before an operator is malformed (the CFF limit).
constexpr std::size_t maxDictOperands = 48;
// A real number is read over at most this many bytes (64 digits).
constexpr int maxRealBytes = 32;
// A CID-keyed font with more font dictionaries than this is refused: FDSelect
// holds one byte per glyph.
constexpr std::int64_t maxFontDictionaries = 256;
// Offsets and sizes in a DICT must lie in this range.
constexpr double maxDictOffset = 16777216;

// The DICT operators looked up here, under the keys that cffDict stores them by: a one-byte
// operator keeps its own value, a two-byte one (12, then b) becomes 1200 + b, so 12 36 is 1236.
// One-byte operators end at 21, so the two kinds cannot collide.
enum Key {
    charStrings = 17,
    privateDict = 18,
    subrs = 19,
    charstringType = 1206,
    fontMatrix = 1207,
    fdArray = 1236,
    fdSelect = 1237,
};

// Gathers the packed digits as text, high half of each byte first, until the end nibble 0xF, then
// parses the text: the bytes 1A 5F give "1.5". `at` is moved past each byte as it is read, so on
// return it stands after the byte holding the end mark, even if that mark was in the high half.
double realNumber(const FontBytes& dict, std::int64_t& at)
{
    std::string text;
    for (int i = 0; i < maxRealBytes; ++i) {
        const std::uint8_t b = dict.byte(at++);
        for (const int nibble : {b >> 4, b & 0x0F}) {
            if (nibble <= 9)
                text += char('0' + nibble);
            else if (nibble == 0xA)
                text += '.';
            else if (nibble == 0xB)
                text += 'E';
            else if (nibble == 0xC)
                text += "E-";
            else if (nibble == 0xE)
                text += '-';
            else if (nibble == 0xD)
                throw FontFailure::malformed("CFF real number with a reserved nibble");
            else
                return parsedNumber(text);
        }
    }
    // Reached when 64 nibbles held no end mark: the text so far is parsed all the same, and the
    // caller reads on from the byte after them.
    return parsedNumber(text);
}

}  // namespace

double parsedNumber(std::string_view text)
{
    // from_chars ignores the process locale; text it cannot read whole gives 0.
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "1.2.3" reads without an error but stops at the second point, and
    // "1E999" is out of range. Either gives 0, as empty text does.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Layout: a two-byte count, the offset size, count + 1 offsets, then the data. With offset 10,
// count 2 and offset size 1, the offsets lie at 13 to 15 and `base` is 15; offsets 1, 4, 6 then
// give entries of 3 bytes at 16 and 2 bytes at 19, and `end` is 21. Callers use `end` to find the
// structure that follows.
CffIndex cffIndex(const FontBytes& cff, std::int64_t offset)
{
    CffIndex index;
    const int count = cff.u16(offset);
    // An empty INDEX is its count alone, with no offset size or offsets after it, so the next
    // structure starts two bytes on.
    if (count == 0) {
        index.end = offset + 2;
        return index;
    }
    const int offSize = cff.byte(offset + 2);
    if (offSize < 1 || offSize > 4)
        throw FontFailure::malformed("CFF INDEX offset size outside 1...4");
    // Offsets are big-endian and one to four bytes wide; gathered in 64 bits, a four-byte one
    // cannot turn negative.
    auto offsetAt = [&](int i) {
        std::int64_t value = 0;
        const std::int64_t at = offset + 3 + std::int64_t(i) * offSize;
        for (int k = 0; k < offSize; ++k)
            value = value << 8 | cff.byte(at + k);
        return value;
    };
    // One byte before the data, because the stored offsets count from 1.
    const std::int64_t base = offset + 2 + std::int64_t(offSize) * (count + 1);
    std::int64_t previous = offsetAt(0);
    if (previous != 1)
        throw FontFailure::malformed("CFF INDEX first offset is not 1");
    index.entries.reserve(std::size_t(count));
    for (int i = 1; i <= count; ++i) {
        const std::int64_t current = offsetAt(i);
        // Equal offsets are allowed and give an empty entry; a decrease would give the slice below
        // a negative length.
        if (current < previous)
            throw FontFailure::malformed("CFF INDEX offsets decrease");
        index.entries.push_back(cff.slice(base + previous, current - previous));
        previous = current;
    }
    index.end = base + previous;
    return index;
}

// Operands come before their operator, so they are collected until one arrives and are then stored
// under its key: the bytes 239, 17 give key 17 the list {100}. Operands with no operator after
// them are dropped at the end.
CffDict cffDict(const FontBytes& dict, FontBudget& budget)
{
    if (dict.count() > maxDictBytes)
        throw FontFailure::tooLarge("CFF DICT over 64 KiB");
    // Charged before parsing, and at least 1, so that even an empty DICT counts against the
    // budget.
    budget.charge(std::max<std::int64_t>(dict.count(), 1));
    CffDict result;
    std::vector<double> operands;
    std::int64_t at = 0;
    while (at < dict.count()) {
        const int b = dict.byte(at++);
        if (b <= 21) {
            const int key = b == 12 ? 1200 + dict.byte(at++) : b;
            // A repeated operator replaces the earlier operands. The list is cleared after the
            // move because a moved-from vector has no promised content.
            result[key] = std::move(operands);
            operands.clear();
        } else if (b == 28) {
            operands.push_back(dict.i16(at));
            at += 2;
        } else if (b == 29) {
            // The cast brings back the sign: u32 yields FFFFFFFF where the DICT means -1.
            operands.push_back(std::int32_t(dict.u32(at)));
            at += 4;
        } else if (b == 30) {
            operands.push_back(realNumber(dict, at));
        } else if (b >= 32 && b <= 246) {
            // One byte covers -107 to 107.
            operands.push_back(b - 139);
        } else if (b >= 247 && b <= 250) {
            // Two bytes cover 108 to 1131: 248, 5 gives 256 + 5 + 108 = 369.
            operands.push_back((b - 247) * 256 + dict.byte(at++) + 108);
        } else if (b >= 251 && b <= 254) {
            // The mirror of the case above, -108 to -1131: 252, 5 gives -369.
            operands.push_back(-(b - 251) * 256 - dict.byte(at++) - 108);
        } else {
            throw FontFailure::malformed("CFF DICT with a reserved byte");
        }
        // Tested after each operand, so the list never grows beyond one over the limit, however
        // long the DICT is.
        if (operands.size() > maxDictOperands)
            throw FontFailure::malformed("CFF DICT with too many operands");
    }
    return result;
}

namespace {

// The pointer leads into `dict` and is good only while that lives and is unchanged. Null means the
// operator is absent; a present operator may still have an empty list, so callers test for both.
const std::vector<double>* operandsOf(const CffDict& dict, int key)
{
    const auto found = dict.find(key);
    return found == dict.end() ? nullptr : &found->second;
}

// A DICT operand used as an offset or a size.
std::int64_t dictOffset(double value)
{
    // The range is tested before the cast, since converting a double that int64 cannot hold is
    // undefined. A fraction is cut off: 12.7 becomes 12.
    if (!std::isfinite(value) || value < 0 || value > maxDictOffset)
        throw FontFailure::malformed("CFF DICT offset out of range");
    return std::int64_t(value);
}

// The private DICT is named by two operands, size first and then offset. Its subroutine offset
// counts from the start of the private DICT, not of the table: operands {40, 1000} and a
// subroutine offset of 40 put the INDEX at 1040. A font without either entry gets an empty list.
std::vector<FontBytes> localSubrs(const FontBytes& cff, const CffDict& dict, FontBudget& budget)
{
    const std::vector<double>* priv = operandsOf(dict, privateDict);
    if (!priv || priv->size() != 2)
        return {};
    const std::int64_t size = dictOffset((*priv)[0]);
    const std::int64_t offset = dictOffset((*priv)[1]);
    const CffDict privateEntries = cffDict(cff.slice(offset, size), budget);
    const std::vector<double>* subrsOffset = operandsOf(privateEntries, subrs);
    if (!subrsOffset || subrsOffset->empty())
        return {};
    return cffIndex(cff, offset + dictOffset(subrsOffset->front())).entries;
}

// Eight units per subroutine, and 1 for an empty list, so a font with many dictionaries pays for
// each of them.
void chargeSubrs(FontBudget& budget, std::size_t count)
{
    budget.charge(count ? 8 * std::int64_t(count) : 1);
}

}  // namespace

// Returns one font dictionary number per glyph. The numbers are not checked against the
// dictionaries that exist; cffOutlines does that for each glyph.
std::vector<int> cffFDSelect(const FontBytes& cff, std::int64_t offset, int glyphCount)
{
    if (offset >= cff.count())
        throw FontFailure::malformed("CFF FDSelect outside the table");
    const int format = cff.byte(offset);
    std::vector<int> select(std::size_t(glyphCount), 0);
    if (format == 0) {
        for (int g = 0; g < glyphCount; ++g)
            select[std::size_t(g)] = cff.byte(offset + 1 + g);
        return select;
    }
    if (format != 3)
        throw FontFailure::unsupported("CFF FDSelect format other than 0 and 3");
    const int ranges = cff.u16(offset + 1);
    int previousEnd = 0;
    for (int i = 0; i < ranges; ++i) {
        // Records are three bytes, a first glyph and a dictionary number. A range ends where the
        // next record starts, so `next` is read from there; after the last record a closing glyph
        // number stands in its place. Records starting at 0 and 5 give glyphs 0 to 4 the first
        // dictionary.
        const int first = cff.u16(offset + 3 + 3 * std::int64_t(i));
        const int fd = cff.byte(offset + 5 + 3 * std::int64_t(i));
        const int next = cff.u16(offset + 6 + 3 * std::int64_t(i));
        if (first < previousEnd || first >= next)
            throw FontFailure::malformed("CFF FDSelect ranges out of order");
        // Ranges may run past the font's glyphs, so the end is clamped to keep the writes inside
        // the vector. Glyphs that no range covers keep dictionary 0.
        for (int g = first; g < std::min(next, glyphCount); ++g)
            select[std::size_t(g)] = fd;
        previousEnd = next;
    }
    return select;
}

// The result has one outline for each of `glyphCount` glyphs; a glyph that cannot be drawn keeps
// an empty one. Damage to the shared structures throws instead, as no glyph could be relied on.
std::vector<FontFile::Outline> cffOutlines(const FontBytes& cff, int glyphCount, int unitsPerEm, FontBudget& budget)
{
    if (cff.count() < 3)
        throw FontFailure::malformed("CFF table shorter than its header");
    // Byte 2 of the header is the header's size. The four INDEXes follow one another with no
    // offsets of their own, so each must be read to find the next; the names and strings are read
    // for their `end` alone.
    const CffIndex names = cffIndex(cff, cff.byte(2));
    const CffIndex topDicts = cffIndex(cff, names.end);
    const CffIndex strings = cffIndex(cff, topDicts.end);
    const CffIndex globalSubrs = cffIndex(cff, strings.end);
    if (topDicts.entries.empty())
        throw FontFailure::malformed("CFF without a Top DICT");
    const CffDict top = cffDict(topDicts.entries.front(), budget);

    if (const std::vector<double>* type = operandsOf(top, charstringType); type && !type->empty() && type->front() != 2)
        throw FontFailure::unsupported("CFF charstrings other than Type 2");
    const std::vector<double>* charStringsOffset = operandsOf(top, charStrings);
    if (!charStringsOffset || charStringsOffset->empty())
        throw FontFailure::malformed("CFF without CharStrings");
    const CffIndex glyphPrograms = cffIndex(cff, dictOffset(charStringsOffset->front()));
    budget.charge(std::max<std::int64_t>(std::int64_t(glyphPrograms.entries.size()), 1));

    double scale = 1;
    // The matrix maps charstring units to the em: 0.001 in a font of 2048 units per em gives a
    // scale of 2.048. Without a matrix the scale stays 1.
    if (const std::vector<double>* matrix = operandsOf(top, fontMatrix); matrix && matrix->size() == 6)
        scale = matrix->front() * unitsPerEm;
    // This also refuses zero and negative scales; the tolerance below is divided by the scale.
    if (!std::isfinite(scale) || scale < 0.01 || scale > 100)
        throw FontFailure::malformed("CFF FontMatrix scale out of range");

    std::vector<std::vector<FontBytes>> fontDicts;
    std::vector<int> selection;
    const std::vector<double>* fdArrayOffset = operandsOf(top, fdArray);
    const std::vector<double>* fdSelectOffset = operandsOf(top, fdSelect);
    if (fdArrayOffset && !fdArrayOffset->empty() && fdSelectOffset && !fdSelectOffset->empty()) {
        const CffIndex array = cffIndex(cff, dictOffset(fdArrayOffset->front()));
        if (std::int64_t(array.entries.size()) > maxFontDictionaries)
            throw FontFailure::tooLarge("CFF with too many font dictionaries");
        for (const FontBytes& entry : array.entries) {
            // Pushed even when empty, so that a position in `fontDicts` stays equal to the
            // dictionary number in `selection`.
            fontDicts.push_back(localSubrs(cff, cffDict(entry, budget), budget));
            chargeSubrs(budget, fontDicts.back().size());
        }
        selection = cffFDSelect(cff, dictOffset(fdSelectOffset->front()), glyphCount);
    } else {
        fontDicts.push_back(localSubrs(cff, top, budget));
        chargeSubrs(budget, fontDicts.back().size());
        selection.assign(std::size_t(glyphCount), 0);
    }
    chargeSubrs(budget, globalSubrs.entries.size());

    // A two-thousandth of the em, expressed in charstring units because scaling comes after
    // drawing: at 2048 units per em and a scale of 2.048 it is 0.5, which scales back to 1.024.
    const double tolerance = (unitsPerEm / 2000.0) / scale;
    std::vector<FontFile::Outline> outlines(static_cast<std::size_t>(glyphCount));
    // Each glyph names its own local subroutines when it starts.
    const std::vector<FontBytes> noSubrs;
    CharstringState state(globalSubrs.entries, noSubrs, tolerance);
    for (int g = 0; g < glyphCount; ++g) {
        const int fd = selection[std::size_t(g)];
        if (g >= int(glyphPrograms.entries.size()) || fd >= int(fontDicts.size()))
            continue;
        state.startGlyph(fontDicts[std::size_t(fd)]);
        try {
            state.run(glyphPrograms.entries[std::size_t(g)], 0, budget);
        } catch (const FontFailure& failure) {
            // Exceeding a limit ends the whole read; passed over like a broken glyph, it would let
            // the loop go on working through the remaining glyphs.
            if (failure.kind() == FontFailure::Kind::tooLarge)
                throw;
            continue;  // a broken charstring costs its glyph only
        }
        // Pays for the points not yet charged, and at least 1 per glyph. It stands outside the
        // try, so a failure here is not taken for a broken charstring.
        budget.charge(std::max<std::int64_t>(4 * (state.points() - state.charged()), 1));
        state.closeContour();
        FontFile::Outline outline = state.takeContours();
        if (scale != 1) {
            for (FontFile::Contour& contour : outline)
                for (FontFile::Point& p : contour) {
                    p.x *= scale;
                    p.y *= scale;
                }
        }
        outlines[std::size_t(g)] = std::move(outline);
    }
    return outlines;
}

}  // namespace verrin::FontReaders
