// Environments: \begin{name} ... \end{name} as matrices, cases, aligned and
// gathered equations and arrays, read cell by cell with the list parser.

#include "math/Parser.h"

#include "math/ParserText_p.h"

#include <algorithm>
#include <cmath>

namespace verrin::math {

namespace {

// What an environment reads between its name and its body.
enum class Arguments { none, alignment, columnCount, columns };

struct Environment {
    MathTable table;
    Arguments arguments = Arguments::none;
};

using Align = MathTable::Align;

Environment displayed(bool pairs)
{
    Environment environment;
    environment.table.pairs = pairs;
    environment.table.style = Style::display;
    environment.table.rowGap = 0.3;
    return environment;
}

std::optional<Environment> environmentSettings(NameView name)
{
    Environment environment;
    MathTable& table = environment.table;
    const auto matrix = [&](std::optional<QString> left, std::optional<QString> right) {
        environment.arguments = Arguments::alignment;
        table.left = std::move(left);
        table.right = std::move(right);
        return environment;
    };
    const auto cases = [&](Style style, bool onTheRight) {
        table.align = {Align::left};
        table.stretch = 1.2;
        table.style = style;
        (onTheRight ? table.right : table.left) = onTheRight ? QStringLiteral("}") : QStringLiteral("{");
        return environment;
    };
    const auto array = [&](Style style, double columnGap) {
        environment.arguments = Arguments::columns;
        table.style = style;
        table.columnGap = columnGap;
        return environment;
    };
    const QString bar = QStringLiteral("|");
    const QString doubleBar(QChar(0x2016));
    if (name == U"matrix")
        return matrix(std::nullopt, std::nullopt);
    if (name == U"pmatrix")
        return matrix(QStringLiteral("("), QStringLiteral(")"));
    if (name == U"bmatrix")
        return matrix(QStringLiteral("["), QStringLiteral("]"));
    if (name == U"Bmatrix")
        return matrix(QStringLiteral("{"), QStringLiteral("}"));
    if (name == U"vmatrix")
        return matrix(bar, bar);
    if (name == U"Vmatrix")
        return matrix(doubleBar, doubleBar);
    if (name == U"smallmatrix") {
        table.style = Style::script;
        table.columnGap = 0.5;
        return matrix(std::nullopt, std::nullopt);
    }
    if (name == U"cases")
        return cases(Style::text, false);
    if (name == U"dcases")
        return cases(Style::display, false);
    if (name == U"rcases")
        return cases(Style::text, true);
    if (name == U"drcases")
        return cases(Style::display, true);
    if (name == U"alignat" || name == U"alignedat") {
        Environment aligned = displayed(true);
        aligned.arguments = Arguments::columnCount;
        return aligned;
    }
    if (name == U"aligned" || name == U"align" || name == U"split" || name == U"flalign" || name == U"eqalign")
        return displayed(true);
    if (name == U"eqnarray") {
        Environment aligned = displayed(false);
        aligned.table.align = {Align::right, Align::center, Align::left};
        return aligned;
    }
    if (name == U"gathered" || name == U"gather" || name == U"multline" || name == U"equation")
        return displayed(false);
    if (name == U"array")
        return array(Style::text, 1);
    if (name == U"darray")
        return array(Style::display, 1);
    if (name == U"subarray")
        return array(Style::script, 0.5);
    return std::nullopt;
}

// Column letters and bars of an array's preamble; every other
// character is ignored, so "p{2cm}" counts the "c" of "cm".
void readColumns(NameView preamble, MathTable& table)
{
    table.align.clear();
    for (const char32_t c : preamble) {
        if (c == U'l')
            table.align.push_back(Align::left);
        else if (c == U'c')
            table.align.push_back(Align::center);
        else if (c == U'r')
            table.align.push_back(Align::right);
        else if (c == U'|')
            table.columnLines.insert(int(table.align.size()));
    }
    if (table.align.empty())
        table.align = {Align::center};
}

}  // namespace

Node Parser::parseEnvironment(const Name& written)
{
    const NameView name = written.ends_with(U'*') ? NameView(written).substr(0, written.size() - 1) : written;
    if (name == U"CD")
        return parseCommutativeDiagram();
    std::optional<Environment> environment = environmentSettings(name);
    if (!environment) {
        NodeList nodes{Node::Error{QStringLiteral("\\begin{") + toQString(written) + QStringLiteral("}")}};
        NodeList body = parseList({Stop::environmentEnd}).nodes;
        nodes.insert(nodes.end(), body.begin(), body.end());
        return Node::Group{std::move(nodes), Kind::ord};
    }
    MathTable& table = environment->table;
    switch (environment->arguments) {
    case Arguments::none:
        break;
    case Arguments::alignment:
        if (const std::optional<Name> alignment = readOptionalText()) {
            const NameView trimmed = trimmedText(*alignment);
            if (trimmed == U"l")
                table.align = {Align::left};
            else if (trimmed == U"r")
                table.align = {Align::right};
        }
        break;
    case Arguments::columnCount:
        readArgumentText();
        break;
    case Arguments::columns:
        readColumns(readArgumentText(), table);
        if (const MathMacros::Macro* stretch = m_macros.find(U"arraystretch")) {
            const std::optional<double> value = readDecimal(trimmedText(stretch->body));
            if (value && std::isfinite(*value))
                table.stretch = std::clamp(*value, 0.0, 4.0);
        }
        break;
    }

    MathTable::Row row;
    for (;;) {
        skipBlanks();
        for (;;) {
            const qsizetype length = lookingAt(U"\\hline") ? 6 : lookingAt(U"\\hdashline") ? 10 : 0;
            if (length == 0)
                break;
            table.rowLines.insert(int(table.rows.size()));
            m_source.advance(length);
            skipBlanks();
        }
        List cell = parseList({Stop::cell, Stop::row, Stop::environmentEnd});
        row.push_back(std::move(cell.nodes));
        if (cell.stop == Stop::cell)
            continue;
        table.rows.push_back(std::move(row));
        row.clear();
        if (cell.stop != Stop::row)
            break;
    }
    // A row end before \end adds no empty row.
    if (table.rows.size() >= 2 && table.rows.back().size() == 1 && table.rows.back().front().empty())
        table.rows.pop_back();
    return Node::Table{std::move(table)};
}

}  // namespace verrin::math
