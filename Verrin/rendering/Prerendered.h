#pragma once

// A rendering of a page made ahead of display, with what it was made from:
// the page view shows it only while its key still matches what it is about
// to show, and renders again otherwise. A long page comes as its first
// screen, with the whole page to follow.

#include "Verrin/rendering/DocumentRenderer.h"

namespace verrin {

struct Prerendered {
    struct Key {
        MarkdownDocument document;
        std::optional<URL> base;
        double zoom = 1;
        Theme theme = Theme::standard();
        bool operator==(const Key&) const = default;
    };

    Key key;
    DocumentRenderer::Output output;
    // The whole page's rendering, still under way, when `output` is its
    // first screen alone.
    QFuture<DocumentRenderer::Output> whole = {};
};

}  // namespace verrin
