/*
 * Checks that a run grown by appending owns a small buffer, not the parser's large one.
 */
#include "Verrin/rendering/AttributedText.h"
#include "markdown/DocumentArena.h"

#include <gtest/gtest.h>

using namespace verrin;

TEST(AttributedText, JoiningRunsOfTextsSharedWithTheParserKeepsThemSmall)
{
    // The parser's texts lie in one buffer as large as the page.
    const DocumentArena::Pointer arena = DocumentArena::make(1 << 20);
    QString cell;
    for (int i = 0; i < 1000; ++i)
        cell = arena->textNode(QStringLiteral("row %1").arg(i)).as<Inline::Text>()->text;
    AttributedText text;
    const QTextCharFormat format;
    text.append(cell, format);
    text.append(QStringLiteral(" | "), format);
    text.append(cell, format);
    ASSERT_EQ(text.runs().size(), 1u);
    const QString& joined = text.runs().front().text;
    EXPECT_EQ(joined, QStringLiteral("row 999 | row 999"));
    // The joined text has 17 characters, so its capacity must stay below 68, far from the 1 << 20
    // the arena was made with.
    EXPECT_LT(joined.capacity(), 4 * joined.size());
}
