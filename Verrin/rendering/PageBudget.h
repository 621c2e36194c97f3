#pragma once

// What the rich text of one page may cost in memory. Every costly kind of
// piece the renderer makes is charged here before it is made, at what a heap
// profile of a page made of that piece alone showed it to cost (the text
// document's records, formats, attachments, decorations, the layout of its
// lines). Once a charge does not fit, the budget is spent: the renderer shows
// the rest of the page as plain text under a notice, so that a page of
// millions of small pieces takes a bounded share of the memory instead of
// ending the program.

#include <QtGlobal>

namespace verrin {

class PageBudget {
public:
    enum class Piece {
        paragraph,         // a paragraph with its decoration, laid out: a list item, a table row, a heading
        run,               // a stretch of text in a format of its own
        formula,           // a typeset formula: its attachment and its format of its own
        formulaCharacter,  // a character of a typeset formula's source: what it draws
        cell,              // a table cell beyond its runs: its place and natural width
        attachment,        // a picture or video placed in the text
        link,              // a link's address beside its text
    };

    // Bytes, from heaptrack profiles of pages made of one piece alone, laid
    // out where the page view would lay them out.
    static constexpr qint64 cost(Piece piece)
    {
        switch (piece) {
        case Piece::paragraph:
            return 1200;  // the text's block, the decoration, the line layout of a short line
        case Piece::run:
            return 120;   // a fragment of the text and its run while rendered
        case Piece::formula:
            return 1000;  // a format of its own (about 500), its attachment, its fragment
        case Piece::formulaCharacter:
            return 80;    // about one drawing item per character
        case Piece::cell:
            return 60;    // its start and width in the row, its share of the row's text
        case Piece::attachment:
            return 2000;  // the attachment with its addresses (about 900), a format of its own
        case Piece::link:
            return 300;   // the address's text and its place among its paragraph's links
        }
        return 0;
    }

    // A 16 MiB page takes up to about 500 MiB to read and parse (inline
    // formulas, or a table); with this much rich text beside it, and the
    // plain text of the rest, it stays within 1 GiB at its peak.
    static constexpr qint64 maxBytes = 256 * 1024 * 1024;

    explicit PageBudget(qint64 bytes = maxBytes) : m_left(bytes) {}

    // Charges `count` pieces; false, charging nothing, when they do not fit,
    // and the budget is spent from then on.
    bool charge(Piece piece, qint64 count = 1);
    bool isSpent() const { return m_spent; }

private:
    qint64 m_left;
    bool m_spent = false;
};

}  // namespace verrin
