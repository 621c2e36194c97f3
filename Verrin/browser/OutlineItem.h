#pragma once

// One heading of a page's outline, and the outline of a document.

#include "markdown/MarkdownDocument.h"

#include <QList>
#include <QString>

namespace verrin {

struct OutlineItem {
    int level = 1;
    QString title;
    // The heading's anchor, as the renderer names it.
    QString slug;
    friend bool operator==(const OutlineItem&, const OutlineItem&) = default;
};

// The top-level headings of `blocks` with a non-empty title, in order.
QList<OutlineItem> headingsOutline(const Blocks& blocks);

}  // namespace verrin
