#include "Verrin/rendering/SelectionHtml.h"

#include "Verrin/rendering/TextAttributes.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <vector>

namespace verrin {

namespace {

// The code colours within `from` to `to`, from `from`; none once there are
// more than maxCopiedCodeColours.
std::vector<QTextLayout::FormatRange> coloursBetween(const QTextDocument& document, int from, int to)
{
    std::vector<QTextLayout::FormatRange> found;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (const QTextLayout::FormatRange& colour : codeColours(block)) {
            const int start = std::max(from, block.position() + colour.start);
            const int end = std::min(to, block.position() + colour.start + colour.length);
            if (start >= end)
                continue;
            if (found.size() == size_t(maxCopiedCodeColours))
                return {};
            found.push_back({start - from, end - start, colour.format});
        }
    }
    return found;
}

}  // namespace

QString selectionHtml(const QTextCursor& selection)
{
    const QTextDocumentFragment fragment(selection);
    const std::vector<QTextLayout::FormatRange> colours
        = selection.document() ? coloursBetween(*selection.document(), selection.selectionStart(), selection.selectionEnd())
                               : std::vector<QTextLayout::FormatRange>();
    if (colours.empty())
        return fragment.toHtml();
    // The fragment holds the selection's characters one for one, from its
    // start: the colours go on a copy of it where they lie.
    QTextDocument copy;
    copy.setDefaultFont(selection.document()->defaultFont());
    QTextCursor cursor(&copy);
    cursor.insertFragment(fragment);
    // In one edit the cursor does not lay its paragraph out after each move,
    // which for a long piece of code would be each colour's own layout.
    cursor.beginEditBlock();
    for (const QTextLayout::FormatRange& colour : colours) {
        cursor.setPosition(colour.start);
        cursor.setPosition(colour.start + colour.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(colour.format);
    }
    cursor.endEditBlock();
    return QTextDocumentFragment(&copy).toHtml();
}

}  // namespace verrin
