// The caret as it is painted, in the rich text and in source mode: in the
// editor's tint, whether the appearance or the configuration gives it.

#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/EditorToolbar.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichTextView.h"
#include "QuilletEditor/surface/SourceTextView.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

// The caret shows without blinking while the test looks, then blinks again.
class SteadyCaret {
public:
    SteadyCaret() { QApplication::setCursorFlashTime(0); }
    ~SteadyCaret() { QApplication::setCursorFlashTime(m_flashTime); }

private:
    int m_flashTime = QApplication::cursorFlashTime();
};

// The pixels of `area` in `image` that are not `color`.
int pixelsNotOf(const QImage& image, const QRect& area, const QColor& color)
{
    int others = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            others += image.pixelColor(x, y) != color;
    return others;
}

// With the caret of `edit` (a QTextEdit or QPlainTextEdit) at `position`
// and the focus in it, the caret is painted in `tint`, and without the focus
// it is not painted.
template<typename Edit>
void expectCaretInTint(Edit& edit, int position, const QColor& tint, const std::string& name)
{
    edit.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.hasFocus(); })) << name;
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(position);
    edit.setTextCursor(cursor);
    const QRect caret(edit.cursorRect().topLeft(), QSize(1, edit.cursorRect().height()));
    ASSERT_GT(caret.height(), 10) << name;
    EXPECT_EQ(pixelsNotOf(edit.viewport()->grab().toImage(), caret, tint), 0) << name << ": the caret is in the tint";
    edit.clearFocus();
    EXPECT_EQ(pixelsNotOf(edit.viewport()->grab().toImage(), caret, tint), caret.height()) << name << " without the focus";
}

}  // namespace

TEST(EditorCaret, IsPaintedInTheTintInBothModes)
{
    const QColor tint(0, 150, 60);
    MarkdownEditorConfiguration fromAppearance;
    fromAppearance.appearance = MarkdownEditorTypes::Appearance(std::nullopt, 1, Qt::black, Qt::darkGray, tint,
                                                                Qt::lightGray, Qt::white, std::nullopt, false, true,
                                                                false, {});
    MarkdownEditorConfiguration fromConfiguration;
    fromConfiguration.tintColor = tint;
    const struct {
        std::string name;
        MarkdownEditorConfiguration configuration;
    } cases[] = {{"the appearance's tint", fromAppearance}, {"the configuration's tint", fromConfiguration}};
    const SteadyCaret steady;
    for (const auto& c : cases) {
        MarkdownEditorConfiguration configuration = c.configuration;
        configuration.enabledFeatures = MarkdownFeatureSets::standard();
        MarkdownEditor editor(QStringLiteral("Some *words*"), configuration);
        editor.resize(640, 480);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        editor.activateWindow();
        expectCaretInTint(*editor.textViews().front()->textView(), 4, tint, c.name + " in the rich text");
        editor.toolbar()->button(QStringLiteral("Markdown"))->click();
        ASSERT_TRUE(editor.sourceView()) << c.name;
        expectCaretInTint(*editor.sourceView()->textView(), 4, tint, c.name + " in source mode");
    }
}
