#pragma once

// Markdown text to a MarkdownDocument: front matter, page macros and math
// delimiters first, then CommonMark with tables, strikethrough, task lists,
// permissive autolinks and TeX math, as md4c reads it. Raw HTML does not
// survive as HTML: HTML blocks are converted to Markdown and parsed in their
// place, inline tags become links, emphasis, pictures and breaks, are dropped,
// or stay visible as text.

#include "markdown/MarkdownDocument.h"

#include <QString>

namespace verrin::MarkdownParser {

enum class Macros {
    keep,    // "{{ page.KEY }}" stays as written
    expand,  // replaced by the front matter field KEY
};

// Never fails: any text gives a document. Safe to call on any thread.
MarkdownDocument parse(const QString& text, Macros macros);

}  // namespace verrin::MarkdownParser
