#pragma once

// HTML fragments as Markdown that the parser reads back: text is kept and
// escaped, a small set of elements becomes Markdown (paragraphs, headings,
// emphasis, links, pictures, lists, code, tables), everything else is ignored.

#include "markdown/HTMLMarkdown.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace verrin {

// Feed HTML is cut to this many UTF-16 units: a feed entry is a summary, and
// the converter's output must stay small enough to lay out at once.
constexpr qsizetype maxFeedHTMLLength = 262'144;
// HTML blocks of a page (converted with an element set) are cut to this many.
constexpr qsizetype maxPageHTMLLength = 4'194'304;

// Without `elements`, every tag counts as HTML. With it, a tag counts only when
// HTMLMarkdown::isMarkupTag holds for that set, and other tags stay as text.
// With a set, HTML headings become "#" headings; without, bold lines.
QString markdownFromHTML(QStringView html, const std::optional<HTMLMarkdown::ElementSet>& elements = std::nullopt);

}  // namespace verrin
