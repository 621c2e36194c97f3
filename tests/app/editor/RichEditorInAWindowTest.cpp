// The page editors in a browser window as a user meets them: a page loaded
// from a loopback site, Ctrl+E, then keys and buttons of the editor.

#include "tests/app/commands/MenuCommands.h"
#include "tests/app/editor/EditingRig.h"

#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/outline/ReadingAids.h"
#include "Verrin/pageview/FindBar.h"

#include "tests/support/TestPictures.h"

#include "QuilletEditor/QuilletAttributes.h"
#include "QuilletEditor/surface/EditorModel.h"
#include "QuilletEditor/surface/AltTextSheet.h"
#include "QuilletEditor/surface/EditorToolbar.h"
#include "QuilletEditor/surface/ImageBlockView.h"
#include "QuilletEditor/surface/RichTextStorage.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>

namespace verrin {
namespace {

using test::EditingRig;
using test::OpensIn;
using test::richTextShowing;

// Opens the page of `text` and its rich editor; the text view that shows `shown`.
DecoratingTextView* openRich(EditingRig& rig, const QByteArray& text, const QString& shown, BrowserTab*& tab)
{
    rig.site.text = text;
    tab = rig.open("http://a.test/notes.md");
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    DecoratingTextView* view = richTextShowing(*tab, shown);
    if (view) {
        EXPECT_TRUE(test::waitUntil([&] { return view->hasFocus(); }));
    }
    return view;
}

void caretAfter(QTextEdit& text, const QString& words)
{
    const int at = int(text.toPlainText().indexOf(words));
    ASSERT_GE(at, 0);
    QTextCursor cursor = text.textCursor();
    cursor.setPosition(at + int(words.size()));
    text.setTextCursor(cursor);
}

struct TypingStyle {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* button;
    const char* marker;
};

class TypingStyles : public testing::TestWithParam<TypingStyle> {};

// The banner promises "Ctrl+B bold": with nothing selected, the style goes
// to what is typed next, and off again for what follows.
TEST_P(TypingStyles, AStyleToggledWithNothingSelectedStylesTheTextTypedNext)
{
    const TypingStyle& style = GetParam();
    EditingRig rig(OpensIn::richByDefault);
    BrowserTab* tab = nullptr;
    DecoratingTextView* text = openRich(rig, "# Field Notes\n\nThe first line.\n", u"The first line."_qs, tab);
    ASSERT_TRUE(text);
    const QString marker = QString::fromUtf8(style.marker);

    caretAfter(*text, u"The first line."_qs);
    QTest::keyClicks(text, u" "_qs);
    QTest::keyClick(text, style.key, style.modifiers);
    QTest::keyClicks(text, u"Styled"_qs);
    QTest::keyClick(text, style.key, style.modifiers);
    QTest::keyClicks(text, u" plain."_qs);
    EXPECT_EQ(tab->model().editor()->text(),
              u"# Field Notes\n\nThe first line. "_qs + marker + u"Styled"_qs + marker + u" plain.\n"_qs);

    // The component's toolbar button does the same.
    MarkdownEditor* component = tab->editorView()->rich()->component();
    QToolButton* button = component->toolbar()->button(QString::fromUtf8(style.button));
    ASSERT_TRUE(button);
    caretAfter(*text, u"The first"_qs);
    button->click();
    QApplication::processEvents();
    EXPECT_TRUE(button->isChecked());
    text->setFocus();
    QTest::keyClicks(text, u"most"_qs);
    EXPECT_TRUE(tab->model().editor()->text().contains(u"The first"_qs + marker + u"most"_qs + marker + u" line."_qs))
        << tab->model().editor()->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    InlineStyles, TypingStyles,
    testing::Values(TypingStyle{"bold", Qt::Key_B, Qt::ControlModifier, "Bold", "**"},
                    TypingStyle{"italic", Qt::Key_I, Qt::ControlModifier, "Italic", "*"},
                    TypingStyle{"code", Qt::Key_E, Qt::ControlModifier, "Inline code", "`"},
                    TypingStyle{"strikethrough", Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, "Strikethrough", "~~"}),
    [](const testing::TestParamInfo<TypingStyle>& info) { return std::string(info.param.name); });

// Where the paragraphs holding `words` begin on screen: their first
// character's (the list marker's) left edge in the view.
std::vector<double> paragraphStarts(DecoratingTextView& text, const QStringList& words)
{
    std::vector<double> starts;
    for (const QString& word : words) {
        const QTextBlock block = text.document()->findBlock(int(text.toPlainText().indexOf(word)));
        starts.push_back(block.layout()->position().x() + block.layout()->lineAt(0).cursorToX(0));
    }
    return starts;
}

TEST(RichEditorInAWindow, AListIsInLineFromTheFirstPaintAsAfterAnEdit)
{
    EditingRig rig(OpensIn::richByDefault);
    BrowserTab* tab = nullptr;
    DecoratingTextView* text = openRich(rig, "# Birds\n\n- wren\n- robin\n- finch\n", u"finch"_qs, tab);
    ASSERT_TRUE(text);
    QApplication::processEvents();
    const QStringList items{u"wren"_qs, u"robin"_qs, u"finch"_qs};
    const std::vector<double> opened = paragraphStarts(*text, items);
    const double heading = paragraphStarts(*text, {u"Birds"_qs}).front();
    EXPECT_GT(opened[0], heading) << "a list item is indented";
    EXPECT_EQ(opened[1], opened[0]);
    EXPECT_EQ(opened[2], opened[0]) << "the last item in line with the others";

    // Return after the last item renders the list again with a new item.
    caretAfter(*text, u"finch"_qs);
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, u"jay"_qs);
    EXPECT_EQ(tab->model().editor()->text(), u"# Birds\n\n- wren\n- robin\n- finch\n- jay\n"_qs);
    const std::vector<double> edited = paragraphStarts(*text, items + QStringList{u"jay"_qs});
    for (size_t item = 0; item < opened.size(); ++item)
        EXPECT_EQ(edited[item], opened[item]) << items[qsizetype(item)].toStdString();
    EXPECT_EQ(edited[3], opened[0]);
}

// Notes, at the first paint of a rich text view, how tall the view is and
// where its caret stands.
class FirstTextPaint : public QObject {
public:
    FirstTextPaint() { qApp->installEventFilter(this); }
    ~FirstTextPaint() override { qApp->removeEventFilter(this); }

