// The appearance's keystroke closure is told of every change the user types
// before the editor decides on it: a key that would cut a table is refused,
// yet reported once, as the same key is where it is let through.

#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichTextStorage.h"
#include "QuilletEditor/surface/RichTextView.h"

#include "QStringPrinting.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

// The test compares the editor's Markdown with this page for equality, so the table's padding and
// its alignment row count too: a table written back in another spelling would fail as a cut one
// does.
const QString refusedKeystrokesTable = QStringLiteral("| Name  | Value |\n|:------|------:|\n| a     |     1 |");
const QString refusedKeystrokesPage = QStringLiteral("Intro\n\n") + refusedKeystrokesTable + QStringLiteral("\n\nOutro");

// A shown editor of the page whose keystroke closure collects what it is told.
class KeystrokesAroundATable {
public:
    // The closure keeps `this`, so the object has to stay where it is built: moved elsewhere, its
    // editor would still report into the old one. The wait for the window is left to the test,
    // since GoogleTest's fatal assertions cannot stand in a constructor.
    KeystrokesAroundATable()
    {
        MarkdownEditorConfiguration configuration;
        configuration.enabledFeatures = MarkdownFeatureSets::standard();
        configuration.showsSourceToggle = false;
        configuration.appearance = MarkdownEditorTypes::Appearance(
            std::nullopt, 1, Qt::black, Qt::darkGray, Qt::blue, Qt::lightGray, Qt::white, std::nullopt, false, true,
            false, [this](MarkdownEditorTypes::Keystroke keystroke) { reports.push_back(keystroke); });
        editor = std::make_unique<MarkdownEditor>(refusedKeystrokesPage, configuration);
        editor->resize(640, 480);
        editor->show();
        editor->activateWindow();
    }

    // Paragraph and table are both looked up in the first text view, so the same view takes the
    // key in either case.
    DecoratingTextView* view() const { return editor->textViews().front()->textView(); }
    void caretAfter(const QString& text) const
    {
        // The search runs over the shown text, not the Markdown, and takes the first match: "Int"
        // is found at 0 and puts the caret at 3. A text that is not found ends this helper, but
        // not the test that called it.
        const qsizetype at = view()->storage()->text().string().indexOf(text);
        ASSERT_GE(at, 0) << text.toStdString();
        view()->setFocus();
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(int(at + text.size()));
        view()->setTextCursor(cursor);
    }

    std::unique_ptr<MarkdownEditor> editor;
    std::vector<MarkdownEditorTypes::Keystroke> reports;
};

}  // namespace

TEST(RefusedKeystrokes, AKeyThatWouldCutATableIsReportedOnceAsTheSameKeyLetThrough)
{
    using Keystroke = MarkdownEditorTypes::Keystroke;
    // An input method's text comes as an event of its own, without a key press. sendEvent delivers
    // it before returning, so the event may live on the stack.
    const auto commit = [](DecoratingTextView* view, const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(view, &event);
    };
    const struct {
        const char* name;
        std::function<void(DecoratingTextView*)> press;
        Keystroke reported;
    } cases[] = {
        {"a letter", [](DecoratingTextView* view) { QTest::keyClick(view, Qt::Key_X); }, Keystroke::character},
        {"a space", [](DecoratingTextView* view) { QTest::keyClick(view, Qt::Key_Space); }, Keystroke::space},
        {"Return", [](DecoratingTextView* view) { QTest::keyClick(view, Qt::Key_Return); }, Keystroke::newline},
        {"Backspace", [](DecoratingTextView* view) { QTest::keyClick(view, Qt::Key_Backspace); }, Keystroke::deletion},
        {"Delete", [](DecoratingTextView* view) { QTest::keyClick(view, Qt::Key_Delete); }, Keystroke::deletion},
        {"a paste", [](DecoratingTextView* view) { QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier); },
         Keystroke::character},
        {"an input method's text", [&](DecoratingTextView* view) { commit(view, QStringLiteral("é")); },
         Keystroke::character},
    };
    // Set once for both runs of the paste. Its six letters are expected as one report of
    // `character`, since the closure hears of changes, not of letters.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    for (const auto& c : cases) {
        // In a paragraph the key goes through; in the table's text it is refused.
        for (const QString& caretAfter : {QStringLiteral("Int"), QStringLiteral("| Na")}) {
            const bool inTable = caretAfter.startsWith(u'|');
            // A new editor for each key and place: the reports start empty and the page is whole,
            // whatever the run before did.
            KeystrokesAroundATable page;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(page.editor.get()));
            page.caretAfter(caretAfter);
            c.press(page.view());
            QApplication::processEvents();
            // Comparing with a list of one checks the kind and the number together: no report, or
            // a second one arriving with the events just handled, fails as well.
            EXPECT_EQ(page.reports, std::vector<Keystroke>{c.reported}) << c.name << (inTable ? " in the table" : "");
            if (inTable)
                EXPECT_EQ(page.editor->markdown(), refusedKeystrokesPage) << c.name << ": the table is whole";
            else
                EXPECT_NE(page.editor->markdown(), refusedKeystrokesPage) << c.name << " changes the paragraph";
        }
    }
}
