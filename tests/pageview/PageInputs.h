#pragma once

// What a page view shows for a page of Markdown at https://example.com/page.

#include "Verrin/pageview/MarkdownView.h"
#include "markdown/MarkdownParser.h"

namespace verrin::test {

inline MarkdownView::Inputs inputsFor(const QString& page, int documentID = 1, Theme theme = Theme::standard())
{
    MarkdownView::Inputs inputs;
    inputs.document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    inputs.baseURL = URL::parse(u"https://example.com/page");
    inputs.documentID = documentID;
    inputs.theme = std::move(theme);
    return inputs;
}

}  // namespace verrin::test