    std::optional<int> height;
    std::optional<int> caret;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* view = object->parent() ? qobject_cast<DecoratingTextView*>(object->parent()) : nullptr;
        if (event->type() == QEvent::Paint && view && object == view->viewport() && !height) {
            height = view->height();
            caret = view->textCursor().position();
        }
        return false;
    }
};

// A page of thousands of items opens at its top in a view that scrolls
// itself, one screen tall: a view as tall as its text would have to lay out
// the whole page before its first paint. Its end is reached in that view's
// own scrolling, and typed there it publishes as the page with that change.
TEST(RichEditorInAWindow, ALongPageOpensAtItsTopInAViewThatScrollsItself)
{
    EditingRig rig(OpensIn::richByDefault, test::WindowClock::manual);
    QByteArray page = "# Chores\n\n";
    for (int n = 1; n <= 3000; ++n)
        page += "- [ ] item " + QByteArray::number(n) + "\n";
    FirstTextPaint painted;
    BrowserTab* tab = nullptr;
    DecoratingTextView* text = openRich(rig, page, u"item 3000"_qs, tab);
    ASSERT_TRUE(text);
    ASSERT_TRUE(painted.height);
    EXPECT_LE(*painted.height, tab->editorView()->rich()->height());
    EXPECT_EQ(painted.caret, 0);

    text->moveCursor(QTextCursor::End);
    text->ensureCursorVisible();
    EXPECT_TRUE(test::waitUntil([&] {
        const QScrollBar* bar = text->verticalScrollBar();
        return bar->maximum() > 0 && bar->value() == bar->maximum();
    }));
    EXPECT_LE(text->height(), tab->editorView()->rich()->height());
    QTest::keyClicks(text, u" done"_qs);
    ASSERT_TRUE(test::toolbarEnabled(*tab, ToolbarItem::publish));
    const std::optional<QByteArray> published = rig.publishWithKeys(*tab, text);
    ASSERT_TRUE(published);
    QByteArray expected = page;
    expected.replace("- [ ] item 3000\n", "- [ ] item 3000 done\n");
    EXPECT_EQ(published->toStdString(), expected.toStdString());
}

