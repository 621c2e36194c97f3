#pragma once

// Feeds and single posts as Markdown pages. Titles and dates are literal
// text and addresses bracketed destinations; post HTML goes through the HTML
// converter, so a feed cannot add markup of its own beyond what that keeps.

#include "Verrin/loading/feeds/Feed.h"

#include <QString>

namespace verrin::Feed {

// The post's own Markdown, trimmed, else its HTML as Markdown; followed by a
// blank line unless empty.
QString postBody(const Post& post);

// The feed's title as a heading, its subtitle, then each post (title linked
// to its link, date linked to its permalink, body) after a thematic break.
QString feedMarkdown(const Contents& contents);

// One post: its title as a heading, its date and its body, without links of
// its own.
QString postMarkdown(const Post& post);

}  // namespace verrin::Feed
