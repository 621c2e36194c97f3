// The style editor: its rows and what they show for the Standard theme and
// user themes, the texts its controls write, each change one line of the
// theme page, and the view with its controls, grabbed for a person to see.

#include "Verrin/rendering/FontFamilies.h"
#include "Verrin/themes/StyleEditor.h"
#include "Verrin/themes/StylePopover.h"

#include "markdown/ThemeSheetEditing.h"
#include "markdown/ThemeSheetValues.h"

#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using Element = ThemeSheet::Element;
using Control = StyleRow::Control;

// A file that cannot be opened reads as empty text, so a check for a line in it fails instead of
// crashing.
QString contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A failed ASSERT leaves this helper but not the test that called it. The file is closed on
// return, so the text is on disk before a caller reloads the library.
void replaceFile(const QString& path, const QString& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// The order of the members matters: the folder must exist before the paths of the other two are
// made from it, and the library is given the settings. Destruction runs the other way round.
struct EditorRig {
    test::TempFolder folder;
    Settings settings{folder.file(u"settings.json"_qs)};
    ThemeLibrary library{folder.file(u"Themes"_qs), settings, ThemeLibrary::Deletion::remove};

    // A user theme "Dusk" with `rest` after its front matter.
    QString userTheme(const QString& rest)
    {
        // The tests refer to this theme by the id "Dusk.md", which follows from the title in the
        // front matter, so a rig should make just one.
        const QString id = library.newTheme(u"---\ntitle: Dusk\n---\n"_qs + rest, std::nullopt);
        return library.entry(id)->filePath();
    }
};

// The result points into `rows`, so the vector must outlive it; with a temporary vector the row
// has to be copied within the same expression. A null result is also how tests see that a row is
// hidden.
const StyleRow* rowLabelled(const std::vector<StyleRow>& rows, const QString& label)
{
    for (const StyleRow& row : rows)
        if (row.label == label)
            return &row;
    return nullptr;
}

QStringList labels(const std::vector<StyleRow>& rows)
{
    QStringList list;
    for (const StyleRow& row : rows)
        list.append(row.label);
    return list;
}

TEST(StyleEditor, RowsOfAnElementInTheirOrder)
{
    const Theme& standard = Theme::standard();
    struct Case {
        Element element;
        QStringList rows;
    };
    // Whole lists are compared, so order counts as much as presence. Rows that depend on a toggle
    // appear only while it is on: Heading 3 has no line and stops at Line Below, while Heading 2
    // adds its thickness and colour.
    const Case cases[] = {
        {Element::heading3, {u"Font"_qs, u"Weight"_qs, u"Style"_qs, u"Color"_qs, u"Alignment"_qs, u"Line Below"_qs,
                                u"Space Above"_qs, u"Space Below"_qs}},
        // Standard has a background and lines under Heading 2.
        {Element::page, {u"Font"_qs, u"Text"_qs, u"Background"_qs, u"Background Color"_qs, u"Accent"_qs, u"Lines"_qs,
                            u"Line Height"_qs, u"Width"_qs, u"Appearance"_qs, u"Glow"_qs, u"Scan Lines"_qs}},
        {Element::heading2, {u"Font"_qs, u"Weight"_qs, u"Style"_qs, u"Color"_qs, u"Alignment"_qs, u"Line Below"_qs,
                                u"Line Thickness"_qs, u"Line Color"_qs, u"Space Above"_qs, u"Space Below"_qs}},
        {Element::codeBlock, {u"Font"_qs, u"Color"_qs, u"Background"_qs, u"Background Color"_qs, u"Syntax Colors"_qs,
                                 u"Attributes"_qs, u"Calls"_qs, u"Comments"_qs, u"Deletions"_qs, u"Insertions"_qs,
                                 u"Keywords"_qs, u"Numbers"_qs, u"Strings"_qs, u"Types"_qs}},
        {Element::link, {u"Color"_qs, u"Underline"_qs}},
        {Element::quote, {u"Style"_qs, u"Color"_qs, u"Bar"_qs, u"Bar Width"_qs, u"Bar Color"_qs}},
        {Element::paragraph, {u"Alignment"_qs, u"Space Below"_qs}},
        {Element::table, {u"Header"_qs, u"Stripes"_qs}},
        {Element::maths, {u"Color"_qs, u"Formula Colors"_qs}},
        {Element::caption, {u"Style"_qs, u"Color"_qs, u"Alignment"_qs}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labels(styleRows(c.element, standard)), c.rows) << int(c.element);
}

TEST(StyleEditor, HeaderNoteAndResetOffer)
{
    EditorRig rig;
    // Only the group of all headings gets a setting here, so Page starts with nothing to reset.
    rig.userTheme(u"# Headings\n- color: red\n"_qs);

    const StyleEditorModel builtIn(Element::heading3, u"standard"_qs, rig.library);
    EXPECT_EQ(builtIn.header(), u"Heading 3 · Standard");
    EXPECT_EQ(builtIn.footer(),
        u"A change makes a theme of your own from “Standard”: built-in themes stay as they are."_qs);
    EXPECT_FALSE(builtIn.resetOffer());

    StyleEditorModel page(Element::page, u"Dusk.md"_qs, rig.library);
    EXPECT_EQ(page.header(), u"Page · Dusk");
    EXPECT_FALSE(page.footer());
    EXPECT_FALSE(page.resetOffer());
    // One setting of its own is enough for the offer to appear, and reset() below must take it
    // away again.
    page.write(u"glow"_qs, u"yes"_qs);
    ASSERT_TRUE(page.resetOffer());
    EXPECT_EQ(page.resetOffer()->title, u"Reset Page");
    EXPECT_EQ(page.resetOffer()->footer, u"Page looks as in Standard again: Dusk's settings for it are removed.");
    page.reset();
    EXPECT_FALSE(page.resetOffer());

    // Settings of the headings are not Heading 2's own.
    EXPECT_FALSE(StyleEditorModel(Element::heading2, u"Dusk.md"_qs, rig.library).resetOffer());
    EXPECT_TRUE(StyleEditorModel(Element::headings, u"Dusk.md"_qs, rig.library).resetOffer());
    // Heading 2 still shows the red it takes from the headings, although that gives it nothing of
    // its own to reset.
    const std::vector<StyleRow> heading2 = StyleEditorModel(Element::heading2, u"Dusk.md"_qs, rig.library).rows();
    EXPECT_EQ(rowLabelled(heading2, u"Color"_qs)->color, ThemeColor(QColor(255, 0, 0)));

    // An id without a theme must not fail: the title stays empty, nothing is offered, and the
    // values are those of Standard.
    const StyleEditorModel gone(Element::quote, u"Gone.md"_qs, rig.library);
    EXPECT_EQ(gone.header(), u"Quote · ");
    EXPECT_FALSE(gone.footer());
    EXPECT_FALSE(gone.resetOffer());
    EXPECT_EQ(gone.theme(), Theme::standard());
}

TEST(StyleEditor, ResettingAHeadingLevelBringsBackTheHeadingsValues)
{
    EditorRig rig;
    // Heading 2 has a colour at both levels, and its own blue hides the red until it is reset.
    const QString path = rig.userTheme(u"# Headings\n- color: red\n\n## Heading 2\n- color: blue\n"_qs);
    StyleEditorModel heading2(Element::heading2, u"Dusk.md"_qs, rig.library);
    EXPECT_EQ(rowLabelled(heading2.rows(), u"Color"_qs)->color, ThemeColor(QColor(0, 0, 255)));
    heading2.reset();
    EXPECT_EQ(rowLabelled(heading2.rows(), u"Color"_qs)->color, ThemeColor(QColor(255, 0, 0)));
    // The reset may remove Heading 2's own lines only; the line of the headings must still be in
    // the file.
    EXPECT_TRUE(contents(path).contains(u"- color: red"));
}

// What the controls show and write, for the values the Part's users meet.
TEST(StyleEditor, ControlsShowTheValueInForceAndWriteItsText)
{
    const Theme& standard = Theme::standard();
    const std::vector<StyleRow> page = styleRows(Element::page, standard);
    // A reference is enough here and below, as `page` lives until the end of the test.
    const StyleRow& width = *rowLabelled(page, u"Width"_qs);
    EXPECT_EQ(width.shownText, u"720");
    // A step of the width is 20, and the written text carries the unit that the shown text leaves
    // out.
    EXPECT_EQ(width.stepUpText, u"740px");
    EXPECT_EQ(width.stepDownText, u"700px");
    const StyleRow& lineHeight = *rowLabelled(page, u"Line Height"_qs);
    EXPECT_EQ(lineHeight.shownText, u"1.43");
    // The line height moves by 0.05 and has no unit, so 1.43 goes to 1.48 or 1.38.
    EXPECT_EQ(lineHeight.stepUpText, u"1.48");
    EXPECT_EQ(lineHeight.stepDownText, u"1.38");
    const StyleRow& appearance = *rowLabelled(page, u"Appearance"_qs);
    EXPECT_EQ(appearance.selected, u"normal");
    EXPECT_EQ(appearance.choices.front(), (StyleRow::Choice{u"normal"_qs, u"Automatic"_qs}));
    // `toggledText` is what the next click writes, not the present state: Glow is off, so it holds
    // yes.
    EXPECT_EQ(rowLabelled(page, u"Glow"_qs)->toggledText, u"yes");

    // Builds a theme straight from sheet text, without a library or a file, so each case can set
    // just the value it is about.
    const auto rowsOf = [](Element element, const QString& text) {
        return styleRows(element, Theme(u"t.md"_qs, parseThemeSheet(text)));
    };
    // Copied, because the vector from rowsOf is gone at the end of this statement.
    const StyleRow margin = *rowLabelled(rowsOf(Element::heading2, u"## Heading 2\n- margin-top: 12.5px\n"_qs),
        u"Space Above"_qs);
    EXPECT_EQ(margin.shownText, u"12.5");
    // Spaces move by 1px and keep their fraction: 12.5 becomes 13.5.
    EXPECT_EQ(margin.stepUpText, u"13.5px");
    // Out of range: shown as written, and a step brings it in.
    const StyleRow wide = *rowLabelled(rowsOf(Element::page, u"Page\n- max-width: 4000px\n"_qs), u"Width"_qs);
    EXPECT_EQ(wide.shownText, u"4000");
    EXPECT_FALSE(wide.stepUpText);
    EXPECT_EQ(wide.stepDownText, u"3980px");
    const StyleRow tall = *rowLabelled(rowsOf(Element::page, u"Page\n- line-height: 4\n"_qs), u"Line Height"_qs);
    EXPECT_EQ(tall.shownText, u"4.00");
    EXPECT_FALSE(tall.stepUpText);
    // A plain step would give 3.95, which is still too much, so the step goes right down to 3.00.
    // For the width above, 4000 - 20 is already the expected 3980.
    EXPECT_EQ(tall.stepDownText, u"3.00");

    EXPECT_EQ(rowLabelled(styleRows(Element::heading1, standard), u"Weight"_qs)->selected, u"bold");
    EXPECT_EQ(rowLabelled(styleRows(Element::heading4, standard), u"Weight"_qs)->selected, u"semibold");

    // Borders: the quote's bar, off and on again.
    const StyleRow bar = *rowLabelled(styleRows(Element::quote, standard), u"Bar"_qs);
    EXPECT_TRUE(bar.on);
    EXPECT_EQ(bar.toggledText, u"none");
    const std::vector<StyleRow> noBar = rowsOf(Element::quote, u"> Quote\n- border-left: none\n"_qs);
    EXPECT_FALSE(rowLabelled(noBar, u"Bar"_qs)->on);
    // The value none holds no width to go back to, so turning the bar on again writes 3px.
    EXPECT_EQ(rowLabelled(noBar, u"Bar"_qs)->toggledText, u"3px");
    EXPECT_FALSE(rowLabelled(noBar, u"Bar Width"_qs));
    const std::vector<StyleRow> coloured = rowsOf(Element::quote, u"> Quote\n- border-left: 4px #102030 / #405060\n"_qs);
    // Width and colours share one setting, so a step must write the colours out again or they
    // would be lost.
    EXPECT_EQ(rowLabelled(coloured, u"Bar Width"_qs)->stepUpText, u"5px #102030 / #405060");
    // The prefix is what has to stand before a picked colour, so that the colour well keeps the
    // width.
    EXPECT_EQ(rowLabelled(coloured, u"Bar Color"_qs)->colorPrefix, u"4px ");
    EXPECT_EQ(rowLabelled(coloured, u"Bar Color"_qs)->color, ThemeColor(QColor(0x10, 0x20, 0x30), QColor(0x40, 0x50, 0x60)));

    const std::vector<StyleRow> heading3 = styleRows(Element::heading3, standard);
    EXPECT_FALSE(rowLabelled(heading3, u"Line Below"_qs)->on);
    EXPECT_FALSE(rowLabelled(heading3, u"Line Thickness"_qs));

    // The code block's background, on with Standard's colour.
    const std::vector<StyleRow> code = styleRows(Element::codeBlock, standard);
    EXPECT_TRUE(rowLabelled(code, u"Background"_qs)->on);
    EXPECT_EQ(rowLabelled(code, u"Background"_qs)->toggledText, u"none");
    // The two colours are written light first, then dark.
    EXPECT_EQ(colorText(rowLabelled(code, u"Background Color"_qs)->color), u"#f5f5f7 / #242426");
    const std::vector<StyleRow> plainCode = rowsOf(Element::codeBlock, u"```\nCode block\n```\n- background: none\n"_qs);
    EXPECT_FALSE(rowLabelled(plainCode, u"Background"_qs)->on);
    // With no background there is no colour to pick, so the row goes away as the bar's width does.
    EXPECT_FALSE(rowLabelled(plainCode, u"Background Color"_qs));
}

TEST(StyleEditor, PickingAColourInOneWellKeepsTheOther)
{
    const auto linkRow = [](const QString& text) {
        return *rowLabelled(styleRows(Element::link, Theme(u"t.md"_qs, parseThemeSheet(text))), u"Color"_qs);
    };
    // One colour serves both schemes until a different one is picked for either.
    const StyleRow single = linkRow(u"[Link](#)\n- color: #112233\n"_qs);
    // Picking in the dark well must first copy the single colour to the light side, which gives
    // the pair.
    EXPECT_EQ(pickedColorText(single, ColorScheme::dark, QColor(0x44, 0x55, 0x66)), u"#112233 / #445566");
    EXPECT_EQ(pickedColorText(single, ColorScheme::light, QColor(0x11, 0x22, 0x33)), u"#112233");
    const StyleRow split = linkRow(u"[Link](#)\n- color: #112233 / #445566\n"_qs);
    // The light colour now equals the dark one, so the pair shrinks to a single value.
    EXPECT_EQ(pickedColorText(split, ColorScheme::light, QColor(0x44, 0x55, 0x66)), u"#445566");
    // An alpha of 128 is written as a final 80, after the red, green and blue; the dark side keeps
    // the old colour.
    EXPECT_EQ(pickedColorText(single, ColorScheme::light, QColor(255, 0, 0, 128)), u"#ff000080 / #112233");
}

TEST(StyleEditor, FontPickerOffersGenericThenInstalledFamilies)
{
    const auto fontRow = [](Element element, const QString& text) {
        return *rowLabelled(styleRows(element, Theme(u"t.md"_qs, parseThemeSheet(text))), u"Font"_qs);
    };
    const StyleRow missing = fontRow(Element::page, u"Page\n- font-family: No Such Family\n"_qs);
    EXPECT_EQ(missing.selected, u"No Such Family");
    // Positions 0 to 3 hold the generic families, so the first item past the divider is number 4.
    // A family that is not installed is put there, to keep the theme's own value selectable.
    ASSERT_EQ(missing.dividerAfter, 3);
    EXPECT_EQ(missing.choices[2], (StyleRow::Choice{u"ui-rounded"_qs, u"Rounded"_qs}));
    EXPECT_EQ(missing.choices[4].word, u"No Such Family");
    // The family must not turn up a second time among the installed ones.
    int listed = 0;
    for (const StyleRow::Choice& choice : missing.choices)
        listed += choice.word == u"No Such Family" ? 1 : 0;
    EXPECT_EQ(listed, 1);
    // Four generic families and the missing one come on top of those installed.
    EXPECT_EQ(missing.choices.size(), fontFamilies().size() + 5);

    // An installed family written in another case selects its item.
    const StyleRow installed = fontRow(Element::page, u"Page\n- font-family: dejavu serif\n"_qs);
    EXPECT_EQ(installed.selected, u"DejaVu Serif");
    EXPECT_EQ(installed.choices.size(), fontFamilies().size() + 4);
    // A heading without its own family shows the page's.
    EXPECT_EQ(fontRow(Element::heading2, u"Page\n- font-family: serif\n# Headings\n- color: red\n"_qs).selected,
        u"system-ui");
    // With an empty sheet the value in force is a whole list of families, which is selected as one
    // word.
    EXPECT_EQ(fontRow(Element::code, u""_qs).selected, u"ui-monospace, DejaVu Sans Mono, monospace");
}

// The differing lines of two texts: one line replaced, added or removed
// gives one line in each list at most.
std::pair<QStringList, QStringList> lineChange(const QString& before, const QString& after)
{
    // Strips the equal lines from the front, then from the back, and returns what is left in the
    // middle. Turning a, b, c into a, x, c gives b and x; adding a line gives an empty first list.
    // Two changes far apart would return everything between them too, so a stray second change
    // also shows.
    QStringList old = before.split(u'\n');
    QStringList now = after.split(u'\n');
    while (!old.isEmpty() && !now.isEmpty() && old.front() == now.front()) {
        old.removeFirst();
        now.removeFirst();
    }
    while (!old.isEmpty() && !now.isEmpty() && old.back() == now.back()) {
        old.removeLast();
        now.removeLast();
    }
    return {old, now};
}

// What acting on a row writes: another word, the toggle turned over, a step,
// a colour picked in the dark well.
std::optional<QString> someChange(const StyleRow& row)
{
    // Returns a text that differs from the value in force, since writing the same one would change
    // no line. Nullopt means that the row has nothing else to offer, which the caller treats as a
    // failure.
    switch (row.control) {
    case Control::font:
    case Control::choice:
        for (const StyleRow::Choice& choice : row.choices)
            if (choice.word != row.selected)
                return choice.word;
        return std::nullopt;
    case Control::toggle: return row.toggledText;
    // A value at the top of its range has no step up, so the step down is used.
    case Control::stepper: return row.stepUpText ? row.stepUpText : row.stepDownText;
    case Control::colors: return pickedColorText(row, ColorScheme::dark, QColor(0x12, 0x34, 0x56, 0x80));
    }
    return std::nullopt;
}

// Every control of every element changes exactly one line of the theme
// page, and the page then holds the written value.
TEST(StyleEditor, EveryChangeWritesOneLine)
{
    EditorRig rig;
    // The test needs a theme with a file of its own to write to, so it works on a copy of
    // Standard.
    const QString id = rig.library.copyTheme(*rig.library.entry(u"standard"_qs));
    const QString path = rig.library.entry(id)->filePath();
    // Kept so that each row starts from the same page; without it the changes would pile up and
    // the comparison would show more than one line.
    const QString original = contents(path);
    for (const Element element : ThemeSheet::allElements()) {
        StyleEditorModel editor(element, id, rig.library);
        // The rows are fetched once per element. They still fit at each turn because the file is
        // put back and the library reloaded at the end of the last one.
        for (const StyleRow& row : editor.rows()) {
            const std::string where = (ThemeSheet::rawValue(element) + u' ' + row.label).toStdString();
            const std::optional<QString> written = someChange(row);
            ASSERT_TRUE(written) << where;
            editor.write(row.key, *written);
            const QString after = contents(path);
            const auto [removed, added] = lineChange(original, after);
            // Nothing is removed when the setting is new, and one line when it replaces an old
            // value.
            EXPECT_LE(removed.size(), 1) << where;
            ASSERT_EQ(added.size(), 1) << where;
            EXPECT_EQ(added.front(), u"- "_qs + row.key + u": "_qs + *written) << where;
            const ThemeSheet sheet = parseThemeSheet(after);
            // The kind depends on the key and the element, and tells parseValue how to read the
            // text.
            const ThemeSheet::Kind kind = *settingKind(row.key, element);
            // Reads the page back, so that a line which looks right but is stored under another
            // element is caught.
            EXPECT_EQ(sheet.themeValue(element, row.key), std::get<ThemeSheet::Value>(parseValue(*written, kind)))
                << where;
            EXPECT_TRUE(sheet.issues.empty()) << where;
            replaceFile(path, original);
            // The file was replaced behind the library's back, so it has to be read again before
            // the next write.
            rig.library.reloadThemes();
        }
    }
}

template<typename T>
T* control(const StyleEditor& editor, const QString& name)
{
    // Null stands for a missing form as well as for a missing control, so tests can use it to
    // check that a row is hidden.
    return editor.form() ? editor.form()->findChild<T*>(name) : nullptr;
}

// Acts on the form, then waits for the form the write brings (built on the
// next turn of the loop).
bool actAndWaitForNewForm(const StyleEditor& editor, const std::function<void()>& act)
{
    // A QPointer turns null when the old form is deleted. With a plain pointer, a new form placed
    // at the same address would look like the old one and the wait would run out.
    const QPointer<QWidget> before = editor.form();
    act();
    return test::waitUntil([&] { return editor.form() != before.data(); });
}

// In the view: the first change to the built-in theme makes the copy, which
// the editor then goes on with; every control writes into it.
TEST(StyleEditor, TheViewsControlsWriteIntoOneCopy)
{
    EditorRig rig;
    StyleEditor editor(Element::quote, u"standard"_qs, rig.library);
    // Stands in for a colour dialog, which would wait for a person; each pick gives the same
    // colour.
    editor.setColorPicker([](const QColor&, QWidget*) { return std::optional(QColor(0x20, 0x40, 0x60)); });
    editor.resize(StylePopover::size);
    editor.show();
    auto* bar = control<QCheckBox>(editor, u"row:Bar"_qs);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isChecked());
    ASSERT_TRUE(control<QWidget>(editor, u"row:Bar Width"_qs));
    // `bar` belongs to the old form and must not be used after this click. The tests below look
    // their controls up again each time for the same reason.
    ASSERT_TRUE(actAndWaitForNewForm(editor, [&] { bar->click(); }));

    ASSERT_TRUE(rig.library.entry(u"Standard 2.md"_qs));
    // The copy also becomes the chosen theme, otherwise the change would not be seen in use.
    EXPECT_EQ(rig.settings.value(ThemeLibrary::chosenThemeKey).toString(), u"Standard 2.md");
    const QString path = rig.library.entry(u"Standard 2.md"_qs)->filePath();
    EXPECT_TRUE(contents(path).contains(u"\n- border-left: none\n"));
    EXPECT_FALSE(control<QWidget>(editor, u"row:Bar Width"_qs));
    EXPECT_EQ(control<QLabel>(editor, u"header"_qs)->text(), u"Quote · Standard 2");
    // The note about built-in themes has to go, as the editor now works on a theme of the user's
    // own.
    EXPECT_FALSE(control<QLabel>(editor, u"footer"_qs));
    ASSERT_TRUE(control<QPushButton>(editor, u"reset"_qs));
    EXPECT_EQ(control<QPushButton>(editor, u"reset"_qs)->text(), u"Reset Quote");

    ASSERT_TRUE(actAndWaitForNewForm(editor, [&] { control<QCheckBox>(editor, u"row:Bar"_qs)->click(); }));
    EXPECT_TRUE(contents(path).contains(u"\n- border-left: 3px\n"));
    // Picks for the light scheme only; the check stops at the slash, so it leaves the dark colour
    // open.
    ASSERT_TRUE(actAndWaitForNewForm(
        editor, [&] { control<QAbstractButton>(editor, u"light:Bar Color"_qs)->click(); }));
    EXPECT_TRUE(contents(path).contains(u"\n- border-left: 3px #204060 / "));

    ASSERT_TRUE(actAndWaitForNewForm(editor, [&] {
        auto* style = control<QComboBox>(editor, u"row:Style"_qs);
        const int italic = style->findData(u"italic"_qs);
        style->setCurrentIndex(italic);
        // QComboBox sends activated for a choice by the user, not for setCurrentIndex, so the
        // signal is sent by hand.
        Q_EMIT style->activated(italic);
    }));
    EXPECT_TRUE(contents(path).contains(u"\n- font-style: italic\n"));

    ASSERT_TRUE(actAndWaitForNewForm(editor, [&] {
        control<QWidget>(editor, u"row:Bar Width"_qs)->findChild<QAbstractButton*>(u"up"_qs)->click();
    }));
    // The step must keep the colour picked before, because the whole border is written as one
    // value.
    EXPECT_TRUE(contents(path).contains(u"\n- border-left: 4px #204060 / "));

    // No wait is needed, as the checks that follow look at the library and not at the form.
    control<QPushButton>(editor, u"reset"_qs)->click();
    EXPECT_FALSE(rig.library.entry(u"Standard 2.md"_qs)->theme.sheet.values.contains(Element::quote));
    // One copy, however many changes.
    EXPECT_FALSE(rig.library.entry(u"Standard 3.md"_qs));
}

TEST(StyleEditor, AThemeReadInPartCannotBeChanged)
{
    EditorRig rig;
    const QString path = rig.folder.file(u"Themes/Long.md"_qs);
    // The line breaks alone fill the limit, so with the text before them the file is sure to be
    // longer.
    replaceFile(path, u"---\ntitle: Long\n---\nPage\n- color: red\n"_qs
                          + QString(ThemeLibrary::maxThemeFileBytes, u'\n'));
    // The file was written directly, so the library learns of it only by reading its folder again.
    rig.library.reloadThemes();
    StyleEditor editor(Element::page, u"Long.md"_qs, rig.library);
    ASSERT_TRUE(control<QLabel>(editor, u"footer"_qs));
    EXPECT_TRUE(control<QLabel>(editor, u"footer"_qs)->text().contains(u"longer than a theme may be"));
    // Page has a colour of its own, but a write could lose the part that was not read, so the
    // controls are disabled and no reset is offered.
    EXPECT_FALSE(control<QWidget>(editor, u"row:Glow"_qs)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(editor, u"reset"_qs));
}

// A grab of the editor beside a page, for a person to look at.
TEST(StyleEditor, Grab)
{
    EditorRig rig;
    const QString id = rig.library.newTheme(u"---\ntitle: Dusk\n---\n> Quote\n- color: #6a5acd\n- border-left: 4px #ffa500 / #8b4513\n"_qs, std::nullopt);
    StylePopover* popover = StylePopover::show(Element::quote, id, rig.library, nullptr, QPoint(40, 300));
    ASSERT_TRUE(popover);
    // Lets the event loop run, so that the popover is laid out and painted before the grab.
    QTest::qWait(50);
    const QImage shot = popover->grab().toImage();
    // The grab is in device pixels, so the size is scaled: at a ratio of 2 each side is doubled.
    EXPECT_EQ(shot.size(), StylePopover::size * popover->devicePixelRatio());
    // Saved in the working directory under a fixed name, so each run replaces the last picture.
    EXPECT_TRUE(shot.save(QDir::current().filePath(u"StyleEditor.png"_qs)));
    popover->close();
}

}  // namespace
}  // namespace verrin
