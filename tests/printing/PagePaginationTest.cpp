/*
 * Checks how a column of boxes is cut into page spans, and how a title becomes a PDF file name. A
 * table of small layouts pins down the exact breaks, one rule to a case. A sweep over generated
 * boxes then checks what holds for any layout: the spans cover everything, join without gaps and
 * fit the page. Boxes and spans share one vertical scale that runs on through the pages.
 */
#include "Verrin/printing/PagePrinter.h"

#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

namespace verrin {
namespace {

using PagePrinter::Box;
using PagePrinter::Span;

// A paragraph of `lines` lines of 20 points from `top`.
Box paragraph(double top, int lines, bool heading = false)
{
    // With top 40 and one line the box runs from 40 to 60, and its last line bottom equals its
    // lower edge.
    Box box{top, top + 20.0 * lines, heading, {}};
    for (int i = 1; i <= lines; ++i)
        box.lineBottoms.push_back(top + 20.0 * i);
    return box;
}

struct PaginationCase {
    const char* name;
    std::vector<Box> boxes;
    double height;
    std::vector<Span> spans;
};

class Pagination : public testing::TestWithParam<PaginationCase> {};

TEST_P(Pagination, BreaksWhereThePageAllows)
{
    const PaginationCase& c = GetParam();
    EXPECT_EQ(PagePrinter::paginate(c.boxes, c.height), c.spans);
}

// A break goes before a block that fits a fresh page, otherwise after the last line that fits. In
// the 250-point case the first page could reach 100, so it ends at the line bottom 90; the next
// could reach 190 and ends at 170. A heading already at the top has nowhere to move, so it stays
// there alone.
INSTANTIATE_TEST_SUITE_P(PagePrinter, Pagination,
    testing::Values(
        PaginationCase{"nothing", {}, 100, {}},
        PaginationCase{"all_on_one_page", {paragraph(0, 2), paragraph(40, 1)}, 100, {{0, 60}}},
        PaginationCase{"an_empty_page_still_has_a_span", {Box{0, 0, false, {}}}, 100, {{0, 1}}},
        PaginationCase{"half_a_point_over_still_fits", {Box{0, 100.5, false, {100.5}}}, 100, {{0, 100.5}}},
        PaginationCase{"six_tenths_over_does_not_fit", {paragraph(0, 4), Box{80, 100.6, false, {100.6}}}, 100,
            {{0, 80}, {80, 100.6}}},
        PaginationCase{"a_block_that_fits_a_fresh_page_moves_whole", {paragraph(0, 3), paragraph(60, 3)}, 100,
            {{0, 60}, {60, 120}}},
        PaginationCase{"a_heading_moves_with_its_paragraph",
            {paragraph(0, 3), paragraph(60, 1, true), paragraph(80, 2)}, 100, {{0, 60}, {60, 120}}},
        PaginationCase{"headings_in_a_row_move_together",
            {paragraph(0, 2), paragraph(40, 1, true), paragraph(60, 1, true), paragraph(80, 2)}, 100,
            {{0, 40}, {40, 120}}},
        PaginationCase{"a_heading_at_the_top_of_the_page_stays",
            {paragraph(0, 1, true), paragraph(20, 5)}, 100, {{0, 20}, {20, 120}}},
        PaginationCase{"a_paragraph_taller_than_a_page_splits_after_its_last_line_that_fits",
            {paragraph(0, 1, true), Box{20, 250, false, {50, 90, 130, 170, 210, 250}}}, 100,
            {{0, 90}, {90, 170}, {170, 250}}},
        PaginationCase{"a_line_taller_than_a_page_is_cut_hard", {Box{0, 250, false, {250}}}, 100,
            {{0, 100}, {100, 200}, {200, 250}}},
        PaginationCase{"a_first_block_below_the_top_moves_to_page_two", {Box{10, 90, false, {50, 90}}}, 85,
            {{0, 10}, {10, 90}}}),
    test::ByCaseName());

TEST(PagePrinter, EverySpanMovesOn)
{
    // Boxes of every height, lines of every height, on pages of every height.
    for (double height : {1.0, 7.5, 100.0, 672.0}) {
        std::vector<Box> boxes;
        double top = 0;
        for (int i = 0; i < 200; ++i) {
            Box box{top, top, i % 7 == 0, {}};
            // Every thirteenth box has no lines. Box 2 starts at 5, has line bottoms 8 and 13, and
            // ends at 14 with the extra point.
            for (int line = 0; line < i % 13; ++line)
                box.lineBottoms.push_back(box.maxY += 3 + (i * line) % 41);
            box.maxY += 1;
            boxes.push_back(box);
            top = box.maxY;
        }
        const std::vector<Span> spans = PagePrinter::paginate(boxes, height);
        // Stops before front and back are called on an empty vector.
        ASSERT_FALSE(spans.empty());
        EXPECT_EQ(spans.front().start, 0);
        EXPECT_GE(spans.back().end, boxes.back().maxY);
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_GT(spans[i].end, spans[i].start) << height << " span " << i;
            // Allows the same half point of overflow as the table's 100.5 case.
            EXPECT_LE(spans[i].end - spans[i].start, height + 0.5) << height << " span " << i;
            // The first span has no predecessor. Exact equality means nothing is skipped or
            // printed twice between pages.
            if (i > 0) {
                EXPECT_EQ(spans[i].start, spans[i - 1].end);
            }
        }
    }
}

TEST(PagePrinter, FileNamesLeaveOutSlashesAndColons)
{
    EXPECT_EQ(PagePrinter::pdfFileName(QStringLiteral("a/b: c")), QStringLiteral("a-b- c.pdf"));
    EXPECT_EQ(PagePrinter::pdfFileName(QStringLiteral("Notes")), QStringLiteral("Notes.pdf"));
}

}  // namespace
}  // namespace verrin
