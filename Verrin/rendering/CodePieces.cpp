/*
 * Splits a code block's text into ranges at line separators and turns a range into its text with
 * the token formats laid over it. The constructor starts one worker, which fills the slots of
 * m_made in order and counts them in m_madeCount; take() and budget() wait on that count under
 * m_mutex. A Painter carries tokens from one range to the next, so its ranges must come in text
 * order.
 */
#include "Verrin/rendering/CodePieces.h"

#include <algorithm>
#include <utility>

namespace verrin {

// Asks the cutter at each separator in turn. With the text "a|b|c", | standing for a separator,
// and a cut at index 1 alone, the ranges are {0, 1} and {2, 5}. Empty text gives one empty range,
// so the result has at least one.
std::vector<CodePieces::Range> CodePieces::ranges(const QString& text, qsizetype lines, qsizetype characters)
{
    std::vector<Range> ranges;
    AttributedText::LineCuts cuts(lines, characters);
    qsizetype start = 0;
    for (qsizetype i = text.indexOf(QChar::LineSeparator); i >= 0; i = text.indexOf(QChar::LineSeparator, i + 1)) {
        if (!cuts.cutsAt(i))
            continue;
        ranges.push_back({start, i});
        start = i + 1;
    }
    ranges.push_back({start, text.size()});
    return ranges;
}

const QTextCharFormat& CodePieces::Piece::endFormat(const QTextCharFormat& base) const
{
    return !colours.isEmpty() && colours.back().start + colours.back().length == text.size() ? colours.back().format
                                                                                             : base;
}

CodePieces::Piece CodePieces::whole(const Colouring& colouring, PageBudget& budget)
{
    return Painter(colouring, budget).piece({0, colouring.text.size()});
}

CodePieces::Painter::Painter(const Colouring& colouring, PageBudget& budget)
    : m_colouring(colouring), m_budget(budget), m_highlighter(colouring.text, colouring.language)
{
    for (size_t i = 0; i < m_plainKinds.size(); ++i)
        m_plainKinds[i] = colouring.kindFormats[i] == colouring.base;
}

CodePieces::Piece CodePieces::Painter::piece(Range range)
{
    if (m_colours) {
        for (const Syntax::Token& token : m_highlighter.until(range.end)) {
            if (!m_budget.charge(PageBudget::Piece::run, 2)) {
                // From here on no new tokens are fetched, in later pieces either; those already
                // kept are still laid over.
                m_colours = false;
                break;
            }
            m_tokens.push_back(token);
        }
    }
    Piece piece{m_colouring.text.sliced(range.start, range.end - range.start), {}};
    qsizetype at = range.start;  // where the text is coloured up to
    size_t done = 0;             // tokens that end within the range
    for (const Syntax::Token& token : m_tokens) {
        if (token.start >= range.end)
            break;
        // A token from 8 to 15 over the ranges {0, 10} and {11, 20} colours 8 to 10 here; it stays
        // in m_tokens and colours 11 to 15 in the next piece.
        const qsizetype start = std::max(at, token.start);
        const qsizetype end = std::min(token.start + token.length, range.end);
        if (end > start && !m_plainKinds[size_t(token.kind)]) {
            const QTextCharFormat& format = m_colouring.kindFormats[size_t(token.kind)];
            QTextLayout::FormatRange* last = piece.colours.isEmpty() ? nullptr : &piece.colours.back();
            if (last && last->start + last->length == start - range.start && last->format == format)
                last->length += int(end - start);
            else
                piece.colours.append({int(start - range.start), int(end - start), format});
        }
        at = std::max(at, end);
        // A token that goes on past the cut is coloured on in the next piece.
        if (token.start + token.length > range.end)
            break;
        ++done;
    }
    m_tokens.erase(m_tokens.begin(), m_tokens.begin() + qsizetype(done));
    return piece;
}

CodePieces::CodePieces(Colouring colouring, std::vector<Range> ranges, const PageBudget& budget)
    : m_colouring(std::move(colouring)), m_ranges(std::move(ranges)), m_budget(budget), m_made(m_ranges.size())
{
    // Comparing two formats computes their hashes, which Qt keeps in the
    // data the copies of a format share. Computed here, they are only read
    // while the worker compares the formats and the document copies them.
    for (const QTextCharFormat& format : m_colouring.kindFormats)
        (void)(format == m_colouring.base);
    m_worker = std::jthread([this](const std::stop_token& stop) { make(stop); });
}

void CodePieces::make(const std::stop_token& stop)
{
    Painter painter(m_colouring, m_budget);
    for (size_t i = 0; i < m_ranges.size() && !stop.stop_requested(); ++i) {
        Piece made = painter.piece(m_ranges[i]);
        const std::lock_guard lock(m_mutex);
        m_made[i] = std::move(made);
        ++m_madeCount;
        m_madeOne.notify_one();
    }
}

CodePieces::Piece CodePieces::take(size_t index)
{
    std::unique_lock lock(m_mutex);
    m_madeOne.wait(lock, [&] { return m_madeCount > index; });
    // The slot is left empty: a second take of it would give no text.
    return std::exchange(m_made[index], {});
}

PageBudget CodePieces::budget()
{
    std::unique_lock lock(m_mutex);
    m_madeOne.wait(lock, [&] { return m_madeCount == m_ranges.size(); });
    // The worker charges m_budget without the lock; its last count comes after its last charge, so
    // the wait above is what orders this read.
    return m_budget;
}

}  // namespace verrin
