#pragma once

// The paragraphs of a long coloured code block. They are cut where
// AttributedText::splitLines would cut the block's coloured text, and
// coloured on a worker thread in text order, a piece at a time, so that the
// renderer writes the first ones into its document while the next ones are
// made. A piece's text goes into the document in one run of the base
// format; its tokens' formats are laid over it by the paragraph's layout,
// as Qt's syntax highlighting does, where a run for each token would cost
// the document a fragment each (about ten a line).

#include "Verrin/rendering/AttributedText.h"
#include "Verrin/rendering/PageBudget.h"
#include "Verrin/rendering/Syntax.h"

#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace verrin {

class CodePieces {
public:
    using KindFormats = std::array<QTextCharFormat, size_t(Syntax::Kind::deleted) + 1>;
    struct Colouring {
        QString text;
        Syntax::Language language;
        QTextCharFormat base;  // of the text between tokens
        KindFormats kindFormats;
    };
    // The text a piece holds; the separator after it is dropped.
    struct Range {
        qsizetype start = 0;
        qsizetype end = 0;
    };

    // A piece's text and its tokens' formats, from the piece's start. Tokens
    // in the base format have none, and neighbours in one format share one,
    // so the text looks as the runs of an AttributedText would show it.
    struct Piece {
        QString text;
        QList<QTextLayout::FormatRange> colours;
        // The format of the piece's last character.
        const QTextCharFormat& endFormat(const QTextCharFormat& base) const;
    };

    // The pieces of `text` as AttributedText::splitLines cuts it.
    static std::vector<Range> ranges(const QString& text, qsizetype lines, qsizetype characters);
    // The text of a block of one piece, coloured at once. Each token is
    // charged to `budget` as a run before and after it; past the budget the
    // rest keeps the base format.
    static Piece whole(const Colouring& colouring, PageBudget& budget);

    // Starts colouring the pieces of `ranges`, charged to a copy of `budget`.
    CodePieces(Colouring colouring, std::vector<Range> ranges, const PageBudget& budget);
    // Stops colouring, and waits for the piece being coloured.
    ~CodePieces() = default;
    CodePieces(const CodePieces&) = delete;
    CodePieces& operator=(const CodePieces&) = delete;

    size_t size() const { return m_ranges.size(); }
    const QTextCharFormat& base() const { return m_colouring.base; }
    // Piece `index`, once it is made; each is taken once.
    Piece take(size_t index);
    // The budget once every piece is made, with the tokens charged.
    PageBudget budget();

private:
    // Colours ranges in text order.
    class Painter {
    public:
        Painter(const Colouring& colouring, PageBudget& budget);
        Piece piece(Range range);

    private:
        const Colouring& m_colouring;
        std::array<bool, size_t(Syntax::Kind::deleted) + 1> m_plainKinds{};  // in the base format
        PageBudget& m_budget;
        Syntax::Highlighter m_highlighter;
        std::vector<Syntax::Token> m_tokens;  // coloured, the first of them may reach into the next range
        bool m_colours = true;                // until a token does not fit the budget
    };

    void make(const std::stop_token& stop);

    const Colouring m_colouring;
    const std::vector<Range> m_ranges;
    PageBudget m_budget;  // the worker's until every piece is made
    std::mutex m_mutex;
    std::condition_variable m_madeOne;
    std::vector<Piece> m_made;  // the first m_madeCount are made
    size_t m_madeCount = 0;
    std::jthread m_worker;  // last: it stops and is joined before the rest goes
};

}  // namespace verrin
