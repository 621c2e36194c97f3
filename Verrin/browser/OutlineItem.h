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

// The top-level headings of levels 1 to 4 of `blocks`, in order, one for
// each anchor (the first heading that has it); headings without one are left out.
QList<OutlineItem> headingsOutline(const Blocks& blocks);

}  // namespace verrin
