// TrueType glyph outlines: raw glyphs from glyf and loca, composite glyphs
// flattened into plain contours, and the alignment with hmtx's side bearings.

#include "fonts/FontReaders_p.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace verrin::FontReaders {

namespace {

// Stands in for a glyph that has no record: a simple glyph with zero contours, so the flattener
// treats it as an outline and not as a list of components.
FontFile::Raw emptyGlyph()
{
    return FontFile::Outline();
}

// The signed 16-bit value is divided by 2^14, so 0x4000 gives 1.0, 0xC000 gives -1.0, and the
// range runs from -2 to just under 2.
double f2dot14(ByteCursor& cursor)
{
    return cursor.i16() / 16384.0;
}

// The x or y deltas of a simple glyph: per point a byte (signed by the
// second flag bit), the previous value, or an i16.
void readCoordinates(ByteCursor& cursor, const std::vector<std::uint8_t>& flags, std::uint8_t shortBit,
                     std::uint8_t sameOrPositiveBit, std::vector<std::int64_t>& values)
{
    // Deltas add up from zero, so the results are absolute coordinates. The 64-bit sum cannot
    // overflow, however many 16-bit deltas a glyph has.
    std::int64_t value = 0;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const std::uint8_t flag = flags[i];
        // The second bit changes meaning with the first. For x, flag 0x12 and byte 5 add 5, flag
        // 0x02 and byte 5 subtract 5, flag 0x10 reads nothing and repeats the value, and a flag
        // with neither bit reads an i16.
        if (flag & shortBit) {
            const int delta = cursor.byte();
            value += (flag & sameOrPositiveBit) ? delta : -delta;
        } else if (!(flag & sameOrPositiveBit)) {
            value += cursor.i16();
        }
        values[i] = value;
    }
}

}  // namespace

FontFile::Outline simpleGlyph(const FontBytes& record, int contourCount, FontBudget& budget)
{
    // Must come before ends.back() below, which is undefined on an empty vector.
    if (contourCount == 0)
        return {};
    std::vector<int> ends(static_cast<std::size_t>(contourCount));
    for (int i = 0; i < contourCount; ++i)
        ends[std::size_t(i)] = record.u16(10 + 2 * std::int64_t(i));
    // End points are inclusive point indices, so the last one gives the total: ends 3 and 7 mean
    // eight points.
    const int pointCount = ends.back() + 1;
    // Charged before the flag and coordinate arrays are sized from a count that the font supplies.
    budget.charge(std::max(1, 4 * pointCount));

    const int instructionLength = record.u16(10 + 2 * std::int64_t(contourCount));
    // Skips the 10-byte glyph header, the end points, the 2-byte instruction length and the
    // instructions themselves. Two contours and 30 instruction bytes put the flags at 12 + 4 + 30
    // = 46.
    ByteCursor cursor(record, 12 + 2 * std::int64_t(contourCount) + instructionLength);
    std::vector<std::uint8_t> flags;
    flags.reserve(std::size_t(pointCount));
    while (int(flags.size()) < pointCount) {
        const std::uint8_t flag = cursor.byte();
        flags.push_back(flag);
        // The repeat bit is followed by a count of extra copies: flag 0x09 and then 3 gives four
        // points the same flag. The inner bound drops surplus copies, so there is exactly one flag
        // per point.
        if (flag & 0x08) {
            const int repeats = cursor.byte();
            for (int r = 0; r < repeats && int(flags.size()) < pointCount; ++r)
                flags.push_back(flag);
        }
    }
    std::vector<std::int64_t> xs(flags.size()), ys(flags.size());
    // All x deltas are stored before all y deltas and both calls advance the same cursor, so these
    // two lines cannot be swapped.
    readCoordinates(cursor, flags, 0x02, 0x10, xs);
    readCoordinates(cursor, flags, 0x04, 0x20, ys);

    FontFile::Outline outline;
    outline.reserve(std::size_t(contourCount));
    int start = 0;
    for (const int end : ends) {
        // Ends must strictly increase, and none may pass the last one, which set the point count.
        // With ends 5 and 3 there are only four points, so the first contour is rejected before it
        // indexes past the arrays.
        if (end < start || end >= pointCount)
            throw FontFailure::malformed("glyf contour end points out of order");
        FontFile::Contour contour;
        contour.reserve(std::size_t(end - start + 1));
        for (int p = start; p <= end; ++p)
            contour.push_back({double(xs[std::size_t(p)]), double(ys[std::size_t(p)]), (flags[std::size_t(p)] & 1) != 0});
        outline.push_back(std::move(contour));
        start = end + 1;
    }
    return outline;
}

