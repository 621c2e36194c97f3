#pragma once

// What the style editor and the theme library ask of theme sheets and theme
// pages: an element's settings in their order, heading levels, colours as
// text, and rewrites of a page's source that change one setting or the title
// and leave every other line as the author wrote it.

#include "markdown/ThemeSheet.h"

#include <QStringList>

namespace verrin {

// The keys an element may set: the ordered keys first, in their order, then
// the others in plain string order.
QStringList settingKeys(ThemeSheet::Element element);

// The key's kind for the element; none when the element cannot set it.
std::optional<ThemeSheet::Kind> settingKind(const QString& key, ThemeSheet::Element element);

// `heading1` up to level 1, `heading6` from level 6.
ThemeSheet::Element headingElement(qsizetype level);

// The Markdown that opens the element's section in a new theme page.
QString sampleMarkdown(ThemeSheet::Element element);

// "#rrggbb", with an alpha pair only when alpha is below 1.
QString hexColor(const ThemeSheet::RGBA& color);

// The page with the element's `key` set to `value` ("- key: value"), or the
// key's line removed when `value` is absent. Only the changed line differs.
QString updatingSetting(const QString& key, ThemeSheet::Element element, const std::optional<QString>& value,
                        QStringView source);

// The page with its front matter "title" set, written as given.
QString settingThemeTitle(const QString& title, QStringView source);

// Text pasted as a whole indented block, with the indent its lines share
// (spaces and tabs, each counting one) removed.
QString removingCommonIndent(QStringView text);

}  // namespace verrin
