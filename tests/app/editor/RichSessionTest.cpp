/*
 * Checks that a session gives its editor the page's body alone, with dollar maths as marked code,
 * and rebuilds the whole page from what the editor writes.
 */
#include "Verrin/app/editor/RichSession.h"

#include <gtest/gtest.h>

namespace verrin {
namespace {

TEST(RichSession, GivesTheComponentTheBodyAndKeepsTheFrontMatterOnEveryWrite)
{
    const QString page = u"---\ntitle: Sums\n---\n\nThe sum $a+b$ here.\n\n"_qs;
    RichSession session(page);
    // U+2060 has no width; leading the code span, it marks `$a+b$` as maths.
    const QString joiner = QString(QChar(0x2060));
    EXPECT_EQ(session.text(), u"The sum `"_qs + joiner + u"$a+b$` here."_qs);
    EXPECT_TRUE(session.wrote(page));

    const QString written = session.write(u"The sum `"_qs + joiner + u"$a+b$` is **here**.\n"_qs);
    // The page's two closing line feeds return, though the text written ended in one.
    EXPECT_EQ(written, u"---\ntitle: Sums\n---\n\nThe sum $a+b$ is **here**.\n\n"_qs);
    EXPECT_EQ(session.page(), written);
    // The session's text coming back as written is the component's own change.
    EXPECT_TRUE(session.wrote(written));
    // Only the latest write counts, so the opening page is now foreign.
    EXPECT_FALSE(session.wrote(page));
}

}  // namespace
}  // namespace verrin
