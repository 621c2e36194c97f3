#pragma once

// Which part of a theme a character of a rendered page is drawn by, and the
// names of those parts as the user reads them ("Heading 2", "Code Block"):
// what the page's context menu offers to restyle.

#include "markdown/ThemeSheet.h"

#include <QString>

class QTextDocument;

namespace verrin {

// The element's name for the user, in the user's language.
QString elementLabel(ThemeSheet::Element element);

// The element the character at `index` of a rendered page belongs to: a
// link, inline code, a formula, a caption, a heading, a code block, a table,
// a rule, struck, bold or italic text, a list or a quote; else (and past the
// text) a paragraph.
ThemeSheet::Element styleElementAt(const QTextDocument& document, int index);

}  // namespace verrin
