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
#include <vector>

namespace verrin::LinkDestinations {

// Which "]" close a link's text, as md4c reads brackets: each unescaped "]"
// closes the nearest "[" still open before it, so a "]" closes no link when
// its "[" went to an earlier "]"; no link spans a blank line, so one closes
// every "[" before it; and a link holds no link, so the "[" left open before
// a link's own opener no longer open one (an image's "![" leaves them be).
// Positions are asked in increasing order.
class LinkOpeners {
public:
    explicit LinkOpeners(QByteArrayView text) : m_text(text) {}

    // Whether the "]" at `position` closes a "[" that can open a link; that
    // "[" is taken either way.
    bool close(qsizetype position);
    // The "]" last closed ends a link, whose rest ends at `end`: the brackets
    // of its destination and title are no link's.
    void closedLink(qsizetype end);

private:
    QByteArrayView m_text;
    qsizetype m_scanned = 0;                // every bracket before it is counted
    qsizetype m_nextOpener = -1;            // the first "[" at or after m_scanned, once searched
    qsizetype m_nextCloser = -1;            // the first "]" at or after m_scanned, once searched
    std::vector<qsizetype> m_open;          // the "[" still open, in order
    std::size_t m_bound = 0;                // the first so many of m_open lie before a link: only images' open
    qsizetype m_lastOpener = -1;            // the "[" that the last "]" closed

    void scanTo(qsizetype position);
    qsizetype next(qsizetype& cached, char bracket);
    void searchFrom(qsizetype& cached, char bracket);
    bool takeOpener();
    bool opensImage(qsizetype opener) const;  // whether the "[" there is an image's "!["
    bool escaped(qsizetype position) const;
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
