#pragma once

// The source of one formula as the parser reads it. The scalars read so far
// and the unread ones sit on either side of a gap at the read position, so a
// macro's expansion goes into the gap without moving the rest of the source:
// expansion costs the length of what it inserts, never the length of what
// follows. Each scalar remembers the position in the formula as written that
// it came from, so that errors can name a place the author can find.

#include "math/Names.h"

#include <QtGlobal>

#include <vector>

namespace verrin::math {

class SourceBuffer {
public:
    // What peek() answers past the end: no Unicode scalar.
    static constexpr char32_t endOfSource = 0x110000;

    // A formula's source; scalar k comes from position k.
    explicit SourceBuffer(NameView text);
    // Text made elsewhere (a piece of a diagram, generated TeX): every scalar
    // comes from `origin`.
    SourceBuffer(NameView text, qsizetype origin);

    qsizetype position() const { return m_read; }
    // Read and unread scalars together.
    qsizetype length() const { return m_read + qsizetype(m_text.size()) - m_unread; }
    bool atEnd() const { return m_unread == qsizetype(m_text.size()); }

    char32_t peek(qsizetype ahead = 0) const
    {
        const qsizetype index = m_unread + ahead;
        return index < qsizetype(m_text.size()) ? m_text[size_t(index)] : endOfSource;
    }
    void advance(qsizetype count = 1);
    char32_t next()
    {
        const char32_t c = peek();
        advance();
        return c;
    }

    NameView unread() const { return NameView(m_text.data() + m_unread, m_text.size() - size_t(m_unread)); }
    // The scalars read from `from` up to the read position.
    NameView readSince(qsizetype from) const { return NameView(m_text.data() + from, size_t(m_read - from)); }

    // Where the last scalar read came from (the start of the source before
    // anything is read).
    qsizetype lastOrigin() const;
    // Where the next scalar comes from.
    qsizetype nextOrigin() const { return originAhead(0); }
    // Where the unread scalar `ahead` places after the read position comes from.
    qsizetype originAhead(qsizetype ahead) const;

    // Puts `text` at the read position, to be read next. Its scalars come
    // from where the last scalar read came from: the end of a macro call.
    void insert(NameView text);
    // Moves the read position back to `position`, so that what was read
    // since is read again.
    void rewind(qsizetype position);

private:
    void widenGap(qsizetype needed);

    std::vector<char32_t> m_text;
    std::vector<qsizetype> m_origins;  // parallel to m_text
    qsizetype m_read = 0;              // the end of the scalars read, where the gap begins
    qsizetype m_unread = 0;            // the first unread scalar, where the gap ends
    qsizetype m_endOrigin = 0;         // what nextOrigin() answers at the end
};

}  // namespace verrin::math
