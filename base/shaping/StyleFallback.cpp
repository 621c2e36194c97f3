/*
 * Finds the stretches of a styled text that a plainer variant of the same font can draw and the
 * styled one cannot. It builds the plainer candidates once, then tests each non-ASCII character
 * against the styled font and the candidates in order, joining neighbours that end up with the
 * same font.
 */
#include "base/shaping/StyleFallback.h"

#include <QFontMetricsF>

#include <algorithm>
#include <utility>

namespace verrin {

std::vector<StyleFallback> styleFallbacks(QStringView text, const QFont& font)
{
    std::vector<StyleFallback> runs;
    const bool italic = font.italic() || font.style() == QFont::StyleOblique;
    const bool heavy = font.weight() > QFont::Normal;
    if (!italic && !heavy)
        return runs;
    // Every face of every family covers ASCII; a text of it alone needs no look.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return runs;
    QFont upright = font;
    upright.setItalic(false);
    QFont regular = upright;
    regular.setWeight(QFont::Normal);
    // In order of preference: a bold italic font tries bold upright, then regular upright; a font
    // that is only bold tries just the regular weight.
    std::vector<QFont> plainer;
    if (italic)
        plainer.push_back(upright);
    if (heavy)
        plainer.push_back(regular);
    const QFontMetricsF styled(font);
    std::vector<QFontMetricsF> plainerMetrics(plainer.begin(), plainer.end());

    for (qsizetype start = 0; start < text.size();) {
        const bool pair = text[start].isHighSurrogate() && start + 1 < text.size() && text[start + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[start], text[start + 1]) : text[start].unicode();
        const qsizetype length = pair ? 2 : 1;
        // Moves on to the next character before any continue below can skip the rest.
        const qsizetype at = std::exchange(start, start + length);
        if (c < 0x80 || QChar::category(c) == QChar::Separator_Space || styled.inFontUcs4(c))
            continue;
        for (size_t i = 0; i < plainer.size(); ++i) {
            if (!plainerMetrics[i].inFontUcs4(c))
                continue;
            // Three such characters at 4, 5 and 6 give one run of length 3; a space at 7 makes the
            // next run start anew at 8.
            if (!runs.empty() && runs.back().start + runs.back().length == at && runs.back().font == plainer[i])
                runs.back().length += length;
            else
                runs.push_back({at, length, plainer[i]});
            // The first candidate that has the character wins. If none has it, no run is added and
            // it stays with the styled font.
            break;
        }
    }
    return runs;
}

}  // namespace verrin
