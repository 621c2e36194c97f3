/*
 * Turns a theme into the editor's rows, and works out beforehand the text that a step or a switch
 * will write. styleRows() goes through the settings of the element and hands each to the helper
 * for its kind; a background or a border can give several rows with the same key. The helpers look
 * values up through Context::inForce() and use a default when there is none or it has another
 * type. The text of a picked colour is made later, by pickedColorText(), from the row's colour and
 * prefix. Nothing here changes the theme.
 */
#include "Verrin/themes/StyleRows.h"

#include "Verrin/rendering/FontFamilies.h"
#include "Verrin/rendering/Syntax.h"

#include "markdown/ThemeSheetEditing.h"
#include "markdown/ThemeSheetValues.h"

#include <QCoreApplication>

#include <cmath>

namespace verrin {
namespace {

using Element = ThemeSheet::Element;
using Kind = ThemeSheet::Kind;
using Value = ThemeSheet::Value;

// Looks the text up at each call, in the context the tables below name in QT_TRANSLATE_NOOP. That
// macro only marks a text for translation, so the static tables hold the source texts and a label
// follows the language in use.
QString styleRowText(const char* source)
{
    return QCoreApplication::translate("StyleEditor", source);
}

// Needs heading1 to heading6 to stand together and in order in the enum; valueInForce() computes
// the level from the same order.
bool isHeadingLevel(Element element)
{
    return element >= Element::heading1 && element <= Element::heading6;
}

QString settingLabel(const QString& key, Element element)
{
    static const std::pair<const char16_t*, const char*> labels[] = {
        {u"font-family", QT_TRANSLATE_NOOP("StyleEditor", "Font")},
        {u"font-weight", QT_TRANSLATE_NOOP("StyleEditor", "Weight")},
        {u"font-style", QT_TRANSLATE_NOOP("StyleEditor", "Style")},
        {u"background", QT_TRANSLATE_NOOP("StyleEditor", "Background")},
        {u"accent-color", QT_TRANSLATE_NOOP("StyleEditor", "Accent")},
        {u"border-color", QT_TRANSLATE_NOOP("StyleEditor", "Lines")},
        {u"line-height", QT_TRANSLATE_NOOP("StyleEditor", "Line Height")},
        {u"max-width", QT_TRANSLATE_NOOP("StyleEditor", "Width")},
        {u"text-align", QT_TRANSLATE_NOOP("StyleEditor", "Alignment")},
        {u"border-bottom", QT_TRANSLATE_NOOP("StyleEditor", "Line Below")},
        {u"border-left", QT_TRANSLATE_NOOP("StyleEditor", "Bar")},
        {u"margin-top", QT_TRANSLATE_NOOP("StyleEditor", "Space Above")},
        {u"margin-bottom", QT_TRANSLATE_NOOP("StyleEditor", "Space Below")},
        {u"text-decoration", QT_TRANSLATE_NOOP("StyleEditor", "Underline")},
        {u"marker", QT_TRANSLATE_NOOP("StyleEditor", "Markers")},
        {u"header", QT_TRANSLATE_NOOP("StyleEditor", "Header")},
        {u"stripes", QT_TRANSLATE_NOOP("StyleEditor", "Stripes")},
        {u"syntax-colors", QT_TRANSLATE_NOOP("StyleEditor", "Syntax Colors")},
        {u"formula-colors", QT_TRANSLATE_NOOP("StyleEditor", "Formula Colors")},
        {u"color-scheme", QT_TRANSLATE_NOOP("StyleEditor", "Appearance")},
        {u"glow", QT_TRANSLATE_NOOP("StyleEditor", "Glow")},
        {u"scanlines", QT_TRANSLATE_NOOP("StyleEditor", "Scan Lines")},
        {u"keyword", QT_TRANSLATE_NOOP("StyleEditor", "Keywords")},
        {u"type", QT_TRANSLATE_NOOP("StyleEditor", "Types")},
        {u"string", QT_TRANSLATE_NOOP("StyleEditor", "Strings")},
        {u"comment", QT_TRANSLATE_NOOP("StyleEditor", "Comments")},
        {u"number", QT_TRANSLATE_NOOP("StyleEditor", "Numbers")},
        {u"call", QT_TRANSLATE_NOOP("StyleEditor", "Calls")},
        {u"attribute", QT_TRANSLATE_NOOP("StyleEditor", "Attributes")},
        {u"inserted", QT_TRANSLATE_NOOP("StyleEditor", "Insertions")},
        {u"deleted", QT_TRANSLATE_NOOP("StyleEditor", "Deletions")},
    };
    // The one label that depends on the element, so it is settled before the table.
    if (key == u"color")
        return element == Element::page ? styleRowText("Text") : styleRowText("Color");
    for (const auto& [name, label] : labels)
        if (key == QStringView(name))
            return styleRowText(label);
    // A setting without a label in the table shows its key, so a new one still gets a usable row.
    return key;
}

QString choiceLabel(const QString& word, Kind kind)
{
    static const std::pair<const char16_t*, const char*> labels[] = {
        {u"ultralight", QT_TRANSLATE_NOOP("StyleEditor", "Ultralight")},
        {u"thin", QT_TRANSLATE_NOOP("StyleEditor", "Thin")},
        {u"light", QT_TRANSLATE_NOOP("StyleEditor", "Light")},
        {u"regular", QT_TRANSLATE_NOOP("StyleEditor", "Regular")},
        {u"medium", QT_TRANSLATE_NOOP("StyleEditor", "Medium")},
        {u"semibold", QT_TRANSLATE_NOOP("StyleEditor", "Semibold")},
        {u"bold", QT_TRANSLATE_NOOP("StyleEditor", "Bold")},
        {u"heavy", QT_TRANSLATE_NOOP("StyleEditor", "Heavy")},
        {u"black", QT_TRANSLATE_NOOP("StyleEditor", "Black")},
        {u"normal", QT_TRANSLATE_NOOP("StyleEditor", "Normal")},
        {u"italic", QT_TRANSLATE_NOOP("StyleEditor", "Italic")},
        {u"left", QT_TRANSLATE_NOOP("StyleEditor", "Left")},
        {u"center", QT_TRANSLATE_NOOP("StyleEditor", "Center")},
        {u"right", QT_TRANSLATE_NOOP("StyleEditor", "Right")},
        {u"justify", QT_TRANSLATE_NOOP("StyleEditor", "Justified")},
        {u"dark", QT_TRANSLATE_NOOP("StyleEditor", "Dark")},
        {u"none", QT_TRANSLATE_NOOP("StyleEditor", "None")},
        {u"underline", QT_TRANSLATE_NOOP("StyleEditor", "Underline")},
    };
    // Has to come before the table, where "normal" has the label that suits a font style or
    // weight.
    if (kind == Kind::scheme && word == u"normal")
        return styleRowText("Automatic");
    for (const auto& [name, label] : labels)
        if (word == QStringView(name))
            return styleRowText(label);
    return word;
}

// None both for a missing value and for one of another type, so that a caller's value_or() covers
// the two cases alike.
std::optional<QString> wordOf(const std::optional<Value>& value)
{
    const auto* word = value ? std::get_if<ThemeSheet::Word>(&*value) : nullptr;
    return word ? std::optional(word->text) : std::nullopt;
}

std::optional<double> numberOf(const std::optional<Value>& value)
{
    const auto* number = value ? std::get_if<ThemeSheet::Number>(&*value) : nullptr;
    return number ? std::optional(number->value) : std::nullopt;
}

// Goes to plain RGB first, so that a colour given in another model, such as HSV, is written and
// compared by the same four channels.
ThemeSheet::RGBA rgba(const QColor& color)
{
    const QColor srgb = color.toRgb();
    return {srgb.redF(), srgb.greenF(), srgb.blueF(), srgb.alphaF()};
}

// Holds the theme by reference, so it may live only as long as the theme passed to styleRows().
struct Context {
    Element element;
    const Theme& theme;

