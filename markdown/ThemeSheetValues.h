#pragma once

// The vocabulary of theme settings: the keys, the kind of value each takes,
// which element may set which key, and how a setting's value text is read.
// Names and syntax follow CSS where CSS has them.

#include "markdown/ThemeSheet.h"

#include <QStringList>

namespace verrin {

using ParsedValue = std::variant<ThemeSheet::Value, ThemeSheet::Problem>;

// The 23 ordered keys, in the order an element's settings are listed.
const QStringList& settingOrder();

// The keys an element may set, with their kinds.
QMap<QString, ThemeSheet::Kind> elementKeys(ThemeSheet::Element element);

// A key as written in a page, normalised: lower case, words cut at white
// space, "-" and "_" and joined with "-" ("Font Family" is "font-family").
QString normalizedSettingKey(QStringView written);

// The allowed words of a choice kind in their order; empty for other kinds.
QStringList settingChoices(ThemeSheet::Kind kind);

// A setting's value text (trimmed) read as a value of `kind`, or why not.
ParsedValue parseValue(QStringView text, ThemeSheet::Kind kind);

// A colour for both appearances: one colour, "light / dark" or
// "light-dark(light, dark)". None when it does not read.
std::optional<ThemeSheet::Color> parseColor(QStringView text);

// One colour: a CSS named colour or "#rgb", "#rrggbb", "#rrggbbaa".
std::optional<ThemeSheet::RGBA> parseColorComponent(QStringView text);

// `word` (lower case) if it is one of `allowed`, else the problem naming them.
ParsedValue parseChoice(const QString& word, const QStringList& allowed);

}  // namespace verrin
