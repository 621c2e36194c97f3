// Environments: matrices, cases, aligned and gathered equations and arrays,
// with their settings, rows, cells and lines.

#include "MathTestSupport.h"

using namespace verrin;
using namespace verrin::math;
using namespace verrin::math::testing;

namespace {

using Align = MathTable::Align;

// The table that a formula made of one environment gives.
MathTable table(const QString& latex, MathMacros& page)
{
    // The list is kept in a local because the node pointer below points into it; the table is
    // copied out before the list goes.
    const NodeList nodes = parseFormula(latex, page).nodes;
    // EXPECT and not ASSERT, since an ASSERT needs a function that returns void. The code below
    // must therefore cope with a wrong count.
    EXPECT_EQ(nodes.size(), 1u) << latex.toStdString();
    // The empty check comes first because front() on an empty list is undefined. A node of another
    // kind gives null, which the next check reports.
    const auto* node = nodes.empty() ? nullptr : nodes.front().as<Node::Table>();
    EXPECT_TRUE(node) << latex.toStdString();
    // After a failure the caller gets a default table, so its own checks go on and may report
    // further mismatches.
    return node ? node->table : MathTable();
}

MathTable table(const QString& latex)
{
    // A fresh macro store for each call keeps definitions from one formula out of the next.
    MathMacros page;
    return table(latex, page);
}

// The cells as text, row by row.
QString cells(const MathTable& table)
{
    // Each row opens with a bar and each cell ends with one, so "||" marks the border between two
    // rows. Rows of one and two cells read |[a]||[b]|[c]|, and an empty cell shows as [].
    QString text;
    for (const MathTable::Row& row : table.rows) {
        text += u'|';
        for (const MathTable::Cell& cell : row)
            text += nodeListText(cell) + u'|';
    }
    return text;
}

}  // namespace

// Every family gets the same body, so any difference in the resulting table comes from the
// environment name alone.
TEST(Environments, FamilySettings)
{
    // One line of expectations per name; an unset left or right means that the table has no
    // delimiter on that side.
    struct Settings {
        QString name;
        // A single entry stands for a table with more columns: the matrix body below has two
        // columns but the list holds one center.
        std::vector<Align> align;
        // This flag is what separates the aligned family from gathered, whose other settings are
        // equal. eqnarray does without it and names three columns instead.
        bool pairs;
        Style style;
        double columnGap;
        double rowGap;
        double stretch;
        std::optional<QString> left;
        std::optional<QString> right;
    };
    const Settings families[] = {
        {u"matrix"_qs, {Align::center}, false, Style::text, 1, 0, 1, {}, {}},
        {u"pmatrix"_qs, {Align::center}, false, Style::text, 1, 0, 1, u"("_qs, u")"_qs},
        {u"bmatrix"_qs, {Align::center}, false, Style::text, 1, 0, 1, u"["_qs, u"]"_qs},
        {u"Bmatrix"_qs, {Align::center}, false, Style::text, 1, 0, 1, u"{"_qs, u"}"_qs},
        {u"vmatrix"_qs, {Align::center}, false, Style::text, 1, 0, 1, u"|"_qs, u"|"_qs},
        {u"Vmatrix"_qs, {Align::center}, false, Style::text, 1, 0, 1, u"‖"_qs, u"‖"_qs},
        {u"smallmatrix"_qs, {Align::center}, false, Style::script, 0.5, 0, 1, {}, {}},
        {u"cases"_qs, {Align::left}, false, Style::text, 1, 0, 1.2, u"{"_qs, {}},
        {u"dcases"_qs, {Align::left}, false, Style::display, 1, 0, 1.2, u"{"_qs, {}},
        {u"rcases"_qs, {Align::left}, false, Style::text, 1, 0, 1.2, {}, u"}"_qs},
        {u"drcases"_qs, {Align::left}, false, Style::display, 1, 0, 1.2, {}, u"}"_qs},
        {u"aligned"_qs, {Align::center}, true, Style::display, 1, 0.3, 1, {}, {}},
        {u"align*"_qs, {Align::center}, true, Style::display, 1, 0.3, 1, {}, {}},
        {u"split"_qs, {Align::center}, true, Style::display, 1, 0.3, 1, {}, {}},
        {u"flalign"_qs, {Align::center}, true, Style::display, 1, 0.3, 1, {}, {}},
        {u"eqalign"_qs, {Align::center}, true, Style::display, 1, 0.3, 1, {}, {}},
        {u"eqnarray"_qs, {Align::right, Align::center, Align::left}, false, Style::display, 1, 0.3, 1, {}, {}},
        {u"gathered"_qs, {Align::center}, false, Style::display, 1, 0.3, 1, {}, {}},
        {u"gather*"_qs, {Align::center}, false, Style::display, 1, 0.3, 1, {}, {}},
        {u"multline"_qs, {Align::center}, false, Style::display, 1, 0.3, 1, {}, {}},
        {u"equation"_qs, {Align::center}, false, Style::display, 1, 0.3, 1, {}, {}},
    };
    // The checks do not stop at the first failure, so one run shows each setting that is off.
    for (const Settings& family : families) {
        // The second row has one cell fewer than the first, which shows that short rows are not
        // padded.
        const MathTable t = table(u"\\begin{"_qs + family.name + u"}a&b\\\\c\\end{"_qs + family.name + u"}"_qs);
        // Names the family in failures of the checks below. The helper has already run by then,
        // and it prints its own source.
        SCOPED_TRACE(family.name.toStdString());
        EXPECT_EQ(t.align, family.align);
        EXPECT_EQ(t.pairs, family.pairs);
        EXPECT_EQ(t.style, family.style);
        // The doubles are compared exactly, so a gap or stretch reached by arithmetic that rounds
        // differently would fail.
        EXPECT_EQ(t.columnGap, family.columnGap);
        EXPECT_EQ(t.rowGap, family.rowGap);
        EXPECT_EQ(t.stretch, family.stretch);
        EXPECT_EQ(t.left, family.left);
        EXPECT_EQ(t.right, family.right);
        EXPECT_EQ(cells(t), u"|[(char \"𝑎\" ord)]|[(char \"𝑏\" ord)]||[(char \"𝑐\" ord)]|"_qs);
        EXPECT_TRUE(t.columnLines.empty());
        EXPECT_TRUE(t.rowLines.empty());
    }
}

