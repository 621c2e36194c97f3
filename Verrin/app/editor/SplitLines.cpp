#include "Verrin/app/editor/SplitLines.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace verrin {
namespace {

// Whether the characters of `text` from `from` to `to` are all ASCII
// letters and digits, between which a line never breaks.
bool unbreakableASCII(const QString& text, qsizetype from, qsizetype to)
{
    return std::all_of(text.begin() + from, text.begin() + to, [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
}

// Where a piece of `text` that starts at `from` ends, at most `from` +
// SplitLines::maxPiece: the last break opportunity in its second half, else
// the last place between two characters (not inside a surrogate pair or
// before a combining mark).
qsizetype pieceEnd(const QString& text, qsizetype from)
{
    const qsizetype limit = from + SplitLines::maxPiece;
    // The second half and the character after it, which a break before it
    // depends on.
    const qsizetype half = from + SplitLines::maxPiece / 2;
    // Finding break opportunities costs more than the rest of the split:
    // a long run of letters (a long word, encoded data) needs none found.
    if (unbreakableASCII(text, half, limit + 1))
        return limit;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text.constData() + half, std::min(limit + 1, text.size()) - half);
    breaks.setPosition(int(limit - half));
    if (!breaks.isAtBoundary())
        breaks.toPreviousBoundary();
    if (breaks.position() > 0)
        return half + breaks.position();
    qsizetype end = limit;
    while (end > from + 1 && (text[end].isLowSurrogate() || text[end].isMark()))
        --end;
    return end;
}

}  // namespace

SplitLines::SplitLines(const QString& text) : m_source(text)
{
    const QString shown = m_source.shown();
    m_shown.reserve(shown.size());
    qsizetype from = 0;
    while (from < shown.size()) {
        qsizetype end = shown.indexOf(u'\n', from);
        if (end < 0)
            end = shown.size();
        appendSplit(shown, from, end);
        if (end < shown.size())
            m_shown += u'\n';
        from = end + 1;
    }
}

void SplitLines::appendSplit(const QString& text, qsizetype from, qsizetype end)
{
    while (end - from > maxPiece) {
        const qsizetype piece = pieceEnd(text, from);
        m_shown += QStringView(text).sliced(from, piece - from);
        m_splits.push_back(int(m_shown.size()));
        m_shown += u'\n';
        from = piece;
    }
    m_shown += QStringView(text).sliced(from, end - from);
}

qsizetype SplitLines::storedPosition(int shown) const
{
    const auto splitsBefore = std::lower_bound(m_splits.begin(), m_splits.end(), shown) - m_splits.begin();
    return m_source.storedPosition(int(shown - splitsBefore));
}

bool SplitLines::continuesLine(int shown) const
{
    return std::binary_search(m_splits.begin(), m_splits.end(), shown - 1);
}

}  // namespace verrin
