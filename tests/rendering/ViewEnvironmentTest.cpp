/*
 * Pins down what counts when two ViewEnvironments are compared, what unset members read as, and
 * that a Callback hands its arguments on. LinkTarget and PageEdit values are compared too: they
 * are equal only when both the case and the payload agree. The last test drives continuesLayout
 * over a document's blocks, with `end` handed from one step to the next, and looks at where the
 * walk stops.
 */
#include "Verrin/rendering/ContinuesLayout.h"
#include "Verrin/rendering/ViewEnvironment.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace verrin;

TEST(ViewEnvironment, ClosuresTakeNoPartInEquality)
{
    int calls = 0;
    ViewEnvironment first;
    // The two closures differ in capture and effect, so the equality below can rest only on a
    // listener being set in both.
    first.pageRefresh = Callback<>{[&calls] { ++calls; }};
    ViewEnvironment second;
    second.pageRefresh = Callback<>{[] {}};
    EXPECT_EQ(first, second);

    // Setting a listener where there was none, or a new zoom, is a change.
    EXPECT_NE(first, ViewEnvironment());
    second.markdownZoom = 1.5;
    EXPECT_NE(first, second);

    (*first.pageRefresh)();
    // One call, from the line above: comparing the environments did not run the listener.
    EXPECT_EQ(calls, 1);
}

TEST(ViewEnvironment, UnsetValuesAreNoListenersAndZoomOne)
{
    const ViewEnvironment environment;
    EXPECT_EQ(environment.markdownZoom, 1.0);
    EXPECT_FALSE(environment.linkHover);
    EXPECT_FALSE(environment.openLink);
    EXPECT_FALSE(environment.pageEdit);
    EXPECT_FALSE(environment.registerPageView);
}

TEST(ViewEnvironment, CallbacksPassTheirArguments)
{
    // Empty until the closure runs, so a callback that is never invoked fails at the ASSERT_TRUE
    // before anything is dereferenced.
    std::optional<std::pair<URL, LinkTarget>> opened;
    const Callback<const URL&, const LinkTarget&> openLink{[&](const URL& url, const LinkTarget& target) {
        opened.emplace(url, target);
    }};
    const URL address = *URL::parse(u"https://example.com/a");
    openLink(address, LinkTarget::newTab(true));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->first, address);
    EXPECT_EQ(opened->second, LinkTarget::newTab(true));
}

TEST(LinkTarget, EqualByCaseAndPayload)
{
    EXPECT_EQ(LinkTarget::newTab(false), LinkTarget::newTab(false));
    EXPECT_NE(LinkTarget::newTab(false), LinkTarget::newTab(true));
    EXPECT_NE(LinkTarget::newTab(false), LinkTarget::newWindow());
    EXPECT_EQ(LinkTarget::newWindow(), LinkTarget::newWindow());
}

TEST(PageEdit, EqualByCaseAndPayload)
{
    const URL address = *URL::parse(u"https://example.com/a");
    EXPECT_EQ(PageEdit{PageEdit::Mark{QStringLiteral("x")}}, PageEdit{PageEdit::Mark{QStringLiteral("x")}});
    EXPECT_NE(PageEdit{PageEdit::Mark{QStringLiteral("x")}}, PageEdit{PageEdit::LinkToMarked{QStringLiteral("x")}});
    EXPECT_NE(PageEdit{PageEdit::LinkToMarked{QStringLiteral("x")}},
              PageEdit{PageEdit::LinkToAddress{QStringLiteral("x")}});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((PageEdit{PageEdit::Unlink{address, QStringLiteral("w")}}),
              (PageEdit{PageEdit::Unlink{address, QStringLiteral("w")}}));
    EXPECT_NE((PageEdit{PageEdit::Unlink{address, QStringLiteral("w")}}),
              (PageEdit{PageEdit::Unlink{*URL::parse(u"https://example.com/b"), QStringLiteral("w")}}));
}

namespace {

// Walks the blocks the way the measuring pass does: until a step says stop.
std::pair<int, int> measure(const QTextDocument& document, std::chrono::steady_clock::time_point deadline)
{
    int end = -1;
    int steps = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Counted before the check, so the block that ends the walk is included: a past deadline
        // gives 1, not 0.
        ++steps;
        if (!continuesLayout(block, end, deadline))
            break;
    }
    return {steps, end};
}

}  // namespace

TEST(ContinuesLayout, RecordsEachEndAndStopsAtTheDeadline)
{
    // Each line becomes a block of its own. The ends expected are 6 after the first block and 19
    // after the third, one more than the 18 characters of text.
    QTextDocument document;
    document.setPlainText(QStringLiteral("first\nsecond\nthird"));

    // A deadline already past still records the first paragraph's end.
    EXPECT_EQ(measure(document, std::chrono::steady_clock::now() - std::chrono::seconds(1)),
              std::make_pair(1, int(QStringLiteral("first\n").size())));
    // With time to spare every paragraph is measured; the last ends past the
    // text, where the document's closing separator is.
    EXPECT_EQ(measure(document, std::chrono::steady_clock::now() + std::chrono::hours(1)),
              std::make_pair(3, int(QStringLiteral("first\nsecond\nthird\n").size())));
}