// Checks where rows and cells begin and end, including input that is cut short or closed by the
// wrong name.
TEST(Environments, RowsAndCells)
{
    // The one case here that compares the whole printed table; the others look at the cells only.
    EXPECT_EQ(tree(u"\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}"_qs),
              u"[(table [[[(char \"𝑎\" ord)] [(char \"𝑏\" ord)]] [[(char \"𝑐\" ord)] [(char \"𝑑\" ord)]]] "
              "align=[center] pairs=false style=text columnGap=1 rowGap=0 stretch=1 columnLines=[] rowLines=[] "
              "left=\"(\" right=\")\")]"_qs);
    struct RowCase {
        QString latex;
        QString cells;
    };
    // An empty cell counts as soon as an ampersand has opened it, so a& gives two cells. The
    // column count of alignat and alignedat is consumed and does not appear in the first cell.
    const RowCase cases[] = {
        // A row end before \end adds no empty row, but a table keeps its first row.
        {u"\\begin{bmatrix}a\\\\b\\\\\\end{bmatrix}"_qs, u"|[(char \"𝑎\" ord)]||[(char \"𝑏\" ord)]|"_qs},
        {u"\\begin{matrix}\\\\\\end{matrix}"_qs, u"|[]|"_qs},
        {u"\\begin{matrix}\\end{matrix}"_qs, u"|[]|"_qs},
        {u"\\begin{matrix}a&\\\\&b\\end{matrix}"_qs, u"|[(char \"𝑎\" ord)]|[]||[]|[(char \"𝑏\" ord)]|"_qs},
        {u"\\begin{cases}x&y\\\\z\\end{cases}"_qs, u"|[(char \"𝑥\" ord)]|[(char \"𝑦\" ord)]||[(char \"𝑧\" ord)]|"_qs},
        // Another \end name still ends the environment; a missing \end ends it with the source.
        {u"\\begin{pmatrix}a\\end{bmatrix}"_qs, u"|[(char \"𝑎\" ord)]|"_qs},
        {u"\\begin{matrix}a&b"_qs, u"|[(char \"𝑎\" ord)]|[(char \"𝑏\" ord)]|"_qs},
        {u"\\begin{alignat}{2}a&=b\\end{alignat}"_qs, u"|[(char \"𝑎\" ord)]|[(char \"=\" rel) (char \"𝑏\" ord)]|"_qs},
        {u"\\begin{alignedat}{2}a&=b\\end{alignedat}"_qs,
         u"|[(char \"𝑎\" ord)]|[(char \"=\" rel) (char \"𝑏\" ord)]|"_qs},
        // The alphabet of a cell ends with the cell.
        {u"\\begin{matrix}\\bf a&b\\end{matrix}"_qs, u"|[(char \"𝐚\" ord)]|[(char \"𝑏\" ord)]|"_qs},
        // The bracket of a matrix is its alignment text, not its body.
        {u"\\begin{pmatrix}[a]\\end{pmatrix}"_qs, u"|[]|"_qs},
    };
    for (const RowCase& c : cases)
        EXPECT_EQ(cells(table(c.latex)), c.cells) << c.latex.toStdString();
}

// The bracket works with and without the star, and blanks in it are ignored. A letter that names
// no alignment falls back to center.
TEST(Environments, MatrixAlignment)
{
    EXPECT_EQ(table(u"\\begin{pmatrix*}[r]1&-1\\end{pmatrix*}"_qs).align, std::vector{Align::right});
    EXPECT_EQ(table(u"\\begin{matrix}[ l ]1\\end{matrix}"_qs).align, std::vector{Align::left});
    EXPECT_EQ(table(u"\\begin{pmatrix}[a]\\end{pmatrix}"_qs).align, std::vector{Align::center});
}