// Reads component records until one lacks the "more components" bit, so there is always at least
// one. The cursor ends just past the last record, where the instructions start if
// instructionsFollow is set.
Components readComponents(ByteCursor& cursor)
{
    Components components;
    std::uint16_t flags = 0;
    do {
        if (int(components.list.size()) >= maxComponents)
            throw FontFailure::tooLarge("composite glyph with too many components");
        flags = cursor.u16();
        FontFile::Component component;
        component.glyph = cursor.u16();
        double first = 0, second = 0;
        // The two arguments are signed words or signed bytes. They are read even when bit 0x0002
        // is clear and they are not an offset, since the scale fields come right after them.
        if (flags & 0x0001) {
            first = cursor.i16();
            second = cursor.i16();
        } else {
            first = std::int8_t(cursor.byte());
            second = std::int8_t(cursor.byte());
        }
        if (flags & 0x0002) {
            component.transform.tx = first;
            component.transform.ty = second;
        }
        FontFile::Transform& t = component.transform;
        // At most one scale form is read: one factor for both axes, one for each, or a full
        // matrix. In the matrix, b carries x into y and c carries y into x, as resolve() applies
        // them.
        if (flags & 0x0008) {
            t.a = t.d = f2dot14(cursor);
        } else if (flags & 0x0040) {
            t.a = f2dot14(cursor);
            t.d = f2dot14(cursor);
        } else if (flags & 0x0080) {
            t.a = f2dot14(cursor);
            t.b = f2dot14(cursor);
            t.c = f2dot14(cursor);
            t.d = f2dot14(cursor);
        }
        if (flags & 0x0100)
            components.instructionsFollow = true;
        components.list.push_back(component);
    } while (flags & 0x0020);
    return components;
}

std::vector<FontFile::Raw> glyfGlyphs(const FontBytes& glyf, const FontBytes& loca, LocaFormat format,
                                      int glyphCount, FontBudget& budget)
{
    std::vector<FontFile::Raw> raws;
    raws.reserve(std::size_t(glyphCount));
    for (int i = 0; i < glyphCount; ++i) {
        budget.charge(1);
        std::int64_t start = 0, end = 0;
        if (format == LocaFormat::longOffsets) {
            // Each glyph's record runs from its own loca entry to the next one, so loca needs
            // glyphCount + 1 entries. Glyph 3 reads the long offsets at bytes 12 and 16.
            start = loca.u32(4 * std::int64_t(i));
            end = loca.u32(4 * std::int64_t(i) + 4);
        } else {
            // Short entries hold half the byte offset: a stored 100 means byte 200 of glyf.
            start = 2 * std::int64_t(loca.u16(2 * std::int64_t(i)));
            end = 2 * std::int64_t(loca.u16(2 * std::int64_t(i) + 2));
        }
        // Equal offsets mark a glyph without an outline, such as a space. It still gets an entry,
        // because the index in raws is the glyph id.
        if (start >= end) {
            raws.push_back(emptyGlyph());
            continue;
        }
        const FontBytes record = glyf.slice(start, end - start);
        const int contourCount = record.i16(0);
        // A negative contour count marks a composite. Its parts stay unresolved here, since they
        // may name glyphs that come later in the table.
        if (contourCount < 0) {
            ByteCursor cursor(record, 10);
            raws.emplace_back(readComponents(cursor).list);
        } else {
            raws.emplace_back(simpleGlyph(record, contourCount, budget));
        }
    }
    return raws;
}

namespace {

// Resolves composite glyphs through a memo shared by the whole font, so a
// part used by many glyphs is flattened once. A composite whose parts were
// cut off by the depth limit is not memoized: reached again from a shallower
// level, it is resolved whole, so a glyph's outline never depends on which
// glyph first used it as a part.
class Flattener {
public:
    Flattener(const std::vector<FontFile::Raw>& raws, FontBudget& budget)
        : m_raws(raws), m_budget(budget), m_simpleSeen(raws.size(), false)
    {
    }

