#pragma once

// An OPML outline shown as a Markdown page: the title as a heading, a section
// per top-level outline with children, and nested bullet lists of links.
// Every label is literal text and every address a bracketed destination, so an
// outline cannot add markup of its own to the page.

#include "Verrin/loading/outlines/OPML.h"

#include <QString>

#include <optional>
#include <vector>

namespace verrin {

// Outlines whose "isComment" is "true" are left out with their children. An
// empty outline list without a title gives the empty text.
QString opmlMarkdown(const std::optional<QString>& title, const std::vector<OPML::Outline>& outlines);

}  // namespace verrin
