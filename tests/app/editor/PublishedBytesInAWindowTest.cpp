// The bytes a publication sends, as a user reaches them in a window: the
// page's rich editor, keys typed in it, Ctrl+S, and the body of the PUT the
// loopback site receives.

#include "tests/app/editor/EditingRig.h"

#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::EditingRig;
using test::OpensIn;

// A space typed at the end of a paragraph does not show and ends no line:
// the page gains no character reference for it.
TEST(PublishedBytesInAWindow, ASpaceTypedAtTheEndOfAParagraphIsNoEntity)
{
    // The rig's clock: the published notice's timer must not outlive the test.
    EditingRig rig(OpensIn::richByDefault, test::WindowClock::manual);
    rig.site.text = "# Field Notes\n\nThe first line.\n\nThe last line.\n";
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    DecoratingTextView* text = test::richTextShowing(*tab, u"The first line."_qs);
    ASSERT_TRUE(text);
    ASSERT_TRUE(test::waitUntil([&] { return text->hasFocus(); }));
    const QString paragraph = u"The first line."_qs;
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(int(text->toPlainText().indexOf(paragraph) + paragraph.size()));
    text->setTextCursor(cursor);

    QTest::keyClicks(text, u" Hi "_qs);
    ASSERT_TRUE(test::toolbarEnabled(*tab, ToolbarItem::publish));
    const std::optional<QByteArray> published = rig.publishWithKeys(*tab, text);
    ASSERT_TRUE(published);
    EXPECT_EQ(published->toStdString(), "# Field Notes\n\nThe first line. Hi\n\nThe last line.\n");
    // And the published page reads back as the editor showed it.
    EXPECT_TRUE(test::waitUntil([&] { return test::pageText(*tab).contains(u"The first line. Hi\n"_qs); }))
        << test::pageText(*tab).toStdString();
}

// A long to-do list in the author's own wording, one item far down it
// changed: the page published is the page as it was with only that change.
TEST(PublishedBytesInAWindow, AnItemFarDownALongListChangesOnlyItsOwnBytes)
{
    EditingRig rig(OpensIn::richByDefault, test::WindowClock::manual);
    QByteArray page = "# Chores\n\n";
    for (int n = 1; n <= 1500; ++n)
        page += "* [ ]  item " + QByteArray::number(n) + (n % 3 == 0 ? "  \n" : "\n");
    page += "\nThe end.\n";
    rig.site.text = page;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    DecoratingTextView* text = test::richTextShowing(*tab, u"item 1400"_qs);
    ASSERT_TRUE(text);
    ASSERT_TRUE(test::waitUntil([&] { return text->hasFocus(); }));
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(int(text->toPlainText().indexOf(u"item 1400"_qs) + 9));
    text->setTextCursor(cursor);
    text->ensureCursorVisible();

    QTest::keyClicks(text, u" done"_qs);
    ASSERT_TRUE(test::toolbarEnabled(*tab, ToolbarItem::publish));
    const std::optional<QByteArray> published = rig.publishWithKeys(*tab, text);
    ASSERT_TRUE(published);
    QByteArray expected = page;
    expected.replace("* [ ]  item 1400\n", "* [ ]  item 1400 done\n");
    ASSERT_NE(expected, page);
    EXPECT_EQ(published->toStdString(), expected.toStdString());
}

// Where two long texts first differ, with a little of each around it;
// empty when they are equal.
std::string firstDifference(const QByteArray& got, const QByteArray& expected)
{
    if (got == expected)
        return {};
    qsizetype at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    constexpr qsizetype shown = 40;
    const qsizetype from = std::max<qsizetype>(0, at - shown);
    return "at " + std::to_string(at) + ": got \"" + got.mid(from, 2 * shown).toStdString() + "\", expected \""
        + expected.mid(from, 2 * shown).toStdString() + '"';
}

// A long to-do list edited at its start, in its middle and at its end, the
// keys typed with no turn of the event loop between the places, the last
// burst undone and done again: the page published is the page as it was
// with only those changes.
TEST(PublishedBytesInAWindow, EditsFarApartInALongListChangeOnlyTheirOwnBytes)
{
    EditingRig rig(OpensIn::richByDefault, test::WindowClock::manual);
    QByteArray page = "# Chores\n\n";
    for (int n = 1; n <= 3001; ++n)
        page += (n % 5 == 0 ? "+ [x] item " : "+ [ ] item ") + QByteArray::number(n) + "\n";
    page += "\nThe end.\n";
    rig.site.text = page;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    DecoratingTextView* text = test::richTextShowing(*tab, u"item 3001"_qs);
    ASSERT_TRUE(text);
    ASSERT_TRUE(test::waitUntil([&] { return text->hasFocus(); }));
    const auto typeAfter = [&](const QString& words, const QString& typed) {
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(int(text->toPlainText().indexOf(words + u'\n') + words.size()));
        text->setTextCursor(cursor);
        QTest::keyClicks(text, typed);
    };
    typeAfter(u"item 1"_qs, u" first"_qs);
    typeAfter(u"item 1501"_qs, u" middle"_qs);
    typeAfter(u"item 3001"_qs, u" last"_qs);
    QByteArray expected = page;
    expected.replace("+ [ ] item 1\n", "+ [ ] item 1 first\n");
    expected.replace("+ [ ] item 1501\n", "+ [ ] item 1501 middle\n");
    const QByteArray undone = expected;
    expected.replace("+ [ ] item 3001\n", "+ [ ] item 3001 last\n");
    ASSERT_NE(undone, page);
    ASSERT_NE(expected, undone);
    const auto edited = [&] { return tab->model().editor()->text().toUtf8(); };
    EXPECT_EQ(firstDifference(edited(), expected), "");

    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(firstDifference(edited(), undone), "") << "undone";
    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(firstDifference(edited(), expected), "") << "done again";

    ASSERT_TRUE(test::toolbarEnabled(*tab, ToolbarItem::publish));
    const std::optional<QByteArray> published = rig.publishWithKeys(*tab, text);
    ASSERT_TRUE(published);
    EXPECT_EQ(firstDifference(*published, expected), "");
}

}  // namespace
}  // namespace verrin
