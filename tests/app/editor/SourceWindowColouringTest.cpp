// The source window's colouring, read from a real window's text once it is
// coloured: a table of lines with the colour of each of their characters,
// the cases where the rules meet (front matter only on the first line,
// fences flipped by any fence line, a later pattern over an earlier one),
// and lines long enough to be shown in pieces.

#include "Verrin/app/editor/SourceWindowTextView.h"
#include "Verrin/rendering/Theme.h"

#include "tests/support/AsyncTest.h"
#include "tests/support/CaseNames.h"

#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// A character's look as one letter: '.' the text's own colour, 't'
// tertiary, 's' secondary, 'l' link (and accent, which the window's
// standard theme gives the link colour), and the desktop's 'o' orange, 'b'
// brown and 'p' pink; in capitals when bold, '*' for bold in the text's
// colour. 'x' is struck-out text in the text's colour; '?' anything else.
char markOf(const QTextCharFormat& format)
{
    const Theme theme = Theme::standard();
    const std::vector<std::pair<char, QColor>> palette{
        {'t', theme.resolved(theme.tertiary)},
        {'s', theme.resolved(theme.secondary)},
        {'l', theme.resolved(theme.link)},
        {'o', QColor(0xFF, 0x95, 0x00)},
        {'b', QColor(0xA2, 0x84, 0x5E)},
        {'p', QColor(0xFF, 0x2D, 0x55)},
    };
    char mark = '?';
    if (format.foreground() == QBrush())
        mark = format.fontStrikeOut() ? 'x' : '.';
    for (const auto& [letter, colour] : palette)
        if (format.foreground() == QBrush(colour) && !format.fontStrikeOut())
            mark = letter;
    if (format.fontWeight() != QFont::Bold)
        return mark;
    return mark == '.' ? '*' : char(std::toupper(mark));
}

// The marks of every character of the view's text, one line's pieces
// after the other, without line feeds.
std::string marksOf(const SourceWindowTextView& view)
{
    std::string marks;
    for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
        std::string line(size_t(block.length() - 1), '.');
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            for (int at = range.start; at < range.start + range.length && at < int(line.size()); ++at)
                line[size_t(at)] = markOf(range.format);
        marks += line;
    }
    return marks;
}

struct ColouringCase {
    const char* name;
    QString source;
    int line;
    std::string marks;
};

std::ostream& operator<<(std::ostream& out, const ColouringCase& colouring)
{
    return out << colouring.name;
}

class SourceWindowColouring : public testing::TestWithParam<ColouringCase> {};

TEST_P(SourceWindowColouring, ColoursEachCharacterOfTheLine)
{
    const ColouringCase& colouring = GetParam();
    SourceWindowTextView view(colouring.source);
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return !view.isSettling(); }));
    const std::string marks = marksOf(view);
    const QStringList lines = colouring.source.split(u'\n');
    qsizetype start = 0;
    for (int index = 0; index < colouring.line; ++index)
        start += lines[index].size();
    EXPECT_EQ(marks.substr(size_t(start), size_t(lines[colouring.line].size())), colouring.marks);
}

const QString longRun = QString(1500, u'a');

