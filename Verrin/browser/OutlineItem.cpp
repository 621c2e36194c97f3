#include "Verrin/browser/OutlineItem.h"

namespace verrin {

QList<OutlineItem> headingsOutline(const Blocks& blocks)
{
    QList<OutlineItem> items;
    for (const Block& block : blocks) {
        const Block::Heading* heading = block.as<Block::Heading>();
        if (!heading)
            continue;
        const QString title = Inline::plainText(heading->inlines).trimmed();
        if (!title.isEmpty())
            items.append({int(heading->level), title, MarkdownDocument::headingSlug(Inline::plainText(heading->inlines))});
    }
    return items;
}

}  // namespace verrin