    FontFile::Outline resolve(int glyph, int depth, bool& cutOff)
    {
        if (const auto found = m_memo.find(glyph); found != m_memo.end())
            return found->second;
        // Null for a composite and also for an id past the last glyph; the range check further
        // down tells them apart before m_raws is indexed.
        const auto* contours = glyph < int(m_raws.size()) ? std::get_if<FontFile::Outline>(&m_raws[std::size_t(glyph)]) : nullptr;
        // A simple glyph needs no memo entry of its own, only the record that
        // it was charged.
        if (contours && m_simpleSeen[std::size_t(glyph)])
            return *contours;
        m_budget.charge(1);
        if (depth > maxCompositeDepth) {
            cutOff = true;
            return {};
        }
        if (glyph >= int(m_raws.size()))
            return {};
        if (contours) {
            m_simpleSeen[std::size_t(glyph)] = true;
            return *contours;
        }
        const FontFile::Raw& raw = m_raws[std::size_t(glyph)];
        FontFile::Outline outline;
        // A flag of its own is needed because the caller's may already be set by an earlier
        // sibling, which would keep this composite out of the memo although it is whole.
        bool partsCutOff = false;
        for (const FontFile::Component& component : std::get<std::vector<FontFile::Component>>(raw)) {
            // Only direct self-reference is caught here. A longer cycle, such as A using B using
            // A, ends at the depth limit.
            if (component.glyph == glyph)
                continue;
            const FontFile::Outline part = resolve(component.glyph, depth + 1, partsCutOff);
            const FontFile::Transform& t = component.transform;
            for (const FontFile::Contour& contour : part) {
                // Paid for every placement, even when the part came from the memo, because the
                // points are copied each time.
                m_budget.charge(std::max<std::int64_t>(1, 4 * std::int64_t(contour.size())));
                FontFile::Contour placed;
                placed.reserve(contour.size());
                // The part is already flattened, so nested transforms compose by themselves. With
                // a = d = 0.5, b = c = 0, tx = 20 and ty = 0, the point (100, 40) lands on (70,
                // 20).
                for (const FontFile::Point& p : contour)
                    placed.push_back({t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty, p.onCurve});
                outline.push_back(std::move(placed));
            }
        }
        if (partsCutOff)
            cutOff = true;
        else
            m_memo.emplace(glyph, outline);
        return outline;
    }

private:
    // Held by reference, so the raw glyphs and the budget must outlive the flattener.
    const std::vector<FontFile::Raw>& m_raws;
    FontBudget& m_budget;
    std::unordered_map<int, FontFile::Outline> m_memo;
    std::vector<bool> m_simpleSeen;
};

}  // namespace

// Gives one outline per raw glyph, in the same order. The top-level cutOff is not looked at: a
// glyph nested too deeply keeps the parts that could be resolved.
std::vector<FontFile::Outline> flatten(const std::vector<FontFile::Raw>& raws, FontBudget& budget)
{
    Flattener flattener(raws, budget);
    std::vector<FontFile::Outline> outlines;
    outlines.reserve(raws.size());
    for (int g = 0; g < int(raws.size()); ++g) {
        bool cutOff = false;
        outlines.push_back(flattener.resolve(g, 0, cutOff));
    }
    return outlines;
}

// Moves each outline sideways until its leftmost point, on or off the curve, sits at the given
// bearing. Glyphs without a bearing stay where they are.
void alignSideBearings(std::vector<FontFile::Outline>& outlines, const std::vector<std::optional<int>>& bearings)
{
    const std::size_t count = std::min(outlines.size(), bearings.size());
    for (std::size_t g = 0; g < count; ++g) {
        if (!bearings[g])
            continue;
        // Stays infinite when the outline has no points, which the test below uses to skip empty
        // glyphs.
        double xMin = std::numeric_limits<double>::infinity();
        for (const FontFile::Contour& contour : outlines[g])
            for (const FontFile::Point& p : contour)
                xMin = std::min(xMin, p.x);
        if (xMin == std::numeric_limits<double>::infinity() || xMin == *bearings[g])
            continue;
        // An outline starting at x = 30 with a bearing of 50 moves right by 20.
        const double shift = *bearings[g] - xMin;
        for (FontFile::Contour& contour : outlines[g])
            for (FontFile::Point& p : contour)
                p.x += shift;
    }
}

}  // namespace verrin::FontReaders