// A long page of paragraphs and pictures: the editor builds the rows far
// down later, and a word Ctrl+F finds in one of them is edited there; what
// is published is the page with only that change.
TEST(RichEditorInAWindow, AWordFoundFarDownALongPageWithPicturesIsEditedThere)
{
    EditingRig rig(OpensIn::richByDefault, test::WindowClock::manual);
    QList<test::Route> routes = rig.site.routes();
    routes.append(test::route("/dot.png", {200, {}, {{"Content-Type", "image/png"}}, test::pngBytes(60, 30, Qt::green)}));
    rig.browser.plainA.setRoutes(routes);
    constexpr int sections = 400;
    constexpr int found = 390;
    QByteArray page = "# Field Notes\n\n";
    for (int n = 1; n <= sections; ++n)
        page += "Paragraph " + QByteArray::number(n) + (n == found ? " holds a needle" : "") + ".\n\n![dot "
                + QByteArray::number(n) + "](dot.png)\n\n";
    page += "The end.\n";
    BrowserTab* tab = nullptr;
    // The editor starts with the caret in its last block.
    ASSERT_TRUE(openRich(rig, page, u"The end."_qs, tab));

    QTest::keyClick(tab->browserWindow(), Qt::Key_F, Qt::ControlModifier);
    FindBar& bar = *tab->findChild<ReadingAids*>()->findBar();
    ASSERT_TRUE(bar.isVisible());
    QTest::keyClicks(bar.field(), u"needle"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return bar.countLabel()->text() == u"1 of 1"; }));
    QTest::keyClick(bar.field(), Qt::Key_Escape);
    auto* text = qobject_cast<DecoratingTextView*>(QApplication::focusWidget());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->textCursor().selectedText(), u"needle");
    // The column is scrolled to the match.
    QScrollArea& column = *tab->editorView()->rich()->component()->findChild<QScrollArea*>();
    const QRect match(text->viewport()->mapTo(column.viewport(), text->cursorRect().topLeft()), text->cursorRect().size());
    EXPECT_TRUE(column.viewport()->rect().contains(match)) << match.y();
    QTest::keyClick(text, Qt::Key_End);
    QTest::keyClicks(text, u" and a thread"_qs);

    ASSERT_TRUE(test::toolbarEnabled(*tab, ToolbarItem::publish));
    const std::optional<QByteArray> published = rig.publishWithKeys(*tab, text);
    ASSERT_TRUE(published);
    QByteArray expected = page;
    expected.replace("holds a needle.", "holds a needle. and a thread");
    EXPECT_EQ(published->toStdString(), expected.toStdString());
}

TEST(RichEditorInAWindow, APictureLineShowsThePictureFromThePagesSite)
{
    EditingRig rig(OpensIn::richByDefault);
    QList<test::Route> routes = rig.site.routes();
    routes.append(test::route("/cat.png", {200, {}, {{"Content-Type", "image/png"}}, test::pngBytes(60, 30, Qt::green)}));
    rig.browser.plainA.setRoutes(routes);
    BrowserTab* tab = nullptr;
    ASSERT_TRUE(openRich(rig, "# Field Notes\n\n![a cat](cat.png)\n\nThe first line.\n", u"The first line."_qs, tab));
    MarkdownEditor* component = tab->editorView()->rich()->component();
    ASSERT_EQ(component->imageViews().size(), 1);
    ImageBlockView* picture = component->imageViews().at(0);
    EXPECT_TRUE(test::waitUntil([&] { return !picture->picture().isNull() || picture->loadFailed(); }));
    EXPECT_FALSE(picture->loadFailed());
    EXPECT_EQ(picture->picture().pixelColor(10, 10), QColor(Qt::green));
    EXPECT_EQ(picture->accessibleName(), u"a cat"_qs);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_GT(picture->height(), 100);
}

