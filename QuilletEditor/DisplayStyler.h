#pragma once

// The parsed Markdown of one text block as the styled text its view shows and
// the user edits: one paragraph per leaf block, list markers and the line feed
// after each block marked as decoration, and on every character what the
// storage serializer needs to write Markdown again (the block's presentation
// intent, the editor's keys, fonts for emphasis).
//
// Beyond the plain text of runs: a soft break shows as U+2028 carrying the
// softBreak flag (a hard break has none), so that it never splits the block;
// inline HTML and TeX spans show in the code font and keep their flags; a
// block without text (an empty heading, code block or quote) shows one
// zero-width space, decoration, with the emptyBlock flag; a
// raw block inside a list or quote keeps the presentation intent and lists of
// its place, and shows the marker of an item it starts.

#include "QuilletEditor/AttributedString.h"
#include "QuilletEditor/EditorTheme.h"

namespace verrin::DisplayStyler {

// Points per level of list or quote nesting, and from a marker to its text.
constexpr double levelIndent = 26;
constexpr double markerWidth = 22;
constexpr double spaceAfterParagraph = 11;
constexpr double spaceBeforeHeading = 8;

// Never fails. Pure apart from the random identities of lists, quotes and
// code blocks, drawn afresh on every call.
AttributedString styledText(const AttributedString& parsed, const EditorTheme& theme);

// The rule's text: 24 em dashes.
QString ruleText();

}  // namespace verrin::DisplayStyler
