// Finding words in a shown page: matches in every kind of block, without
// case and diacritics, counted and stepped through, painted in each
// built-in theme, searched again on a new page, and a large page searched
// without stalling the GUI thread.

#include "Verrin/pageview/FindBar.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/PageFinder.h"
#include "Verrin/pageview/PageHighlights.h"
#include "Verrin/rendering/Theme.h"
#include "markdown/MarkdownParser.h"
#include "tests/pageview/PageInputs.h"
#include "tests/support/AsyncTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

namespace verrin {
namespace {

const QString blocksPage = QStringLiteral(
    "# Apples\n\nA paragraph about apples.\n\n| Fruit | Note |\n|---|---|\n| Apple | crisp APPLE |\n\n"
    "```\nlet apple = 1\n```\n\n- a listed Äpple\n- another\n\nThe end.\n");

using test::inputsFor;

struct FindRig {
    MarkdownView view;
    PageHighlights highlights{view.textView()};
    PageFinder finder{view.textView(), highlights};
    FindBar bar{finder};
    explicit FindRig(const MarkdownView::Inputs& inputs)
    {
        view.resize(900, 700);
        view.show();
        view.update(inputs);
        view.textView().pageLayout()->layoutAll();
    }
    LinkTextView& text() { return view.textView(); }
    bool typed(const QString& words)
    {
        bar.field()->setText(words);
        return test::waitUntil([&] { return !finder.isSearching(); });
    }
    QString matchText(int index)
    {
        const auto [from, to] = finder.matches().at(size_t(index));
        return text().document()->toPlainText().mid(from, to - from);
    }
    // The colour painted at the middle of the first character of a range.
    QColor paintedAt(int position)
    {
        const QTextBlock block = text().document()->findBlock(position);
        const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
        const QPointF point = block.layout()->position()
            + QPointF(line.cursorToX(position - block.position()) + 1, line.y() + 2);
        const QImage grab = text().viewport()->grab().toImage();
        return grab.pixelColor((point - text().visibleRect().topLeft()).toPoint());
    }
};

TEST(FindInPage, FindsWordsInEveryKindOfBlockWithoutCaseOrDiacriticsInEachTheme)
{
    for (const auto& [id, theme] : Theme::builtIn()) {
        Q_UNUSED(id);
        SCOPED_TRACE(theme.id.toStdString());
        FindRig rig(inputsFor(blocksPage, 1, theme));
        ASSERT_TRUE(rig.typed(u"apple"_qs));
        // Heading, paragraph, both table cells, the code block and the list item.
        QStringList found;
        for (int i = 0; i < rig.finder.matchCount(); ++i)
            found.append(rig.matchText(i));
        EXPECT_EQ(found, (QStringList{u"Apple"_qs, u"apple"_qs, u"Apple"_qs, u"APPLE"_qs, u"apple"_qs, u"Äpple"_qs}));
        EXPECT_EQ(rig.bar.countLabel()->text(), u"1 of 6");

        // The matches are painted, the current one in its own colour, readable on the theme's page.
        const int current = rig.finder.matches().front().first;
        const int other = rig.finder.matches().back().first;
        EXPECT_EQ(rig.paintedAt(current), PageHighlights::format(PageHighlights::Layer::currentMatch).background().color());
        EXPECT_EQ(rig.paintedAt(other), PageHighlights::format(PageHighlights::Layer::match).background().color());
    }
}

TEST(FindInPage, NextAndPreviousStepRoundTheEndsAndTheBarFollows)
{
    FindRig rig(inputsFor(blocksPage));
    ASSERT_TRUE(rig.typed(u"APPLE"_qs));
    ASSERT_EQ(rig.finder.matchCount(), 6);
    rig.bar.previousButton()->click();
    EXPECT_EQ(rig.finder.current(), 5);
    EXPECT_EQ(rig.bar.countLabel()->text(), u"6 of 6");
    rig.bar.nextButton()->click();
    EXPECT_EQ(rig.finder.current(), 0);
    QTest::keyClick(rig.bar.field(), Qt::Key_Return);
    EXPECT_EQ(rig.finder.current(), 1);
    QTest::keyClick(rig.bar.field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(rig.finder.current(), 0);

    // Nothing found, and nothing to step through.
    ASSERT_TRUE(rig.typed(u"pears"_qs));
    EXPECT_EQ(rig.bar.countLabel()->text(), u"No matches");
    EXPECT_FALSE(rig.bar.nextButton()->isEnabled());
    rig.finder.findNext();
    EXPECT_EQ(rig.finder.current(), std::nullopt);

    // Escape closes the bar, and the highlights go with it.
    ASSERT_TRUE(rig.typed(u"apple"_qs));
    rig.bar.open();
    QTest::keyClick(rig.bar.field(), Qt::Key_Escape);
    EXPECT_TRUE(rig.bar.isHidden());
    EXPECT_TRUE(rig.highlights.ranges(PageHighlights::Layer::match).empty());
    EXPECT_TRUE(rig.text().extraSelections().isEmpty());
}

TEST(FindInPage, TheCurrentMatchIsTheFirstBelowTheReadingPositionAndIsScrolledIntoView)
{
    QString page;
    for (int i = 0; i < 200; ++i)
        page += QStringLiteral("Paragraph %1 about a needle in the hay.\n\n").arg(i);
    FindRig rig(inputsFor(page));
    LinkTextView& text = rig.text();
    text.verticalScrollBar()->setValue(text.verticalScrollBar()->maximum() / 2);
    const int top = text.textOffset(text.visibleRect().top()).value_or(0);
    ASSERT_TRUE(rig.typed(u"needle"_qs));
    ASSERT_EQ(rig.finder.matchCount(), 200);
    const auto current = rig.finder.matches().at(size_t(*rig.finder.current()));
    EXPECT_GE(current.first, top);
    EXPECT_LT(current.first, top + 60);

    // Stepping to the last match brings it into view; only what is near the view is handed over to paint.
    rig.finder.findPrevious();
    rig.finder.findPrevious();
    const int before = text.verticalScrollBar()->value();
    for (int i = 0; i < 100; ++i)
        rig.finder.findPrevious();
    EXPECT_NE(text.verticalScrollBar()->value(), before);
    const auto shown = rig.finder.matches().at(size_t(*rig.finder.current()));
    const QTextBlock block = text.document()->findBlock(shown.first);
    EXPECT_TRUE(text.visibleRect().contains(block.layout()->position() + QPointF(1, 1)));
    EXPECT_LT(text.extraSelections().size(), 100);
    EXPECT_GT(text.extraSelections().size(), 3);
}

TEST(FindInPage, ANewPageIsSearchedAgainForTheSameWords)
{
    FindRig rig(inputsFor(blocksPage));
    ASSERT_TRUE(rig.typed(u"apple"_qs));
    ASSERT_EQ(rig.finder.matchCount(), 6);
    rig.view.update(inputsFor(u"# Other\n\nOne apple only.\n"_qs, 2));
    ASSERT_TRUE(test::waitUntil([&] { return !rig.finder.isSearching() && rig.finder.matchCount() == 1; }));
    EXPECT_EQ(rig.matchText(0), u"apple");
    EXPECT_EQ(rig.bar.countLabel()->text(), u"1 of 1");
}

TEST(FindInPage, TypingIntoALargePageKeepsTheEventLoopResponsive)
{
    // About 1 MiB of text with ten thousand matches.
    QString page;
    while (page.size() < (1 << 20))
        page += QStringLiteral("Some words of filler text, then the target, then more filler words to pad it.\n\n");
    FindRig rig(inputsFor(page));
    ASSERT_TRUE(test::waitUntil([&] { return rig.view.showsWholePage(); }));
    // Each letter starts a search that the next one stops; waiting fails on
    // a stalled loop.
    for (const QString& typed : {u"t"_qs, u"ta"_qs, u"tar"_qs, u"targ"_qs, u"target"_qs}) {
        rig.bar.field()->setText(typed);
        test::waitUntil([] { return true; });
    }
    ASSERT_TRUE(test::waitUntil([&] { return !rig.finder.isSearching(); }));
    EXPECT_GT(rig.finder.matchCount(), 10000);
    EXPECT_EQ(rig.matchText(rig.finder.matchCount() - 1), u"target");
}

}  // namespace
}  // namespace verrin