// A picture on a site that wants its sign-in comes to the editor through the
// page's picture cache, with the site's token, as it came to the page; a
// description written for it asks the site for it no more.
TEST(RichEditorInAWindow, APictureOnASignedInSiteComesWithTheSitesTokenOnce)
{
    EditingRig rig(OpensIn::richByDefault);
    QList<test::Route> routes = rig.site.routes();
    routes.append({"GET", "/private.png", std::nullopt, {}, [](const test::HttpRequest& request) {
                       if (request.header("Authorization") != QByteArray("Bearer secret"))
                           return test::withStatus(test::textAnswer("Sign in first."), 401);
                       return test::textAnswer(test::pngBytes(60, 30, Qt::green), "image/png");
                   }});
    rig.browser.secureA.setRoutes(routes);
    rig.pictures.setTokenSource([](const QString& origin) {
        return origin == u"https://a.test" ? std::optional(u"secret"_qs) : std::nullopt;
    });
    const auto pictureRequests = [&] {
        QList<std::optional<QByteArray>> sent;
        for (const test::HttpRequest& request : rig.browser.secureA.requests())
            if (request.path() == "/private.png")
                sent.append(request.header("Authorization"));
        return sent;
    };
    rig.site.text = "# Field Notes\n\n![a cat](private.png)\n\nThe first line.\n";
    BrowserTab* tab = rig.open("https://a.test/notes.md");
    ASSERT_TRUE(test::waitUntil([&] { return pictureRequests().size() == 1 && !rig.pictures.isLoading(
                                                 test::address(u"https://a.test/private.png"_qs)); }));
    // Gone from memory, as a busy cache lets pictures go: the editor asks the site itself.
    rig.pictures.clear();
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(richTextShowing(*tab, u"The first line."_qs));
    MarkdownEditor* component = tab->editorView()->rich()->component();
    ASSERT_EQ(component->imageViews().size(), 1);
    ImageBlockView* picture = component->imageViews().at(0);
    ASSERT_TRUE(test::waitUntil([&] { return !picture->picture().isNull() || picture->loadFailed(); }));
    EXPECT_FALSE(picture->loadFailed());
    EXPECT_EQ(picture->picture().pixelColor(10, 10), QColor(Qt::green));
    const std::optional<QByteArray> token = QByteArray("Bearer secret");
    EXPECT_EQ(pictureRequests(), (QList<std::optional<QByteArray>>{token, token}));

    picture->editDescription();
    ASSERT_TRUE(picture->altSheet());
    picture->altSheet()->field()->setPlainText(u"a sleeping cat"_qs);
    picture->altSheet()->doneButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return tab->model().editor()->text().contains(u"![a sleeping cat]"_qs); }));
    ASSERT_EQ(component->imageViews().size(), 1);
    EXPECT_EQ(component->imageViews().at(0)->picture().pixelColor(10, 10), QColor(Qt::green));
    test::letTimePass(std::chrono::milliseconds(50));
    EXPECT_EQ(pictureRequests().size(), 2);
}

