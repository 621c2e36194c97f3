#pragma once

// The paragraphs of a long coloured code block. They are cut where
// AttributedText::splitLines would cut the block's coloured text, and made
// on a worker thread in text order, so that the renderer writes the first
// ones into its document while the next ones are made.

#include "Verrin/rendering/AttributedText.h"
#include "Verrin/rendering/Syntax.h"

#include <QString>
#include <QTextCharFormat>

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace verrin {

class CodePieces {
public:
    struct Colouring {
        QString text;
        std::vector<Syntax::Token> tokens;  // those coloured, in text order
        QTextCharFormat base;               // of the text between them
        // By kind, for each kind of `tokens`.
        std::array<std::optional<QTextCharFormat>, size_t(Syntax::Kind::deleted) + 1> kindFormats;
    };
    // The text a piece holds; the separator after it is dropped.
    struct Range {
        qsizetype start = 0;
        qsizetype end = 0;
    };

    // The pieces of `text` as AttributedText::splitLines cuts it.
    static std::vector<Range> ranges(const QString& text, qsizetype lines, qsizetype characters);
    // The coloured text of one range; `token` is the first token that may
    // reach into it, and is left at the first that may reach past it.
    static AttributedText piece(const Colouring& colouring, Range range, size_t& token);

    // Starts making the pieces of `ranges`, which are more than one.
    CodePieces(Colouring colouring, std::vector<Range> ranges);
    // Stops making pieces, and waits for the one being made.
    ~CodePieces() = default;
    CodePieces(const CodePieces&) = delete;
    CodePieces& operator=(const CodePieces&) = delete;

    size_t size() const { return m_ranges.size(); }
    // Piece `index`, once it is made; each is taken once.
    AttributedText take(size_t index);

private:
    void make(const std::stop_token& stop);

    const Colouring m_colouring;
    const std::vector<Range> m_ranges;
    std::mutex m_mutex;
    std::condition_variable m_madeOne;
    std::vector<AttributedText> m_made;  // the first m_madeCount are made
    size_t m_madeCount = 0;
    std::jthread m_worker;  // last: it stops and is joined before the rest goes
};

}  // namespace verrin
