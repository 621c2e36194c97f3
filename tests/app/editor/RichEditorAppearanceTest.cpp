// The rich editor in a browser window follows the desktop's colour scheme
// as the page does, also when the desktop's palette changes while it is
// open; its inline style buttons show their own letters.

#include "tests/app/editor/EditingRig.h"

#include "Verrin/app/window/WindowLook.h"

#include "QuilletEditor/surface/EditorToolbar.h"

#include <QApplication>
#include <QImage>
#include <QToolButton>

namespace verrin {
namespace {

using test::EditingRig;
using test::OpensIn;

// The application's palette for the test's length.
struct ApplicationPalette {
    const QPalette original = QApplication::palette();
    ~ApplicationPalette() { QApplication::setPalette(original); }
};

// How much the ink of a grabbed control stands out: the lightness of its
// background (the corner pixel) and that of the pixel furthest from it.
struct Ink {
    int background = 0;
    int ink = 0;
};

Ink inkOf(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    const int background = image.pixelColor(0, 0).lightness();
    int ink = background;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const int lightness = image.pixelColor(x, y).lightness();
                std::abs(lightness - background) > std::abs(ink - background))
                ink = lightness;
    return {background, ink};
}

// The lightness of the editor's page under its text, and of its toolbar's
// background, as painted.
struct EditorLook {
    int page = 0;
    int bar = 0;
};

EditorLook lookOf(EditorRich& rich)
{
    EditorToolbar& toolbar = *rich.component()->toolbar();
    EXPECT_TRUE(test::waitUntil([&] { return toolbar.isVisible() && !toolbar.size().isEmpty(); }));
    const QImage page = rich.grab().toImage();
    return {page.pixelColor(page.width() - 8, page.height() - 8).lightness(),
        page.pixelColor(toolbar.mapTo(&rich, QPoint(2, 2))).lightness()};
}

// The component that replaced `before`, once the editor has restyled itself.
MarkdownEditor* restyled(EditorRich& rich, MarkdownEditor* before)
{
    EXPECT_TRUE(test::waitUntil([&] { return rich.component() && rich.component() != before; }));
    return rich.component();
}

constexpr int darkest = 90;
constexpr int lightest = 170;

TEST(RichEditorAppearance, TheRichEditorTurnsDarkAndBackWithTheDesktop)
{
    ApplicationPalette restored;
    EditingRig rig(OpensIn::richByDefault);
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(test::richTextShowing(*tab, u"The first line."_qs));
    EditorRich& rich = *tab->editorView()->rich();
    EXPECT_GT(lookOf(rich).page, lightest);

    MarkdownEditor* light = rich.component();
    QApplication::setPalette(schemePalette(restored.original, ColorScheme::dark));
    MarkdownEditor* dark = restyled(rich, light);
    ASSERT_TRUE(dark);
    ASSERT_TRUE(test::richTextShowing(*tab, u"The first line."_qs));
    const EditorLook darkLook = lookOf(rich);
    EXPECT_LT(darkLook.page, darkest);
    EXPECT_LT(darkLook.bar, darkest);
    for (const QString& title : {u"Heading"_qs, u"Bulleted list"_qs, u"Numbered list"_qs, u"Blockquote"_qs,
             u"Code block"_qs, u"Bold"_qs, u"Italic"_qs, u"Strikethrough"_qs}) {
        SCOPED_TRACE(title.toStdString());
        QToolButton* button = dark->toolbar()->button(title);
        ASSERT_TRUE(button);
        const Ink ink = inkOf(*button);
        EXPECT_LT(ink.background, darkest);
        EXPECT_GT(ink.ink, lightest);
    }
    // The text typed is still the session's, in the restyled editor.
    EXPECT_EQ(tab->model().editor()->text(), u"# Field Notes\n\nThe first line.\n"_qs);

    QApplication::setPalette(restored.original);
    ASSERT_TRUE(restyled(rich, dark));
    ASSERT_TRUE(test::richTextShowing(*tab, u"The first line."_qs));
    EXPECT_GT(lookOf(rich).page, lightest);
}

// B, I and S are their own letters in the style they apply, whatever icons
// the desktop's theme has under those names.
TEST(RichEditorAppearance, TheInlineStyleButtonsShowTheirStyledLetters)
{
    EditingRig rig(OpensIn::richByDefault);
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(test::richTextShowing(*tab, u"The first line."_qs));
    const EditorToolbar& bar = *tab->editorView()->rich()->component()->toolbar();
    struct Letter {
        const char16_t* title;
        const char16_t* glyph;
        bool bold, italic, struck;
    };
    for (const Letter& letter : {Letter{u"Bold", u"B", true, false, false}, Letter{u"Italic", u"I", false, true, false},
             Letter{u"Strikethrough", u"S", false, false, true}}) {
        QToolButton* button = bar.button(QString::fromUtf16(letter.title));
        ASSERT_TRUE(button);
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_TRUE(button->icon().isNull());
        EXPECT_EQ(button->text(), QString::fromUtf16(letter.glyph));
        EXPECT_EQ(button->font().bold(), letter.bold);
        EXPECT_EQ(button->font().italic(), letter.italic);
        EXPECT_EQ(button->font().strikeOut(), letter.struck);
        const Ink ink = inkOf(*button);
        EXPECT_GT(std::abs(ink.ink - ink.background), 100);
    }
}

}  // namespace
}  // namespace verrin
