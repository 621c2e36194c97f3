// Source mode as the user reaches it: the toolbar's "Markdown" switch, typing
// into the Markdown itself, the counter past the limit, the host changing the
// text meanwhile, and the way back to the rich blocks.

#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/EditorModel.h"
#include "QuilletEditor/surface/EditorToolbar.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichTextStorage.h"
#include "QuilletEditor/surface/RichTextView.h"
#include "QuilletEditor/surface/SourceTextView.h"

#include "QStringPrinting.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using Keystroke = MarkdownEditorTypes::Keystroke;

// A test calls open() before anything else, as `editor` is null until then. `written` gathers the
// texts the editor reports to its host, so its size tells how many writes there were.
class SourceMode : public testing::Test {
protected:
    void open(const QString& markdown, MarkdownEditorConfiguration configuration = {})
    {
        // Replaces whatever features the caller set; the other settings, such as the limit or the
        // label, stay as given.
        configuration.enabledFeatures = MarkdownFeatureSets::standard();
        editor = std::make_unique<MarkdownEditor>(markdown, std::move(configuration));
        // Connected once the editor is built, so `written` holds changes made from here on, not
        // anything reported during construction.
        QObject::connect(editor.get(), &MarkdownEditor::markdownChanged,
                         [this](const QString& text) { written.append(text); });
        editor->resize(640, 480);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        editor->activateWindow();
    }
    void click(QToolButton* button)
    {
        // A missing button fails here instead of being called through null. The events posted by
        // the click are handled before the test looks at the result.
        ASSERT_TRUE(button);
        button->click();
        QApplication::processEvents();
    }
    // Valid in source mode alone: back in the rich blocks the editor has no source view, so the
    // pointer is asked for anew rather than kept across a switch.
    QPlainTextEdit* source() const { return editor->sourceView()->textView(); }

    std::unique_ptr<MarkdownEditor> editor;
    QStringList written;
};

TEST_F(SourceMode, TheSwitchGoesToTheMarkdownAndBackKeepingTheText)
{
    open(QStringLiteral("# Title\n\nSome *words*"));
    ASSERT_TRUE(editor->toolbar());
    EXPECT_EQ(editor->textViews().at(0)->textView()->accessibleName(), QStringLiteral("Text"));
    click(editor->toolbar()->button(QStringLiteral("Markdown")));
    ASSERT_EQ(editor->mode(), MarkdownEditorTypes::Mode::source);
    ASSERT_TRUE(editor->sourceView());
    EXPECT_FALSE(editor->toolbar()->isVisible());
    EXPECT_EQ(source()->toPlainText(), QStringLiteral("# Title\n\nSome *words*"));
    EXPECT_EQ(source()->accessibleName(), QStringLiteral("Text"));
    EXPECT_EQ(QApplication::focusWidget(), source());
    EXPECT_TRUE(written.isEmpty());

    QTextCursor cursor = source()->textCursor();
    cursor.movePosition(QTextCursor::End);
    source()->setTextCursor(cursor);
    // Eleven characters: a space, two hyphens, a space and seven for the quoted word with its
    // quotes. Hyphens and straight quotes are what smart typing would turn into dashes and curly
    // quotes.
    QTest::keyClicks(source(), QStringLiteral(" -- \"typed\""));
    // Every keystroke reaches the host, unchanged by any substitution.
    EXPECT_EQ(written.size(), 11);
    EXPECT_EQ(editor->markdown(), QStringLiteral("# Title\n\nSome *words* -- \"typed\""));

    click(editor->sourceView()->button(QStringLiteral("Rich text")));
    ASSERT_EQ(editor->mode(), MarkdownEditorTypes::Mode::rich);
    EXPECT_FALSE(editor->sourceView());
    EXPECT_TRUE(editor->toolbar()->isVisible());
    EXPECT_EQ(editor->model()->lastSerialized(), QStringLiteral("# Title\n\nSome *words* -- \"typed\""));
    QList<RichTextView*> views = editor->textViews();
    ASSERT_FALSE(views.isEmpty());
    // The rich block shows the emphasis without its asterisks, hence "words" and not "*words*".
    EXPECT_TRUE(views.back()->textView()->storage()->text().string().endsWith(QStringLiteral("words -- \"typed\"")));
    // Switching wrote nothing of its own; the rich block takes the focus back.
    EXPECT_EQ(written.size(), 11);
    // The focus may come back only with queued events, so the event loop runs first. With no
    // focused widget at all, isAncestorOf gives false and the check fails.
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_TRUE(editor->isAncestorOf(QApplication::focusWidget()));
}

