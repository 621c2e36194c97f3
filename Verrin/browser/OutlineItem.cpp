#include "Verrin/browser/OutlineItem.h"

#include <QSet>

namespace verrin {

// Only headings of levels 1 to 4 are listed, one for each anchor (the first
// heading that has it); headings without an anchor are left out.
QList<OutlineItem> headingsOutline(const Blocks& blocks)
{
    // Deeper headings would crowd the sidebar.
    constexpr int deepestLevel = 4;
    QList<OutlineItem> items;
    QSet<QString> seen;
    for (const Block& block : blocks) {
        const Block::Heading* heading = block.as<Block::Heading>();
        if (!heading || heading->level > deepestLevel)
            continue;
        const QString title = Inline::plainText(heading->inlines);
        const QString slug = MarkdownDocument::headingSlug(title);
        // A row goes to its anchor: one row for each, the first heading's.
        if (slug.isEmpty() || seen.contains(slug))
            continue;
        seen.insert(slug);
        items.append({int(heading->level), title, slug});
    }
    return items;
}

}  // namespace verrin
