#include "Verrin/rendering/CodePieces.h"

#include <algorithm>
#include <utility>

namespace verrin {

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

AttributedText CodePieces::whole(const Colouring& colouring, PageBudget& budget)
{
    return Painter(colouring, budget).piece({0, colouring.text.size()});
}

CodePieces::Painter::Painter(const Colouring& colouring, PageBudget& budget)
    : m_colouring(colouring), m_budget(budget), m_highlighter(colouring.text, colouring.language)
{
}

AttributedText CodePieces::Painter::piece(Range range)
{
    if (m_colours) {
        for (const Syntax::Token& token : m_highlighter.until(range.end)) {
            if (!m_budget.charge(PageBudget::Piece::run, 2)) {
                m_colours = false;
                break;
            }
            m_tokens.push_back(token);
        }
    }
    AttributedText piece;
    qsizetype at = range.start;
    const auto appendTo = [&](qsizetype end, const QTextCharFormat& format) {
        if (end > at)
            piece.append(m_colouring.text.sliced(at, end - at), format);
        at = std::max(at, end);
    };
    size_t done = 0;  // tokens that end within the range
    for (const Syntax::Token& token : m_tokens) {
        if (token.start >= range.end)
            break;
        appendTo(token.start, m_colouring.base);
        appendTo(std::min(token.start + token.length, range.end), m_colouring.kindFormats[size_t(token.kind)]);
        // A token that goes on past the cut is coloured on in the next piece.
        if (token.start + token.length > range.end)
            break;
        ++done;
    }
    m_tokens.erase(m_tokens.begin(), m_tokens.begin() + qsizetype(done));
    appendTo(range.end, m_colouring.base);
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
        AttributedText made = painter.piece(m_ranges[i]);
        const std::lock_guard lock(m_mutex);
        m_made[i] = std::move(made);
        ++m_madeCount;
        m_madeOne.notify_one();
    }
}

AttributedText CodePieces::take(size_t index)
{
    std::unique_lock lock(m_mutex);
    m_madeOne.wait(lock, [&] { return m_madeCount > index; });
    return std::exchange(m_made[index], {});
}

PageBudget CodePieces::budget()
{
    std::unique_lock lock(m_mutex);
    m_madeOne.wait(lock, [&] { return m_madeCount == m_ranges.size(); });
    return m_budget;
}

}  // namespace verrin