// The program gives the editor no people to mention, so nothing opens one;
// a mention already on the page is kept through publishing, shows as a
// mention when the page is edited again, and goes as one piece.
TEST(RichEditorInAWindow, AMentionOnThePageIsKeptThroughPublishingAndDeletedAsOnePiece)
{
    EditingRig rig(OpensIn::richByDefault, test::WindowClock::manual);
    BrowserTab* tab = nullptr;
    DecoratingTextView* text =
        openRich(rig, "# Field Notes\n\nAsk [@bob](http://x.example/bob) today.\n", u"Ask @bob today."_qs, tab);
    ASSERT_TRUE(text);
    MarkdownEditor* component = tab->editorView()->rich()->component();
    EXPECT_FALSE(component->toolbar()->button(u"Insert mention"_qs)) << "no people to mention: no button";
    caretAfter(*text, u"today."_qs);
    QTest::keyClicks(text, u" Thanks @"_qs);
    QApplication::processEvents();
    EXPECT_FALSE(component->model()->mentionSession()) << "an @ is only text here";
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Backspace);
    const QString kept = u"# Field Notes\n\nAsk [@bob](http://x.example/bob) today. Thanks\n"_qs;
    EXPECT_EQ(tab->model().editor()->text().toStdString(), kept.toStdString());
    ASSERT_TRUE(test::toolbarEnabled(*tab, ToolbarItem::publish));
    const std::optional<QByteArray> published = rig.publishWithKeys(*tab, text);
    ASSERT_TRUE(published);
    EXPECT_EQ(published->toStdString(), kept.toStdString());
    ASSERT_TRUE(test::waitUntil([&] { return test::pageText(*tab).contains(u"Ask @bob today. Thanks"_qs); }));

    // Edited again from the published page: the mention is one piece.
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    text = richTextShowing(*tab, u"Ask @bob today. Thanks"_qs);
    ASSERT_TRUE(text);
    const qsizetype at = text->toPlainText().indexOf(u"@bob"_qs);
    EXPECT_TRUE(text->storage()->text().attributesAt(at + 2).contains(QuilletAttributes::mention()));
    // A click on the right half of its last letter puts the caret behind it.
    QTextCursor end = text->textCursor();
    end.setPosition(int(at + 4));
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, text->cursorRect(end).center() - QPoint(1, 0));
    ASSERT_EQ(text->textCursor().position(), at + 4);
    EXPECT_FALSE(tab->editorView()->rich()->component()->model()->mentionSession());
    QTest::keyClick(text, Qt::Key_Backspace);
    const QString deleted = u"# Field Notes\n\nAsk  today. Thanks\n"_qs;
    EXPECT_EQ(tab->model().editor()->text().toStdString(), deleted.toStdString());
    ASSERT_TRUE(test::toolbarEnabled(*tab, ToolbarItem::publish));
    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return rig.site.puts.size() == 2; }));
    EXPECT_EQ(rig.site.puts[1].toStdString(), deleted.toStdString());
}

TEST(RichEditorInAWindow, TheEditMenuCutsAndPastesInTheEditor)
{
    EditingRig rig(OpensIn::richByDefault);
    BrowserTab* tab = nullptr;
    DecoratingTextView* text = openRich(rig, "# Field Notes\n\nThe first line.\n", u"The first line."_qs, tab);
    ASSERT_TRUE(text);
    QMainWindow& window = *tab->browserWindow();
    const QString words = u"first "_qs;
    QTextCursor cursor = text->document()->find(words);
    ASSERT_FALSE(cursor.isNull());
    text->setTextCursor(cursor);

    QAction* cut = test::menuItem(window, u"&Edit"_qs, u"Cut"_qs);
    ASSERT_TRUE(cut && cut->isEnabled());
    cut->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), words);
    EXPECT_TRUE(text->toPlainText().contains(u"The line."_qs));

    caretAfter(*text, u"The "_qs);
    QAction* paste = test::menuItem(window, u"&Edit"_qs, u"Paste"_qs);
    ASSERT_TRUE(paste && paste->isEnabled());
    paste->trigger();
    EXPECT_TRUE(text->toPlainText().contains(u"The first line."_qs));
}

TEST(RichEditorInAWindow, SourceLinesAreThreePointsApart)
{
    EditingRig rig(OpensIn::source);
    rig.site.text = "# Field Notes\n\nThe first line.\nThe second line.\n";
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(tab->editorView() && tab->editorView()->source());
    EditorSource& source = *tab->editorView()->source();
    const QTextBlock first = source.document()->findBlockByNumber(2);
    const QTextBlock second = first.next();
    const double lineHeight = first.layout()->lineAt(0).height();
    // Where the editor shows each line: its caret's place at the line's start
    // (rounded to the pixel).
    const auto shownTop = [&](const QTextBlock& block) {
        QTextCursor cursor(block);
        return source.cursorRect(cursor).top();
    };
    EXPECT_NEAR(double(shownTop(second) - shownTop(first)), lineHeight + EditorSource::lineSpacing, 1.0);
    EXPECT_EQ(EditorSource::lineSpacing, 3);
}

}  // namespace
}  // namespace verrin
