/*
 * Checks which stretches of text count as too long to lay out without a chance to break the line,
 * by comparing the runs found with expected start and end offsets.
 */
#include "Verrin/rendering/UnbreakableRuns.h"

#include <gtest/gtest.h>

using namespace verrin;

TEST(UnbreakableRuns, OnlyStretchesLongerThanTheBoundWithoutABreakOpportunityCount)
{
    const QString bidi = QString::fromUtf8("abc\u05d0\u05d1\u05d2123\u05d3");  // ten characters, no break
    struct Case {
        const char* name;
        QString text;
        std::vector<std::pair<int, int>> runs;
    };
    // The end offset is exclusive: the bidi run starts at 2 and covers 10 × 200 characters and one
    // space, ending at 2003. Combining marks do not break from their letter, so 100 × 11
    // characters form one run.
    const Case cases[] = {
        {"many short words", QStringLiteral("word ").repeated(1000), {}},
        {"letters at the bound", QString(maxUnbreakableRun, u'a'), {}},
        {"letters past the bound", QString(maxUnbreakableRun + 1, u'a'), {{0, maxUnbreakableRun + 1}}},
        // The space after a stretch still belongs to it: the break comes after it.
        {"bidi between words", QStringLiteral("x ") + bidi.repeated(200) + QStringLiteral(" y"), {{2, 2003}}},
        {"two of them", QString(1500, u'a') + u' ' + QString(1200, u'b'), {{0, 1501}, {1501, 2701}}},
        {"ideographs break between each", QString(3000, QChar(0x6F22)), {}},
        {"marks on letters", (u'e' + QString(10, QChar(0x0301))).repeated(100), {{0, 1100}}},
    };
    for (const Case& each : cases) {
        std::vector<std::pair<int, int>> found;
        for (const UnbreakableRun& run : longUnbreakableRuns(each.text))
            found.emplace_back(run.start, run.end);
        EXPECT_EQ(found, each.runs) << each.name;
    }
}
