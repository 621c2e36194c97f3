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

AttributedText CodePieces::piece(const Colouring& colouring, Range range, size_t& token)
{
    AttributedText piece;
    qsizetype at = range.start;
    const auto appendTo = [&](qsizetype end, const QTextCharFormat& format) {
        if (end > at)
            piece.append(colouring.text.sliced(at, end - at), format);
        at = std::max(at, end);
    };
    for (; token < colouring.tokens.size(); ++token) {
        const Syntax::Token& next = colouring.tokens[token];
        if (next.start >= range.end)
            break;
        appendTo(next.start, colouring.base);
        appendTo(std::min(next.start + next.length, range.end), *colouring.kindFormats[size_t(next.kind)]);
        // A token that goes on past the cut is coloured on in the next piece.
        if (next.start + next.length > range.end)
            break;
    }
    appendTo(range.end, colouring.base);
    return piece;
}

CodePieces::CodePieces(Colouring colouring, std::vector<Range> ranges)
    : m_colouring(std::move(colouring)), m_ranges(std::move(ranges)), m_made(m_ranges.size())
{
    // Comparing two formats computes their hashes, which Qt keeps in the
    // data the copies of a format share. Computed here, they are only read
    // while the worker compares the formats and the document copies them.
    for (const std::optional<QTextCharFormat>& format : m_colouring.kindFormats)
        if (format)
            (void)(*format == m_colouring.base);
    m_worker = std::jthread([this](const std::stop_token& stop) { make(stop); });
}

void CodePieces::make(const std::stop_token& stop)
{
    size_t token = 0;
    for (size_t i = 0; i < m_ranges.size() && !stop.stop_requested(); ++i) {
        AttributedText made = piece(m_colouring, m_ranges[i], token);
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

}  // namespace verrin
