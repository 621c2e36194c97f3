#pragma once

// What the shared audio player plays: an audio address with the title and
// show its controls display and the page it belongs to; and how a page's
// episode is made from what its window shows.

#include "Verrin/loading/pages/PageMetadata.h"
#include "base/URL.h"
#include "markdown/MarkdownDocument.h"

#include <QString>

#include <optional>

namespace verrin {

struct Episode {
    URL audio;
    QString title;
    // The source or site it comes from.
    QString show;
    // The page it belongs to; the audio bar's title opens it.
    URL page;

    friend bool operator==(const Episode&, const Episode&) = default;
};

// What a window shows, as far as its page's audio goes.
struct AudioPage {
    URL url;
    PageMetadata metadata;
    MarkdownDocument document;
    // The window's title for the page, the last resort for an episode's title.
    QString windowTitle;
};

// The episode of `page` playing `audio`, or its enclosure when `audio` is
// none; none when there is no audio.
std::optional<Episode> pageEpisode(const AudioPage& page, const std::optional<URL>& audio);

// The page's first line of text, cut before a space after at most
// snippetLength characters with "…" appended; none without text.
std::optional<QString> pageSnippet(const MarkdownDocument& document);
inline constexpr int snippetLength = 60;

}  // namespace verrin
