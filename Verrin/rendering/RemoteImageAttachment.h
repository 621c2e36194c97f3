#pragma once

// What a picture or video character of a rendered page shows: its address and
// description. Loading, the image cache and drawing arrive with the picture
// views; the renderer only describes.

#include "base/URL.h"

#include <QSizeF>
#include <QString>

#include <optional>

namespace verrin {

struct RemoteImageAttachment {
    std::optional<URL> url;  // none: the picture shows its failure state
    QString alt;
    std::optional<QString> title;
    std::optional<QString> pageOrigin;  // the page's origin key, for its bearer token
    double zoom = 1;
    std::optional<QSizeF> knownSize;  // known without loading (inline SVG data)
    bool isLinked = false;            // the picture sits inside a link
    bool floated = false;             // beside its paragraph's text, sized for part of the line
    // A video: its address and the page it is on; `url` is then the poster.
    std::optional<URL> video;
    std::optional<URL> page;
};

}  // namespace verrin
