#pragma once

// The attribute keys of the editor's attributed text. The editor's own keys
// are "com.quillet.editor." and a short name; the others stand for what a
// platform's text system provides (fonts, colours, paragraph styles, the
// presentation intents of parsed Markdown).
//
// Value types of the editor's keys:
//   decoration, inlineCode, strong, mention  bool (true; absence means false)
//   quoteDepth, codeBlock                     qint64
//   lists, listStarts                         QList<qint64>
//   link, imageURL                            QString: the address as written in the Markdown
//   imageAlt, rawMarkdownBlock,               QString
//   linkTitle, imageTitle

#include "QuilletEditor/TextAttributes.h"

namespace verrin {

namespace QuilletAttributes {

// The character exists only for display (a list marker and its tab, the line
// feed after each displayed block) and is no part of the block's Markdown.
const AttributeKey& decoration();
// Number of block quotes around the paragraph, at least 1.
const AttributeKey& quoteDepth();
// Identity of one displayed code block.
const AttributeKey& codeBlock();
const AttributeKey& inlineCode();
const AttributeKey& strong();
// One identity per list or quote around the paragraph, outermost first.
const AttributeKey& lists();
// The first number of each of those lists; 0 for a bullet list and a quote.
const AttributeKey& listStarts();
// Target of a link or mention; the text system's own link attribute is never set.
const AttributeKey& link();
const AttributeKey& imageURL();
// A picture's description as written in the Markdown, backslash escapes included.
const AttributeKey& imageAlt();
const AttributeKey& mention();
// The exact Markdown source of a block shown but not edited.
const AttributeKey& rawMarkdownBlock();
// The title of a link ("[a](b "title")") and of a picture, where they have one.
const AttributeKey& linkTitle();
const AttributeKey& imageTitle();

// The typed key that parsing sets on a raw block's placeholder run: the same
// name as rawMarkdownBlock(), with the block's source as its QString value.
struct RawMarkdownBlock {
    using Value = QString;
    static const AttributeKey& key() { return rawMarkdownBlock(); }
};

}  // namespace QuilletAttributes

// Keys that a platform's text system would define.
namespace TextAttribute {

const AttributeKey& font();                // QFont
const AttributeKey& foregroundColor();     // QColor
const AttributeKey& backgroundColor();     // QColor
const AttributeKey& paragraphStyle();      // ParagraphStyle
const AttributeKey& strikethroughStyle();  // qint64; 1 is a single line
const AttributeKey& underlineStyle();      // qint64; 1 is a single line
// Of parsed Markdown:
const AttributeKey& presentationIntent();        // PresentationIntent
const AttributeKey& inlinePresentationIntent();  // qint64, the InlineIntent bits
const AttributeKey& link();                      // QString: a link's destination
const AttributeKey& imageURL();                  // QString: a picture's source
const AttributeKey& inlineIdentity();            // qint64: one picture's, unique within a parse

}  // namespace TextAttribute

}  // namespace verrin
