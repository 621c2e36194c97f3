// A long page of text blocks and pictures in the rich editor: the column
// builds the rows near the view first and the others later, and a row far
// down, scrolled to and edited, publishes the page with only that change.

#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/ImageBlockView.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichTextView.h"

#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPictures.h"

#include "QStringPrinting.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

constexpr int sections = 300;
const QColor pictureColours[] = {Qt::red, Qt::blue, Qt::green};

QString paragraph(int section)
{
    return u"Paragraph %1 of the page, with *a few* words."_qs.arg(section);
}

// The paragraph as its row shows it.
QString shownParagraph(int section)
{
    return u"Paragraph %1 of the page, with a few words."_qs.arg(section);
}

QString pictureName(int section)
{
    return u"picture%1.png"_qs.arg(section % std::size(pictureColours));
}

// Sections of a paragraph and a picture, each picture one of a few files.
QString longPage()
{
    QString page;
    for (int section = 1; section <= sections; ++section)
        page += paragraph(section) + u"\n\n![picture "_qs + QString::number(section) + u"]("_qs + pictureName(section)
                + u")\n\n"_qs;
    return page + u"The end."_qs;
}

class LongColumn : public testing::Test {
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < std::size(pictureColours); ++i)
            folder.write(u"picture%1.png"_qs.arg(i), test::pngBytes(40, 20, pictureColours[i]));
        MarkdownEditorConfiguration configuration;
        configuration.enabledFeatures = MarkdownFeatureSets::standard();
        configuration.baseURL = URL::parse(QUrl::fromLocalFile(folder.path() + u"/page.md"_qs).toString());
        editor = std::make_unique<MarkdownEditor>(page, std::move(configuration));
        QObject::connect(editor.get(), &MarkdownEditor::markdownChanged,
                         [this](const QString& text) { published.append(text); });
        editor->resize(640, 600);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }

    // The text rows built so far, without asking for any more.
    QList<RichTextView*> builtTextRows() const { return editor->findChildren<RichTextView*>(); }
    RichTextView* builtRowHolding(const QString& text) const
    {
        for (RichTextView* row : builtTextRows())
            if (row->textView()->toPlainText().contains(text))
                return row;
        return nullptr;
    }
    QScrollBar& scrollBar() const { return *editor->findChild<QScrollArea*>()->verticalScrollBar(); }

    test::TempFolder folder;
    const QString page = longPage();
    std::unique_ptr<MarkdownEditor> editor;
    QStringList published;
};

TEST_F(LongColumn, TheFaultFreePageIsWhatTheEditorWritesBack)
{
    // The cases below compare published bytes with this page.
    EXPECT_EQ(MarkdownEditor::normalizedMarkdown(page), page);
}

TEST_F(LongColumn, ARowFarDownScrolledToIsBuiltAtOnceAndItsEditPublishesOnlyThatChange)
{
    // The first screen is built; the end of the page is not yet.
    EXPECT_TRUE(builtRowHolding(shownParagraph(1)));
    EXPECT_FALSE(builtRowHolding(u"The end."_qs));
    EXPECT_LT(builtTextRows().size(), sections);

    scrollBar().setValue(scrollBar().maximum());
    RichTextView* last = builtRowHolding(shownParagraph(sections));
    ASSERT_TRUE(last);
    DecoratingTextView& text = *last->textView();
    text.setFocus();
    QTextCursor cursor = text.textCursor();
    cursor.movePosition(QTextCursor::End);
    text.setTextCursor(cursor);
    QTest::keyClicks(&text, u" More"_qs);

    QString expected = page;
    expected.replace(paragraph(sections), paragraph(sections) + u" More"_qs);
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(published.back(), expected);
    EXPECT_EQ(editor->markdown(), expected);
}

TEST_F(LongColumn, RowsBuiltLaterShowTheirTextAndPictures)
{
    // Left to itself, the column builds every row on idle turns.
    ASSERT_TRUE(test::waitUntil([&] { return builtTextRows().size() == sections + 1; }));
    const QList<RichTextView*> texts = editor->textViews();
    ASSERT_EQ(texts.size(), sections + 1);
    for (int section = 1; section <= sections; ++section)
        EXPECT_EQ(texts[section - 1]->textView()->toPlainText(), shownParagraph(section));
    EXPECT_EQ(texts.back()->textView()->toPlainText(), u"The end."_qs);

    const QList<ImageBlockView*> pictures = editor->imageViews();
    ASSERT_EQ(pictures.size(), sections);
    for (int section = 1; section <= sections; ++section)
        EXPECT_EQ(pictures[section - 1]->accessibleName(), u"picture %1"_qs.arg(section));
    // The last picture, built last, is loaded and shown from its own file.
    ImageBlockView& lastPicture = *pictures.back();
    scrollBar().setValue(scrollBar().maximum());
    ASSERT_TRUE(test::waitUntil([&] { return !lastPicture.picture().isNull() || lastPicture.loadFailed(); }));
    EXPECT_FALSE(lastPicture.loadFailed());
    EXPECT_EQ(lastPicture.picture().pixelColor(5, 5), pictureColours[sections % std::size(pictureColours)]);
    // Nothing was published by building rows.
    EXPECT_TRUE(published.isEmpty());
}

TEST_F(LongColumn, TheRowInViewStaysPutWhileTheRowsAboveItAreBuilt)
{
    scrollBar().setValue(scrollBar().maximum() / 2);
    QApplication::processEvents();
    QWidget& viewport = *editor->findChild<QScrollArea*>()->viewport();
    auto onScreen = [&viewport](const QWidget* row) { return row->mapTo(&viewport, QPoint()).y(); };
    RichTextView* shown = nullptr;
    for (RichTextView* row : builtTextRows())
        if (onScreen(row) >= 0 && onScreen(row) < viewport.height() && (!shown || onScreen(row) < onScreen(shown)))
            shown = row;
    ASSERT_TRUE(shown);
    const QString shownText = shown->textView()->toPlainText();
    const int before = onScreen(shown);

    ASSERT_TRUE(test::waitUntil([&] { return builtTextRows().size() == sections + 1; }));
    QApplication::processEvents();
    EXPECT_EQ(shown->textView()->toPlainText(), shownText);
    EXPECT_EQ(onScreen(shown), before);
}

TEST_F(LongColumn, ListingTheTextRowsBuildsThemAll)
{
    const QList<RichTextView*> texts = editor->textViews();
    EXPECT_EQ(texts.size(), sections + 1);
    EXPECT_EQ(builtTextRows().size(), sections + 1);
    EXPECT_EQ(editor->imageViews().size(), sections);
}

}  // namespace