    std::optional<Value> inForce(const QString& key) const { return valueInForce(element, key, theme); }
};

// The colour a colour row shows when the theme sets none: the colour the
// page is drawn in by default.
ThemeColor defaultColor(const Context& context, const QString& key)
{
    const Theme& theme = context.theme;
    const Element element = context.element;
    if (element == Element::rule && key == u"color")
        return theme.separator;
    if (element == Element::page) {
        if (key == u"background")
            return theme.pageBackground();
        if (key == u"accent-color")
            return theme.accent;
        if (key == u"border-color")
            return theme.separator;
    }
    if (element == Element::codeBlock) {
        if (key == u"background")
            return theme.fill.withAlphaFactor(0.06);
        // The code block's colour settings bear the names of the syntax kinds, so the key is
        // matched against those. A kind left out of this list would show the text colour instead.
        for (const Syntax::Kind kind : {Syntax::Kind::keyword, Syntax::Kind::type, Syntax::Kind::string,
                 Syntax::Kind::comment, Syntax::Kind::number, Syntax::Kind::call, Syntax::Kind::attribute,
                 Syntax::Kind::inserted, Syntax::Kind::deleted})
            if (key == Syntax::kindName(kind))
                return Syntax::kindColor(kind, theme);
    }
    if (element == Element::quote && key == u"border-left")
        return theme.quoteBar().color;
    if ((element == Element::quote || element == Element::heading6) && key == u"color")
        return theme.secondary;
    if (element == Element::list && key == u"marker")
        return theme.secondary;
    if (element == Element::table && key == u"header")
        return theme.fill.withAlphaFactor(0.055);
    if (element == Element::link && key == u"color")
        return theme.link;
    if (element == Element::code && key == u"background")
        return theme.fill.withAlphaFactor(0.075);
    if (isHeadingLevel(element) && key == u"border-bottom") {
        // A heading's line takes its colour from the border in force. A width of 0 means that no
        // line is drawn, and then the separator colour is shown, ready for when the line is turned
        // on.
        const Theme::BorderStyle border = Theme::border(context.inForce(key), theme.separator, 1);
        return border.width > 0 ? border.color : theme.separator;
    }
    if (element == Element::headings && key == u"border-bottom")
        return theme.separator;
    return theme.text;
}

ThemeColor shownColor(const Context& context, const QString& key)
{
    if (const std::optional<ThemeColor> own = Theme::color(context.inForce(key)))
        return *own;
    return defaultColor(context, key);
}

// The colour part of the border in force (" #rrggbb" or
// " #light / #dark"); empty without one.
QString borderColorText(const Context& context, const QString& key)
{
    const std::optional<Value> value = context.inForce(key);
    const auto* border = value ? std::get_if<ThemeSheet::Border>(&*value) : nullptr;
    if (!border || !border->light)
        return {};
    // The leading space lets callers put this straight after a width: "3px" and " #808080" make
    // "3px #808080".
    QString colour = u' ' + hexColor(*border->light);
    if (border->dark && *border->dark != *border->light)
        colour += u" / "_qs + hexColor(*border->dark);
    return colour;
}

struct StepperRange {
    double minimum;
    double maximum;
    double step;
    double fallback;  // shown when nothing applies
    bool factor;      // a line height: two decimals, no unit
};

// The limits, the step and the fallback of a length or factor setting. Margins and other lengths
// without a case of their own go from 0 to 400 in steps of 1, and show 0 when nothing applies.
// Border widths do not come through here; addBorderRows() makes its own range.
StepperRange stepperRange(const QString& key)
{
    if (key == u"max-width")
        return {0, 4000, 20, 760, false};
    if (key == u"line-height")
        return {0.8, 3.0, 0.05, 1.43, true};
    return {0, 400, 1, 0, false};
}

// Two decimals because a line height moves by 0.05: from 1.43 a step up gives 1.48, which
// numberText() would round to 1.5.
QString factorText(double value)
{
    return QString::asprintf("%.2f", value);
}

// Works out both neighbours of the value now, so that a click only has to write a finished text. A
// width of 760 with a step of 20 gives "780px" and "740px". `suffix` follows the unit and carries
// the colour of a border, which would otherwise be lost when its width is stepped, since both are
// written as one setting.
StyleRow stepperRow(
    const QString& key, const QString& label, double value, const StepperRange& range, const QString& suffix)
{
    StyleRow row;
    row.control = StyleRow::Control::stepper;
    row.key = key;
    row.label = label;
    const auto shown = [&](double number) { return range.factor ? factorText(number) : numberText(number); };
    const auto written = [&](double number) {
        return range.factor ? factorText(number) : numberText(number) + u"px"_qs + suffix;
    };
    row.shownText = shown(value);
    // A value outside the range is shown as written; a step brings it in.
    const double up = std::clamp(value + range.step, range.minimum, range.maximum);
    const double down = std::clamp(value - range.step, range.minimum, range.maximum);
    // At the limit the clamped value equals the old one and there is no text. Beyond it the second
    // test removes the direction leading further away: a max-width of 5000 has no step up, while
    // its step down writes "4000px". Close to the limit the step is shortened, so a line height of
    // 2.98 goes up to "3.00".
    if (up != value && value < range.maximum)
        row.stepUpText = written(up);
    if (down != value && value > range.minimum)
        row.stepDownText = written(down);
    return row;
}

StyleRow colorRow(const Context& context, const QString& key, const QString& label, QString prefix = {})
{
    StyleRow row;
    row.control = StyleRow::Control::colors;
    row.key = key;
    row.label = label;
    // The full pair of light and dark is kept, since pickedColorText() needs the colour of the
    // well that was not touched.
    row.color = shownColor(context, key);
    row.colorPrefix = std::move(prefix);
    return row;
}

// `toggled` is the text for the opposite of `on`, so callers must choose it from the same state
// they pass as `on`.
StyleRow toggleRow(const QString& key, const QString& label, bool on, QString toggled)
{
    StyleRow row;
    row.control = StyleRow::Control::toggle;
    row.key = key;
    row.label = label;
    row.on = on;
    row.toggledText = std::move(toggled);
    return row;
}

void addFontRow(const Context& context, const QString& key, const QString& label, std::vector<StyleRow>& rows)
{
    const Element element = context.element;
    const bool code = element == Element::code || element == Element::codeBlock;
    std::optional<QString> fallback;
    // Other elements show the page's font when they have none: a heading in a theme with a serif
    // page shows "serif". Code does not follow the page and falls back to "monospace", and the
    // page itself to "system-ui".
    if (element != Element::page && !code)
        fallback = wordOf(valueInForce(Element::page, u"font-family"_qs, context.theme));
    StyleRow row;
    row.control = StyleRow::Control::font;
    row.key = key;
    row.label = label;
    row.selected = wordOf(context.inForce(key))
                       .value_or(fallback.value_or(code ? u"monospace"_qs : u"system-ui"_qs));
    const std::pair<const char16_t*, const char*> generics[] = {
        {u"system-ui", QT_TRANSLATE_NOOP("StyleEditor", "System")},
        {u"serif", QT_TRANSLATE_NOOP("StyleEditor", "Serif")},
        {u"ui-rounded", QT_TRANSLATE_NOOP("StyleEditor", "Rounded")},
        {u"monospace", QT_TRANSLATE_NOOP("StyleEditor", "Monospaced")},
    };
    bool generic = false;
    for (const auto& [word, name] : generics) {
        row.choices.push_back({QString::fromUtf16(word), styleRowText(name)});
        generic = generic || row.selected == QStringView(word);
    }
    // The index of the last generic family, 3 with the four above. It has to be taken before any
    // other family is added.
    row.dividerAfter = int(row.choices.size()) - 1;
    const QStringList installed = fontFamilies();
    const std::optional<QString> family = installedFamily(row.selected);
    // A font the theme names but this computer lacks gets an item of its own, first after the
    // divider. Without it the selected word would match no item of the picker.
    if (!generic && !family)
        row.choices.push_back({row.selected, row.selected});
    else if (family)
        row.selected = *family;  // the installed spelling, whatever case the theme wrote
    for (const QString& name : installed)
        row.choices.push_back({name, name});
    rows.push_back(std::move(row));
}

void addChoiceRow(const Context& context, const QString& key, Kind kind, const QString& label,
    std::vector<StyleRow>& rows)
{
    StyleRow row;
    row.control = StyleRow::Control::choice;
    row.key = key;
    row.label = label;
    for (const QString& word : settingChoices(kind))
        row.choices.push_back({word, choiceLabel(word, kind)});
    QString fallback;
    switch (kind) {
    case Kind::weight:
        // Without a weight in force, heading1 shows bold, the levels 2 to 6 semibold and
        // everything else regular. These words are only shown; nothing is written until the user
        // picks one.
        fallback = context.element == Element::heading1 ? u"bold"_qs
            : isHeadingLevel(context.element)           ? u"semibold"_qs
                                                        : u"regular"_qs;
        break;
    case Kind::align: fallback = u"left"_qs; break;
    case Kind::decoration: fallback = u"none"_qs; break;
    // Covers the font style and the colour scheme, which both use the word "normal".
    default: fallback = u"normal"_qs; break;
    }
    row.selected = wordOf(context.inForce(key)).value_or(fallback);
    rows.push_back(std::move(row));
}

void addBackgroundRows(const Context& context, const QString& key, const QString& label, std::vector<StyleRow>& rows)
{
    const std::optional<Value> value = context.inForce(key);
    // Without a value the page counts as having no background of its own, while other elements,
    // such as a code block, count as having their default one. An explicit NoColor is off for each
    // of them.
    const bool on = value ? !std::holds_alternative<ThemeSheet::NoColor>(*value) : context.element != Element::page;
    // Turning it on writes the colour that shownColor() finds, as a full colour text, so the theme
    // then holds a definite value and no longer depends on the default.
    rows.push_back(toggleRow(key, label, on, on ? u"none"_qs : colorText(shownColor(context, key))));
    if (on)
        rows.push_back(colorRow(context, key, styleRowText("Background Color")));
}

// Gives the switch alone while the border is off, and with it a thickness and a colour row while
// it is on. All three write the same setting, so each text has to carry the parts the others edit.
void addBorderRows(const Context& context, const QString& key, const QString& label, std::vector<StyleRow>& rows)
{
    const bool bar = key == u"border-left";
    const std::optional<Value> value = context.inForce(key);
    const auto* border = value ? std::get_if<ThemeSheet::Border>(&*value) : nullptr;
    // A border without a width counts as on, one of width 0 as off. With no border in force, only
    // the bar on the left is on.
    const bool on = border ? !border->width || *border->width > 0 : bar;
    const QString colour = borderColorText(context, key);
    const double onWidth = bar ? 3 : 1;
    // The colour goes along when the border is turned on: a line of width 0 with the colour
    // #808080 comes back as "1px #808080".
    rows.push_back(toggleRow(key, label, on, on ? u"none"_qs : numberText(onWidth) + u"px"_qs + colour));
    if (!on)
        return;
    // A border that names no width is shown with the width that turning it on would write, 3 for
    // the bar and 1 for a line.
    const double width = border ? border->width.value_or(onWidth) : (bar ? 3 : 0);
    // Starts at 1, so stepping down cannot make the border vanish; that is left to the switch.
    const StepperRange range{1, 12, 1, width, false};
    rows.push_back(stepperRow(key, bar ? styleRowText("Bar Width") : styleRowText("Line Thickness"), width, range, colour));
    // The prefix puts the present width before a picked colour, as in "3px #808080", so that
    // choosing a colour keeps the thickness.
    rows.push_back(colorRow(context, key, bar ? styleRowText("Bar Color") : styleRowText("Line Color"), numberText(width) + u"px "_qs));
}

}  // namespace

std::optional<Value> valueInForce(Element element, const QString& key, const Theme& theme)
{
    // Heading levels count from 1, so heading3 gives 3. They go through headingSetting() because a
    // level can also take its value from the settings shared by the headings.
    if (isHeadingLevel(element))
        return theme.headingSetting(int(element) - int(Element::heading1) + 1, key);
    return theme.setting(element, key);
}

QString numberText(double number)
{
    // The limit keeps the conversion to qint64 within its range, where a larger number would be
    // undefined. Infinity and NaN fail the first test and are left to the formatting below.
    if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e15)
        return QString::number(qint64(number));
    return QString::asprintf("%.1f", number);
}

