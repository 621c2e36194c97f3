#pragma once

// Markdown to attributed text whose runs carry the block structure and the
// inline formatting: the parse that everything in the editor starts from.
// md4c reads the text (CommonMark with tables, strikethrough, task lists,
// permissive autolinks and TeX math spans, as the browser reads pages); the
// builder here turns its callbacks into runs:
// - every run inside a block carries a PresentationIntent (innermost block
//   first, identities unique within the parse; a list item's ordinal is the
//   number it shows, its task box its taskChecked); text straight inside a
//   tight list item gets a paragraph of its own;
// - inline flags (InlineIntent), link destination and title, picture source
//   and title; a picture is one run whose text is its description, or U+FFFC
//   when it has none;
// - a soft break is "\n", a hard break U+2028 with the lineBreak flag;
// - inline HTML (inlineHTML) and TeX spans with their "$" (math) are kept as
//   written; an HTML block is one run of its lines with the blockHTML flag
//   and an htmlBlock component;
// - a table is one placeholder run "Table" holding its source lines under
//   QuilletAttributes::rawMarkdownBlock();
// - a block with no text of its own is one U+FFFC with the emptyBlock flag.

#include "QuilletEditor/AttributedString.h"

#include <QString>

namespace verrin::MarkdownIntentParser {

// Quotes and lists nested deeper are not opened, as in the browser's parser:
// 100 KB of ">" would otherwise nest 100,000 blocks. Their content joins the
// innermost open block.
constexpr int maxContainerDepth = 128;
// Inline spans open at once; md4c reports each "*" of "*****..." as a span.
constexpr int maxOpenSpans = 64;

// Never fails. Identities are drawn from `nextIdentity` onwards, which is left
// one past the last one drawn.
AttributedString parse(const QString& markdown, qint64& nextIdentity);

// Whether the parser reads a table in the text.
bool holdsTable(const QString& markdown);
// Whether `line`, after a line of a paragraph, starts a block of its own
// and leaves the paragraph that line alone.
bool breaksIntoParagraph(const QString& line);

}  // namespace verrin::MarkdownIntentParser
