#include "math/MathTables.h"

namespace verrin::math {

namespace {

// A coverage table lists each glyph at most once in a sound font; a damaged
// one could list ranges of every glyph 65,535 times over.
constexpr std::size_t maxCoverage = 65536;

// Reads big-endian fields of a table; a field that does not lie wholly
// inside the table reads as 0, so a short or damaged table yields zeros and
// empty maps instead of reads past its end.
class TableReader {
public:
    explicit TableReader(const QByteArray& bytes) : m_bytes(bytes) {}

    std::uint16_t u16(qsizetype at) const
    {
        if (at < 0 || at + 1 >= m_bytes.size())
            return 0;
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.constData()) + at;
        return std::uint16_t((p[0] << 8) | p[1]);
    }
    std::int16_t s16(qsizetype at) const { return std::int16_t(u16(at)); }
    qsizetype size() const { return m_bytes.size(); }

    // The sub-table an offset field at base + field points to, or -1 when
    // the field is 0 or the base table itself is absent (-1).
    qsizetype follow(qsizetype base, qsizetype field) const
    {
        if (base < 0)
            return -1;
        const std::uint16_t offset = u16(base + field);
        return offset == 0 ? -1 : base + offset;
    }

    // The glyphs of a coverage table, in coverage-index order.
    std::vector<GlyphID> coverage(qsizetype at) const
    {
        std::vector<GlyphID> glyphs;
        if (at < 0)
            return glyphs;
        const std::uint16_t format = u16(at);
        const std::uint16_t count = u16(at + 2);
        if (format == 1) {
            for (int i = 0; i < count; ++i)
                glyphs.push_back(u16(at + 4 + 2 * i));
        } else if (format == 2) {
            for (int i = 0; i < count; ++i) {
                const std::uint16_t start = u16(at + 4 + 6 * i);
                const std::uint16_t end = u16(at + 4 + 6 * i + 2);
                for (int glyph = start; end >= start && glyph <= end && glyphs.size() < maxCoverage; ++glyph)
                    glyphs.push_back(GlyphID(glyph));
            }
        }
        return glyphs;
    }

    // A table of one signed value per covered glyph (italic corrections and
    // top accent attachments share this layout).
    std::unordered_map<GlyphID, double> valueTable(qsizetype at) const
    {
        std::unordered_map<GlyphID, double> values;
        if (at < 0 || at + 3 >= m_bytes.size())
            return values;
        const std::vector<GlyphID> glyphs = coverage(follow(at, 0));
        const std::size_t count = u16(at + 2);
        for (std::size_t i = 0; i < glyphs.size() && i < count; ++i)
            values[glyphs[i]] = s16(at + 4 + 4 * qsizetype(i));
        return values;
    }

    MathTables::Construction construction(qsizetype variants, int index) const
    {
        MathTables::Construction result;
        const std::uint16_t offset = u16(variants + 10 + 2 * index);
        if (offset == 0)
            return result;
        const qsizetype at = variants + offset;
        const std::uint16_t variantCount = u16(at + 2);
        for (int i = 0; i < variantCount; ++i)
            result.variants.emplace_back(u16(at + 4 + 4 * i), u16(at + 4 + 4 * i + 2));
        const qsizetype assembly = follow(at, 0);
        if (assembly < 0)
            return result;
        const std::uint16_t partCount = u16(assembly + 4);
        for (int i = 0; i < partCount; ++i) {
            const qsizetype part = assembly + 6 + 10 * i;
            result.parts.push_back({u16(part), double(u16(part + 2)), double(u16(part + 4)), double(u16(part + 6)),
                                    (u16(part + 8) & 1) != 0});
        }
        return result;
    }

private:
    const QByteArray& m_bytes;
};

}  // namespace

MathTables readMathTables(const QByteArray& table)
{
    MathTables tables;
    const TableReader reader(table);
    const qsizetype constants = reader.follow(0, 4);
    if (constants > 0) {
        tables.constants[0] = reader.s16(constants);
        tables.constants[1] = reader.s16(constants + 2);
        tables.constants[2] = reader.u16(constants + 4);
        tables.constants[3] = reader.u16(constants + 6);
        for (int k = 0; k <= 50; ++k)
            tables.constants[4 + k] = reader.s16(constants + 8 + 4 * k);
        tables.constants[55] = reader.s16(constants + 212);
    }
    const qsizetype glyphInfo = reader.follow(0, 6);
    tables.italics = reader.valueTable(reader.follow(glyphInfo, 0));
    tables.accents = reader.valueTable(reader.follow(glyphInfo, 2));

    const qsizetype variants = reader.follow(0, 8);
    if (variants < 0)
        return tables;
    tables.minConnectorOverlap = reader.u16(variants);
    const std::vector<GlyphID> vertical = reader.coverage(reader.follow(variants, 2));
    const std::vector<GlyphID> horizontal = reader.coverage(reader.follow(variants, 4));
    const int verticalCount = reader.u16(variants + 6);
    const int horizontalCount = reader.u16(variants + 8);
    for (int i = 0; i < verticalCount && i < int(vertical.size()); ++i)
        tables.vertical[vertical[i]] = reader.construction(variants, i);
    for (int j = 0; j < horizontalCount && j < int(horizontal.size()); ++j)
        tables.horizontal[horizontal[j]] = reader.construction(variants, verticalCount + j);
    return tables;
}

}  // namespace verrin::math