// Column lines come from the bars in the column argument, row lines from rule commands in the
// body.
TEST(Environments, ArrayColumnsAndLines)
{
    const MathTable lines = table(u"\\begin{array}{|c|c|}\\hline a&b\\\\\\hline\\end{array}"_qs);
    EXPECT_EQ(lines.align, (std::vector{Align::center, Align::center}));
    // A column line is numbered by the columns to its left: 0 is the left edge, 1 lies between the
    // two columns and 2 is the right edge.
    EXPECT_EQ(lines.columnLines, (std::set{0, 1, 2}));
    // Row lines count the rows completed above them. The \hline after the row end does not open a
    // new row, so the table still has one row.
    EXPECT_EQ(lines.rowLines, (std::set{0, 1}));
    EXPECT_EQ(cells(lines), u"|[(char \"𝑎\" ord)]|[(char \"𝑏\" ord)]|"_qs);

    EXPECT_EQ(table(u"\\begin{array}{lr}a&b\\end{array}"_qs).align, (std::vector{Align::left, Align::right}));
    // An empty column argument still yields one center column.
    EXPECT_EQ(table(u"\\begin{array}{}a\\end{array}"_qs).align, std::vector{Align::center});
    EXPECT_EQ(table(u"\\begin{array}{p{2cm}}a\\end{array}"_qs).align, std::vector{Align::center});
    EXPECT_EQ(table(u"\\begin{darray}{l}a\\end{darray}"_qs).style, Style::display);
    const MathTable sub = table(u"\\begin{subarray}{c}a\\end{subarray}"_qs);
    EXPECT_EQ(sub.style, Style::script);
    // Half the gap of a matrix, the same value that smallmatrix has.
    EXPECT_EQ(sub.columnGap, 0.5);

    // Both rule commands add a line; one after an ampersand counts the rows completed.
    const MathTable later = table(u"\\begin{array}{cc}a&\\hdashline b\\\\c&d\\\\\\hline\\hline\\end{array}"_qs);
    // The first rule stands inside row one, with no row completed, and so gives 0. The two \hline
    // at the end both give 2 and merge in the set.
    EXPECT_EQ(later.rowLines, (std::set{0, 2}));
    EXPECT_EQ(cells(later), u"|[(char \"𝑎\" ord)]|[(char \"𝑏\" ord)]||[(char \"𝑐\" ord)]|[(char \"𝑑\" ord)]|"_qs);
    // A command that only begins with "hline" is no rule.
    EXPECT_EQ(cells(table(u"\\begin{matrix}\\hlinex\\end{matrix}"_qs)), u"|[(error \"\\\\hlinex\")]|"_qs);
}

// The stretch is read from a macro that an earlier formula on the same page has defined.
TEST(Environments, ArrayStretchComesFromThePageMacros)
{
    struct StretchCase {
        QString definition;
        double stretch;
    };
    // The value is held between 0 and 4, so 9 becomes 4 and -1 becomes 0. Text that is no number
    // counts as 1, the same as no definition.
    const StretchCase cases[] = {
        {u"\\def\\arraystretch{1.5}"_qs, 1.5},
        {u"\\def\\arraystretch{9}"_qs, 4},
        {u"\\def\\arraystretch{ -1 }"_qs, 0},
        {u"\\def\\arraystretch{x}"_qs, 1},
        {u""_qs, 1},
    };
    for (const StretchCase& c : cases) {
        // A new store for each case, or the last case, which defines nothing, would see the macro
        // left by the one before.
        MathMacros page;
        // Parsed only for its effect on the page, so it must come before the array that uses the
        // macro.
        parseFormula(c.definition, page);
        EXPECT_EQ(table(u"\\begin{array}{c}a\\end{array}"_qs, page).stretch, c.stretch) << c.definition.toStdString();
    }
}

// The content of an unknown environment is not lost: it follows the error node in an ordinary
// group.
TEST(Environments, UnrecognisedEnvironmentsShowTheirName)
{
    // Names are matched by case, so Matrix is not matrix. With no table to fill, the ampersand
    // leaves no node and the cells run together.
    expectTrees({
        {u"\\begin{foo}x\\end{foo}"_qs, u"[(group ord [(error \"\\\\begin{foo}\") (char \"𝑥\" ord)])]"_qs},
        {u"\\begin{foo*}x"_qs, u"[(group ord [(error \"\\\\begin{foo*}\") (char \"𝑥\" ord)])]"_qs},
        {u"\\begin{Matrix}a&b\\end{Matrix}"_qs,
         u"[(group ord [(error \"\\\\begin{Matrix}\") (char \"𝑎\" ord) (char \"𝑏\" ord)])]"_qs},
    });
}
