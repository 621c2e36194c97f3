#pragma once

// Fonts built byte by byte for the tests: big-endian writers, and an sfnt
// font assembled from tables, with a small valid TrueType font to start from.

#include "fonts/FontBytes.h"
#include "fonts/FontFailure.h"

#include <QByteArray>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace verrin::test {

// Appends big-endian values; each returns the builder for chaining.
class Bytes {
public:
    Bytes& u8(int value);
    Bytes& u16(int value);
    Bytes& u32(std::uint32_t value);
    Bytes& tag(const char* text);
    Bytes& raw(const QByteArray& bytes);
    Bytes& bytes(std::initializer_list<int> values);
    Bytes& zeros(int count);

    const QByteArray& data() const { return m_data; }
    operator QByteArray() const { return m_data; }
    FontBytes view() const { return FontBytes(m_data); }
    qsizetype size() const { return m_data.size(); }

private:
    QByteArray m_data;
};

// How `action` failed, or none when it did not.
template<typename Action>
std::optional<FontFailure::Kind> failureOf(Action&& action)
{
    try {
        action();
    } catch (const FontFailure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}
inline constexpr auto malformed = FontFailure::Kind::malformed;
inline constexpr auto tooLarge = FontFailure::Kind::tooLarge;
inline constexpr auto unsupported = FontFailure::Kind::unsupported;

// A font's tables by tag; `sfnt` lays them out behind a table directory.
using TableSet = std::map<std::string, QByteArray>;
QByteArray sfnt(const TableSet& tables, std::uint32_t version = 0x00010000);

// A valid TrueType font: `glyphCount` glyphs (at least 2), glyph 1 a square
// from (100, 0) to (500, 400) with advance 600, the character "A" on glyph 1
// and "B" on glyph 2 (unmapped in a font of two glyphs), unitsPerEm 1000.
// Tests replace or drop its tables.
TableSet smallTrueType(int glyphCount = 2);
// A glyf record of a simple glyph with these contours of on-curve points.
QByteArray simpleGlyphRecord(const std::vector<std::vector<std::pair<int, int>>>& contours);
// loca (long offsets) and glyf from glyph records.
std::pair<QByteArray, QByteArray> glyfAndLoca(const std::vector<QByteArray>& records);

}  // namespace verrin::test
