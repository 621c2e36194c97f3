// Commutative diagrams (the "CD" environment): objects and horizontal arrows
// in one row, vertical arrows in the row between. The body is cut up as raw
// text first; each piece is then parsed on its own, one level deeper.

#include "math/Parser.h"

#include "math/ParserText_p.h"

#include <algorithm>

namespace verrin::math {

namespace {

struct Span {
    size_t start = 0;
    size_t end = 0;
};

// The next `mark` at brace depth 0 from `start`, or the end of the row.
size_t markAt(NameView row, size_t start, char32_t mark)
{
    int depth = 0;
    for (size_t k = start; k < row.size(); ++k) {
        if (row[k] == U'{')
            ++depth;
        else if (row[k] == U'}')
            depth = std::max(0, depth - 1);
        else if (row[k] == mark && depth == 0)
            return k;
    }
    return row.size();
}

// Two labels, each ended by `mark`, from `start`; the second span's end is
// where reading goes on after its mark.
std::pair<Span, Span> labels(NameView row, size_t start, char32_t mark)
{
    const size_t first = markAt(row, start, mark);
    const size_t secondStart = std::min(first + 1, row.size());
    const size_t second = markAt(row, secondStart, mark);
    return {{start, first}, {secondStart, second}};
}

// The rows of a body, cut at every \\ outside braces.
std::vector<Span> diagramRows(NameView body)
{
    std::vector<Span> rows;
    int depth = 0;
    size_t start = 0;
    for (size_t k = 0; k < body.size(); ++k) {
        if (body[k] == U'{') {
            ++depth;
        } else if (body[k] == U'}') {
            depth = std::max(0, depth - 1);
        } else if (depth == 0 && body[k] == U'\\' && k + 1 < body.size() && body[k + 1] == U'\\') {
            rows.push_back({start, k});
            start = k + 2;
            ++k;
        }
    }
    rows.push_back({start, body.size()});
    return rows;
}

bool allEmpty(const MathTable::Row& row)
{
    return std::all_of(row.begin(), row.end(), [](const MathTable::Cell& cell) { return cell.empty(); });
}

// The length of the body: up to "\end" not followed by a letter, or the end.
size_t bodyLength(NameView rest, bool& closed)
{
    for (size_t k = 0; k < rest.size(); ++k) {
        const NameView here = rest.substr(k);
        if (here.starts_with(U"\\end") && (here.size() == 4 || !isASCIILetter(here[4]))) {
            closed = true;
            return k;
        }
    }
    closed = false;
    return rest.size();
}

}  // namespace

Node Parser::parseCommutativeDiagram()
{
    bool closed = false;
    // The body stays unread until its pieces are parsed, so that each piece
    // knows where in the source it came from.
    const NameView rest = m_source.unread();
    const NameView body = rest.substr(0, bodyLength(rest, closed));
    const auto parsePiece = [&](Span span) -> NodeList {
        if (span.end <= span.start)
            return {};
        return parseNested(body.substr(span.start, span.end - span.start), m_source.originAhead(qsizetype(span.start)));
    };
    const auto label = [&](Span span) -> std::optional<NodeList> {
        if (span.end <= span.start)
            return std::nullopt;
        return parsePiece(span);
    };

    MathTable table;
    table.columnGap = 0.25;
    table.rowGap = 0.2;
    for (const Span row : diagramRows(body)) {
        MathTable::Row cells;
        bool arrowRow = false;
        Name pending;
        size_t pendingStart = row.start;
        const auto addPending = [&] {
            cells.push_back(pending.empty() ? NodeList() : parseNested(pending, m_source.originAhead(qsizetype(pendingStart))));
            pending.clear();
        };
        for (size_t k = row.start; k < row.end;) {
            const char32_t c = body[k];
            const char32_t mark = k + 1 < row.end ? body[k + 1] : 0;
            const NameView rowText = body.substr(0, row.end);
            if (c == U'@' && (mark == U'>' || mark == U'<')) {
                addPending();
                const auto [over, under] = labels(rowText, k + 2, mark);
                const QString arrow(QChar(mark == U'>' ? 0x2192 : 0x2190));
                cells.push_back({Node::Arrow{arrow, label(over), label(under)}});
                k = std::min(under.end + 1, row.end);
            } else if (c == U'@' && mark == U'=') {
                addPending();
                cells.push_back({Node::Arrow{QStringLiteral("="), std::nullopt, std::nullopt}});
                k += 2;
            } else if (c == U'@' && (mark == U'V' || mark == U'A' || mark == U'|' || mark == U'.')) {
                if (!cells.empty())
                    cells.emplace_back();
                arrowRow = true;
                k += 2;
                if (mark == U'.') {
                    cells.emplace_back();
                } else if (mark == U'|') {
                    cells.push_back({Node::Big{QString(QChar(0x2016)), Kind::ord, 3}});
                } else {
                    const auto [left, right] = labels(rowText, k, mark);
                    NodeList cell;
                    const auto addLabel = [&](Span span) {
                        if (span.end <= span.start)
                            return;
                        NodeList nodes{Node::StyleSwitch{Style::script}};
                        NodeList parsed = parsePiece(span);
                        nodes.insert(nodes.end(), parsed.begin(), parsed.end());
                        cell.push_back(Node::Group{std::move(nodes), Kind::ord});
                    };
                    addLabel(left);
                    const QString arrow(QChar(mark == U'V' ? 0x2193 : 0x2191));
                    cell.push_back(Node::Centered{{Node::Big{arrow, Kind::ord, 3}}});
                    addLabel(right);
                    cells.push_back({Node::Group{std::move(cell), Kind::ord}});
                    k = std::min(right.end + 1, row.end);
                }
            } else {
                // Any other "@" stays text together with the scalar after it.
                if (pending.empty())
                    pendingStart = k;
                const size_t count = c == U'@' && mark ? 2 : 1;
                pending.append(body.substr(k, count));
                k += count;
            }
        }
        // Text between vertical arrows is dropped.
        if (!arrowRow)
            addPending();
        if (!arrowRow || !allEmpty(cells))
            table.rows.push_back(std::move(cells));
    }
    if (!table.rows.empty() && allEmpty(table.rows.back()))
        table.rows.pop_back();

    m_source.advance(qsizetype(body.size()));
    if (closed) {
        m_source.advance(4);
        readArgumentText();
    }
    return Node::Table{std::move(table)};
}

}  // namespace verrin::math