// The page's own line endings and no-break spaces stay through typing, a
// typed line break and the editor's undo; the view shows the text as before.
TEST_F(SourceMode, TypingKeepsTheBytesOfThePageButWhatIsTyped)
{
    const QString page = u"# T\r\n\r\na\u00A0b\r\n"_qs;
    open(page);
    click(editor->toolbar()->button(QStringLiteral("Markdown")));
    ASSERT_TRUE(editor->sourceView());
    // toPlainText turns the no-break space into a plain one and knows no carriage returns, so
    // writing it back would change bytes nobody typed. The raw text below still holds the no-break
    // space, with U+2029 between paragraphs.
    EXPECT_EQ(source()->toPlainText(), u"# T\n\na b\n"_qs);
    EXPECT_EQ(source()->document()->toRawText(), u"# T\u2029\u2029a\u00A0b\u2029"_qs);
    source()->moveCursor(QTextCursor::End);
    QTest::keyClicks(source(), QStringLiteral("x"));
    EXPECT_EQ(editor->markdown(), u"# T\r\n\r\na\u00A0b\r\nx"_qs);
    EXPECT_EQ(written.size(), 1);

    QTextCursor cursor = source()->textCursor();
    cursor.setPosition(1);
    source()->setTextCursor(cursor);
    QTest::keyClick(source(), Qt::Key_Return);
    // The break typed behind "#" is written as CR LF, like the others of this page, though the
    // document holds a mere paragraph separator there.
    EXPECT_EQ(editor->markdown(), u"#\r\n T\r\n\r\na\u00A0b\r\nx"_qs);
    // Two steps to undo: the line break, then the "x" typed at the end before the caret was moved.
    QTest::keyClick(source(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(source(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->markdown(), page);

    // Shift+Return breaks the line as Return does, not with a line separator.
    source()->setTextCursor(cursor);
    // `cursor` follows the document's edits: it moved behind the typed break and returned with the
    // undo, so the caret stands behind "#" again.
    QTest::keyClick(source(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(editor->markdown(), u"#\r\n T\r\n\r\na\u00A0b\r\n"_qs);
}

TEST_F(SourceMode, TheCounterGoesOnPastTheLimit)
{
    MarkdownEditorConfiguration configuration;
    // The limit is what the counter counts against; it does not stop the typing.
    configuration.characterLimit = 5;
    open(QStringLiteral("abcd"), configuration);
    click(editor->toolbar()->button(QStringLiteral("Markdown")));
    ASSERT_TRUE(editor->sourceView()->counterLabel());
    EXPECT_EQ(editor->sourceView()->counterLabel()->text(), QStringLiteral("4/5"));
    source()->moveCursor(QTextCursor::End);
    QTest::keyClicks(source(), QStringLiteral("e"));
    EXPECT_EQ(editor->sourceView()->counterLabel()->text(), QStringLiteral("5/5"));
    // An emoji of two code units and a combined letter count one each.
    source()->insertPlainText(QStringLiteral("\U0001F600e\u0301"));
    // Four code units went in, two for the emoji and two for the letter with its accent, but the
    // count rises by two, from 5 to 7.
    EXPECT_EQ(editor->sourceView()->counterLabel()->text(), QStringLiteral("7/5"));
    EXPECT_EQ(editor->markdown(), QStringLiteral("abcde\U0001F600e\u0301"));
}

TEST_F(SourceMode, AChangeByTheHostIsShownAndAnEqualTextKeepsTheCaret)
{
    open(QStringLiteral("first"));
    click(editor->toolbar()->button(QStringLiteral("Markdown")));
    QTextCursor cursor = source()->textCursor();
    cursor.setPosition(2);
    source()->setTextCursor(cursor);
    // Setting an equal text must leave the document alone: filling it again would send the caret
    // from 2 to the start.
    editor->setMarkdown(QStringLiteral("first"));
    EXPECT_EQ(source()->textCursor().position(), 2);
    editor->setMarkdown(QStringLiteral("second **text**"));
    EXPECT_EQ(source()->toPlainText(), QStringLiteral("second **text**"));
    // The host's own change is not reported back to it.
    EXPECT_TRUE(written.isEmpty());
    click(editor->sourceView()->button(QStringLiteral("Rich text")));
    EXPECT_EQ(editor->textViews().at(0)->textView()->storage()->text().string(), QStringLiteral("second text"));
}

TEST_F(SourceMode, TheHostsSwitchSettingAndLabelDecideWhatIsOffered)
{
    MarkdownEditorConfiguration configuration;
    configuration.showsSourceToggle = false;
    configuration.accessibilityLabel = QStringLiteral("Comment");
    open(QStringLiteral("x"), configuration);
    // Asking the toolbar for a button it does not have gives null, which is how the missing switch
    // shows.
    EXPECT_FALSE(editor->toolbar()->button(QStringLiteral("Markdown")));
    EXPECT_EQ(editor->textViews().at(0)->textView()->accessibleName(), QStringLiteral("Comment"));
}

// A handler's presence decides whether its button is there. The counter's text is given in every
// case, yet does not bring up a bar by itself.
TEST(SourceTextView, TheBarStandsOnlyWithAButton)
{
    const auto nothing = [] {};
    const struct {
        const char* name;
        bool image, audio, toggle;
        QStringList buttons;
    } cases[] = {
        {"none, with a counter", false, false, false, {}},
        {"the switch alone", false, false, true, {QStringLiteral("Rich text")}},
        {"all three", true, true, true,
         {QStringLiteral("Add image"), QStringLiteral("Record audio"), QStringLiteral("Rich text")}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QString text = QStringLiteral("x");
        // The view reads and writes its text through these two closures. They refer to `text`,
        // which is therefore declared first and outlives the view.
        SourceTextView view({[&] { return text; }, [&](const QString& t) { text = t; }},
                            EditorTheme(17, Qt::blue, std::nullopt),
                            {test.image ? nothing : std::function<void()>(), test.audio ? nothing : std::function<void()>(),
                             test.toggle ? nothing : std::function<void()>(), QStringLiteral("1/9"), std::nullopt,
                             QStringLiteral("Text"), false});
        EXPECT_EQ(view.toolbar() != nullptr, !test.buttons.isEmpty());
        QStringList shown;
        if (view.toolbar())
            for (QToolButton* button : view.toolbar()->findChildren<QToolButton*>())
                shown.append(button->accessibleName());
        // The lists are compared in order, so the buttons have to be created as listed, not merely
        // be present.
        EXPECT_EQ(shown, test.buttons);
        if (view.toolbar()) {
            EXPECT_EQ(view.counterLabel()->text(), QStringLiteral("1/9"));
        }
    }
}

TEST(SourceTextView, EachTypedChangeIsReportedWithAnAppearance)
{
    // Declared ahead of the view, whose appearance keeps a closure referring to it.
    std::vector<Keystroke> keystrokes;
    MarkdownEditorTypes::Appearance look(std::nullopt, 1, Qt::black, Qt::gray, Qt::blue, Qt::lightGray, Qt::white,
                                         std::nullopt, false, false, false,
                                         [&](Keystroke keystroke) { keystrokes.push_back(keystroke); });
    QString text;
    SourceTextView view({[&] { return text; }, [&](const QString& t) { text = t; }}, EditorTheme(17, Qt::blue, look),
                        {});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::keyClicks(view.textView(), QStringLiteral("a b"));
    QTest::keyClick(view.textView(), Qt::Key_Return);
    QTest::keyClick(view.textView(), Qt::Key_Backspace);
    // "a b" gives a character, a space and a character; Return and Backspace add one report each.
    // Backspace takes the line break away again, so the text ends as "a b".
    EXPECT_EQ(keystrokes, (std::vector<Keystroke>{Keystroke::character, Keystroke::space, Keystroke::character,
                                                  Keystroke::newline, Keystroke::deletion}));
    EXPECT_EQ(text, QStringLiteral("a b"));
}

}  // namespace
