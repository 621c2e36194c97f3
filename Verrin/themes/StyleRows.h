#pragma once

// What the style editor shows for one element of a theme, and what each of
// its controls writes: one row per setting the element can have (a font
// picker, a stepper, a pair of colour wells, a picker of words, a switch),
// always showing the value the page is drawn with (the theme's own, else the
// Standard theme's, else a fixed default). Pure functions of the theme; the
// editor's view only draws the rows and hands their texts to the library.

#include "Verrin/rendering/Theme.h"
#include "markdown/ThemeSheet.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace verrin {

struct StyleRow {
    enum class Control { font, stepper, colors, choice, toggle };
    struct Choice {
        QString word;  // written as it stands
        QString label;
        bool operator==(const Choice&) const = default;
    };

    Control control = Control::toggle;
    QString key;  // the setting the row writes
    QString label;

    // font and choice: the items, the selected word; a font picker's
    // divider follows the generic families.
    std::vector<Choice> choices;
    QString selected;
    int dividerAfter = -1;

    // stepper: the value shown (no unit) and the texts a step up or down
    // writes; none at the end of the range.
    QString shownText;
    std::optional<QString> stepUpText;
    std::optional<QString> stepDownText;

    // toggle: whether it is on, and what turning it over writes.
    bool on = false;
    QString toggledText;

    // colors: the colour of each appearance; a picked colour's text comes
    // after `colorPrefix` ("3px " for the colour of a border).
    ThemeColor color;
    QString colorPrefix;
};

// The rows of `element` in `theme`, in the order of its settings.
std::vector<StyleRow> styleRows(ThemeSheet::Element element, const Theme& theme);

// The value that applies to `key` of `element`: a heading level's own, then
// the headings', in the theme and then in the Standard theme; for other
// elements the element's own in each.
std::optional<ThemeSheet::Value> valueInForce(ThemeSheet::Element element, const QString& key, const Theme& theme);

// The text a colour row writes when `picked` is chosen in the well of
// `scheme`: the other well keeps its colour; one colour when both agree,
// else "light / dark".
QString pickedColorText(const StyleRow& row, ColorScheme scheme, const QColor& picked);

// "16", "0", "12.5": whole numbers without decimals, others with one.
QString numberText(double number);
// "#rrggbb" (with alpha when not opaque), and " / " and the dark colour
// when it differs.
QString colorText(const ThemeColor& color);

}  // namespace verrin