QString colorText(const ThemeColor& color)
{
    QString written = hexColor(rgba(color.light));
    if (color.isDynamic())
        written += u" / "_qs + hexColor(rgba(color.dark));
    return written;
}

QString pickedColorText(const StyleRow& row, ColorScheme scheme, const QColor& picked)
{
    const bool dark = scheme == ColorScheme::dark;
    // The colour of the well that was not touched; the next line puts both back in the order
    // light, dark.
    const QColor other = dark ? row.color.light : row.color.dark;
    const ThemeColor chosen = dark ? ThemeColor(other, picked) : ThemeColor(picked, other);
    // Compared by channels, since two QColor objects of different colour models are unequal even
    // when they show the same colour. With the prefix "3px ", light #111111 and #eeeeee picked for
    // dark, the result is "3px #111111 / #eeeeee"; picking #111111 gives "3px #111111".
    const bool same = rgba(chosen.light) == rgba(chosen.dark);
    return row.colorPrefix + (same ? hexColor(rgba(picked)) : colorText(chosen));
}

std::vector<StyleRow> styleRows(Element element, const Theme& theme)
{
    const Context context{element, theme};
    std::vector<StyleRow> rows;
    for (const QString& key : settingKeys(element)) {
        const std::optional<Kind> kind = settingKind(key, element);
        // A key without a kind for this element has no control that could edit it, so it gets no
        // row.
        if (!kind)
            continue;
        const QString label = settingLabel(key, element);
        switch (*kind) {
        case Kind::font: addFontRow(context, key, label, rows); break;
        case Kind::length:
        case Kind::factor: {
            const StepperRange range = stepperRange(key);
            // A value that is not a number, like a missing one, shows the fallback, and the steps
            // start from there: an unset line height offers "1.48" and "1.38".
            const double value = numberOf(context.inForce(key)).value_or(range.fallback);
            rows.push_back(stepperRow(key, label, value, range, {}));
            break;
        }
        case Kind::color:
            // A background can also be none, which a colour well cannot express, so it gets a
            // switch as well.
            if (key == u"background")
                addBackgroundRows(context, key, label, rows);
            else
                rows.push_back(colorRow(context, key, label));
            break;
        case Kind::weight:
        case Kind::style:
        case Kind::align:
        case Kind::scheme:
        case Kind::decoration: addChoiceRow(context, key, *kind, label, rows); break;
        case Kind::flag: {
            const std::optional<Value> value = context.inForce(key);
            const auto* flag = value ? std::get_if<ThemeSheet::Flag>(&*value) : nullptr;
            // A flag that is not set counts as off, and its switch then writes "yes".
            const bool on = flag && flag->on;
            rows.push_back(toggleRow(key, label, on, on ? u"no"_qs : u"yes"_qs));
            break;
        }
        case Kind::border: addBorderRows(context, key, label, rows); break;
        }
    }
    return rows;
}

}  // namespace verrin
