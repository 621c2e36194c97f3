/*
 * Shapes one line in three steps: ICU splits the text into directional runs in visual order, each
 * run is split into items that share a face, and HarfBuzz shapes each item. One Shaper serves the
 * whole line, because its pen carries on from item to item and its face list grows as fallbacks
 * are found. Items must therefore reach it in visual order, left to right.
 */
#include "base/shaping/ShapedLine.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <hb.h>

#include <algorithm>

namespace verrin {

namespace {

// Characters that go with the face of the character before them.
bool followsPrevious(char32_t c)
{
    // Marks, joiners and variation selectors only work when shaped together with their base
    // character, so a change of face must not part them.
    const int category = u_charType(UChar32(c));
    return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_COMBINING_SPACING_MARK
        || u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// A half-open range of UTF-16 units, start to end, shaped with one entry of ShapedLine::faces.
struct Item {
    int start;
    int end;
    int face;
};

class Shaper {
public:
    Shaper(const LineRequest& request, ShapedLine& line) : m_request(request), m_line(line)
    {
        // The requested face is index 0, which faceFor relies on when it returns 0 for "no better
        // face".
        m_line.faces.push_back(request.face);
    }

    int faceFor(char32_t c, int previous)
    {
        // At the start of a run previous is -1, so a leading mark is looked up like any other
        // character.
        if (previous >= 0 && followsPrevious(c))
            return previous;
        // Control characters stay with the first face and never reach the fallback.
        if (m_request.face->hasGlyph(c) || !m_request.fallback || c < 0x20)
            return 0;
        const std::shared_ptr<const Typeface> other = m_request.fallback(c);
        if (!other)
            return 0;
        // Faces are compared by pointer, so a fallback that hands out the same Typeface again
        // reuses its index and neighbouring characters can share an item.
        for (size_t i = 0; i < m_line.faces.size(); ++i)
            if (m_line.faces[i] == other)
                return int(i);
        m_line.faces.push_back(other);
        return int(m_line.faces.size() - 1);
    }

    // Items of one directional run in logical order.
    std::vector<Item> items(int start, int end)
    {
        std::vector<Item> list;
        const QStringView text = m_request.text;
        int previous = -1;
        for (int i = start; i < end;) {
            char32_t c = text[i].unicode();
            int width = 1;
            if (QChar::isHighSurrogate(c) && i + 1 < end && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                width = 2;
            }
            // If only the third character of "abXc" needs a fallback, the items are 0-2 with face
            // 0, 2-3 with face 1 and 3-4 with face 0.
            const int face = faceFor(c, previous);
            if (!list.empty() && list.back().face == face)
                list.back().end = i + width;
            else
                list.push_back({i, i + width, face});
            previous = face;
            i += width;
        }
        return list;
    }

    void shape(const Item& item, bool rightToLeft)
    {
        const Typeface& face = *m_line.faces[size_t(item.face)];
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        const QStringView text = m_request.text;
        // The whole text is passed with the item as a range in it, so HarfBuzz sees the
        // neighbouring characters as context, and cluster values index the whole text, as spacing
        // does.
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.utf16()), int(text.size()), unsigned(item.start),
                            item.end - item.start);
        hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        // Fills in only what is still unset, script and language; the direction from the bidi run
        // stays.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(face.font(), buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        const double scale = m_request.size / face.unitsPerEm();
        std::vector<int> starts;
        starts.reserve(count);
        for (unsigned i = 0; i < count; ++i)
            starts.push_back(int(infos[i].cluster));
        // Right-to-left glyphs come with falling clusters, so the starts are sorted to find where
        // each cluster ends in logical order.
        std::sort(starts.begin(), starts.end());
        for (unsigned i = 0; i < count; ++i) {
            const int cluster = int(infos[i].cluster);
            // The cluster's extra spacing goes after its last glyph in logical order.
            const bool lastOfCluster = rightToLeft ? i == 0 || int(infos[i - 1].cluster) != cluster
                                                   : i + 1 == count || int(infos[i + 1].cluster) != cluster;
            double advance = positions[i].x_advance * scale;
            if (lastOfCluster && !m_request.spacing.empty()) {
                // A cluster runs to the next larger start, or to the item's end. With starts 0, 2,
                // 3 a ligature at cluster 0 covers units 0 and 1 and gets the spacing of both.
                const auto after = std::upper_bound(starts.begin(), starts.end(), cluster);
                const int next = after == starts.end() ? item.end : *after;
                for (int unit = cluster; unit < next && size_t(unit) < m_request.spacing.size(); ++unit)
                    advance += m_request.spacing[size_t(unit)];
            }
            // The offsets shift only this glyph; the pen moves by the advance alone.
            m_line.glyphs.push_back({item.face, infos[i].codepoint, m_pen + positions[i].x_offset * scale,
                                     positions[i].y_offset * scale, advance, cluster});
            m_pen += advance;
        }
        hb_buffer_destroy(buffer);
        m_line.ascent = std::max(m_line.ascent, face.ascent() * m_request.size);
        m_line.descent = std::max(m_line.descent, face.descent() * m_request.size);
    }

