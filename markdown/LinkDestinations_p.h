#pragma once

// Link syntax read on the raw bytes before md4c runs.
//
// The "*", "_" and "~" bytes inside inline link destinations ("](...)") are
// replaced by private-use characters, so that md4c cannot pair them with
// delimiters outside the link; the parser puts them back in every string it
// takes from md4c. The math delimiter rewrite uses the same reading of link
// destinations and titles to leave them alone.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <string_view>

namespace verrin::LinkDestinations {

// Whether an unescaped "[" stands after the last blank line before a
// position: without one, a "](" there closes no link, since no link spans
// a blank line. Positions are asked in increasing order.
class LinkOpeners {
public:
    explicit LinkOpeners(QByteArrayView text) : m_text(text) {}

    bool precede(qsizetype position);

private:
    QByteArrayView m_text;
    qsizetype m_scanned = 0;      // every "[" before it is counted
    qsizetype m_nextBracket = -1;  // the first "[" at or after m_scanned, once searched
    qsizetype m_opener = -1;       // the last unescaped "[" with no blank line after it
    qsizetype m_checked = 0;       // bytes after m_opener up to here hold no blank line

    bool blankLineBetween(qsizetype from, qsizetype to) const;
};

// Where an inline link that goes on after "](" at `start` ends, just after
// its ")": the destination, an optional title (which may run over lines) and
// the closing parenthesis. -1 when that is no link's rest.
qsizetype inlineLinkEnd(QByteArrayView text, qsizetype start);

// Where the link reference definition whose "[" is at `start` ends: its
// label, ":", its destination and an optional title, each of which may stand
// on the next line; only spaces and tabs follow on the last one. -1 when
// that is no definition.
qsizetype definitionEnd(QByteArrayView text, qsizetype start);

// The protected text, or none when nothing needed protection or the text
// already holds one of the stand-in characters (then it is parsed as it is).
std::optional<QByteArray> protectLinkDestinations(const QByteArray& text);

// `bytes` with the stand-ins turned back into "*", "_" and "~"; `bytes` itself
// (no copy) when it holds none.
std::string_view restoreLinkDelimiters(std::string_view bytes, std::string& storage);

}  // namespace verrin::LinkDestinations