INSTANTIATE_TEST_SUITE_P(Cases, SourceWindowColouring,
    testing::Values(
        ColouringCase{"front_matter_opens_on_the_first_line", u"---\ntitle: A\n---\n---\n"_qs, 0, "ttt"},
        ColouringCase{"front_matter_inside", u"---\ntitle: A\n---\n---\n"_qs, 1, "ssssssss"},
        ColouringCase{"front_matter_closing_line_as_its_inside", u"---\ntitle: A\n---\n---\n"_qs, 2, "sss"},
        ColouringCase{"dashes_after_front_matter_are_a_rule", u"---\ntitle: A\n---\n---\n"_qs, 3, "ttt"},
        ColouringCase{"dashes_on_a_later_line_are_a_rule", u"text\n---"_qs, 1, "ttt"},
        ColouringCase{"pluses_are_not_closed_by_dashes", u"+++\na = 1\n---\n+++\nb"_qs, 2, "sss"},
        ColouringCase{"pluses_are_closed_by_pluses", u"+++\na = 1\n---\n+++\nb"_qs, 4, "."},
        ColouringCase{"dashes_are_closed_by_dots", u"---\na: 1\n...\nb"_qs, 3, "."},
        ColouringCase{"unclosed_front_matter_runs_on", u"---\na: 1\n# Heading"_qs, 2, "sssssssss"},
        ColouringCase{"byte_order_mark_then_dashes_opens", u"\uFEFF---\na: 1"_qs, 1, "ssss"},
        ColouringCase{"fence_line_with_language", u"```js\nlet x\n~~~\n# h"_qs, 0, "ttttt"},
        ColouringCase{"fenced_line", u"```js\nlet x\n~~~\n# h"_qs, 1, "bbbbb"},
        ColouringCase{"tildes_close_a_backtick_fence", u"```js\nlet x\n~~~\n# h"_qs, 3, "TLL"},
        ColouringCase{"fenced_lines_take_no_heading_or_inline", u"```\n# not **b**\n```"_qs, 1, "bbbbbbbbbbb"},
        ColouringCase{"hash_then_word_is_a_heading", u"#word"_qs, 0, "TLLLL"},
        ColouringCase{"seven_hashes_six_marked", u"####### seven"_qs, 0, "TTTTTTLLLLLLL"},
        ColouringCase{"heading_takes_no_inline", u"# `c` **b**"_qs, 0, "TLLLLLLLLLL"},
        ColouringCase{"code_span_over_a_pipe", u"a `x|y` b"_qs, 0, "..ppppp.."},
        ColouringCase{"link_in_a_code_span", u"`[a](u)`"_qs, 0, "ptpttlpp"},
        ColouringCase{"link_address_alone", u"[a](b)"_qs, 0, "t.ttl."},
        ColouringCase{"picture_with_a_title", u"![p](q \"t\")"_qs, 0, "tt.ttl....."},
        ColouringCase{"task_item", u"- [x] done"_qs, 0, "o.ooo....."},
        ColouringCase{"spaced_asterisks_are_a_rule", u"* * *"_qs, 0, "ttttt"},
        ColouringCase{"underscores_are_a_rule", u"___"_qs, 0, "ttt"},
        ColouringCase{"number_with_parenthesis", u"1) one"_qs, 0, "oo...."},
        ColouringCase{"quote_marks", u">> q"_qs, 0, "tt.."},
        ColouringCase{"table_pipes", u"| a | b |"_qs, 0, "t...t...t"},
        ColouringCase{"strong_with_its_markers", u"**b** and __c__"_qs, 0, "*****.....*****"},
        ColouringCase{"struck_out", u"~~s~~ t"_qs, 0, "xxxxx.."},
        ColouringCase{"dollars_are_plain", u"it costs $5 and $ 10"_qs, 0, std::string(20, '.')},
        ColouringCase{"long_line_pieces_take_no_line_start_pattern", QString(SplitLines::maxPiece, u'x') + u"# y"_qs, 0,
            std::string(size_t(SplitLines::maxPiece) + 3, '.')},
        ColouringCase{"long_heading_bold_throughout", u"# "_qs + longRun, 0, "T" + std::string(1501, 'L')},
        ColouringCase{"long_fenced_line", u"```\n"_qs + longRun + u"\n```"_qs, 1, std::string(1500, 'b')}),
    test::ByCaseName());

TEST(SourceWindowColouringEdges, AnEmptySourceGivesAnEmptyText)
{
    SourceWindowTextView view(QString{});
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return !view.isSettling(); }));
    EXPECT_TRUE(view.document()->isEmpty());
}

}  // namespace
}  // namespace verrin