    double pen() const { return m_pen; }

private:
    const LineRequest& m_request;
    ShapedLine& m_line;
    double m_pen = 0;
};

}  // namespace

QPainterPath ShapedLine::glyphOutline(const ShapedGlyph& glyph) const
{
    // The outline comes in units of the em. The transform scales a point first and then moves it:
    // at size 12 and glyph.x 30, an outline x of 0.5 becomes 36. The glyph must belong to this
    // line, as its face indexes this line's list.
    QPainterPath outline = faces[size_t(glyph.face)]->outline(glyph.id);
    QTransform place;
    place.translate(glyph.x, glyph.y);
    place.scale(size, size);
    return place.map(outline);
}

ShapedLine shapeLine(const LineRequest& request)
{
    ShapedLine line;
    line.size = request.size;
    if (!request.face)
        return line;
    LineRequest bounded = request;
    // The cut also keeps every index within the int range used for items, clusters and ICU. The
    // shaper holds a reference to this copy, so it must outlive the shaper.
    bounded.text = request.text.first(std::min(request.text.size(), ShapedLine::maxCharacters));
    Shaper shaper(bounded, line);
    // Set before shaping, so an empty text still has the height of the requested face.
    line.ascent = request.face->ascent() * request.size;
    line.descent = request.face->descent() * request.size;
    const QStringView text = bounded.text;
    UErrorCode error = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(int32_t(text.size()), 0, &error);
    // The base direction is that of the first strongly directional character, left to right if
    // there is none.
    if (U_SUCCESS(error))
        ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), UBIDI_DEFAULT_LTR, nullptr,
                      &error);
    const int32_t runs = U_SUCCESS(error) ? ubidi_countRuns(bidi, &error) : 0;
    // Without usable bidi runs the whole text is shaped as one left-to-right run.
    if (U_FAILURE(error) || runs <= 0) {
        for (const Item& item : shaper.items(0, int(text.size())))
            shaper.shape(item, false);
    } else {
        for (int32_t run = 0; run < runs; ++run) {
            int32_t start = 0;
            int32_t length = 0;
            const bool rightToLeft = ubidi_getVisualRun(bidi, run, &start, &length) == UBIDI_RTL;
            std::vector<Item> items = shaper.items(start, start + length);
            // Items come in logical order, but the last one of a right-to-left run stands leftmost
            // and must take the pen first.
            if (rightToLeft)
                std::reverse(items.begin(), items.end());
            for (const Item& item : items)
                shaper.shape(item, rightToLeft);
        }
    }
    if (bidi)
        ubidi_close(bidi);
    line.width = shaper.pen();
    return line;
}

}  // namespace verrin
