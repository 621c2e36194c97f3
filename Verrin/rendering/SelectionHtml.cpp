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

// The ranges that `ranges` gives each block within `from` to `to`, from
// `from`; none once there are more than `most`.
template <typename Ranges>
std::vector<QTextLayout::FormatRange> rangesBetween(const QTextDocument& document, int from, int to, qsizetype most,
                                                    const Ranges& ranges)
{
    std::vector<QTextLayout::FormatRange> found;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (const QTextLayout::FormatRange& range : ranges(block)) {
            const int start = std::max(from, block.position() + range.start);
            const int end = std::min(to, block.position() + range.start + range.length);
            if (start >= end)
                continue;
            if (found.size() == size_t(most))
                return {};
            found.push_back({start - from, end - start, range.format});
        }
    }
    return found;
}

// A block's links as the formats that give their characters their addresses.
QList<QTextLayout::FormatRange> linkFormats(const QTextBlock& block)
{
    QList<QTextLayout::FormatRange> formats;
    for (const LinkSpan& link : linkSpans(block)) {
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(link.address);
        formats.push_back({link.start, link.length, format});
    }
    return formats;
}

}  // namespace

QString selectionHtml(const QTextCursor& selection)
{
    const QTextDocumentFragment fragment(selection);
    if (!selection.document())
        return fragment.toHtml();
    const QTextDocument& document = *selection.document();
    const int from = selection.selectionStart();
    const int to = selection.selectionEnd();
    std::vector<QTextLayout::FormatRange> overlays = rangesBetween(document, from, to, maxCopiedCodeColours, laidOverFormats);
    const std::vector<QTextLayout::FormatRange> links = rangesBetween(document, from, to, maxCopiedLinks, linkFormats);
    overlays.insert(overlays.end(), links.begin(), links.end());
    if (overlays.empty())
        return fragment.toHtml();
    // The fragment holds the selection's characters one for one, from its
    // start: the colours and links go on a copy of it where they lie.
    QTextDocument copy;
    copy.setDefaultFont(selection.document()->defaultFont());
    QTextCursor cursor(&copy);
    cursor.insertFragment(fragment);
    // In one edit the cursor does not lay its paragraph out after each move,
    // which for a long piece of code would be each colour's own layout.
    cursor.beginEditBlock();
    for (const QTextLayout::FormatRange& overlay : overlays) {
        cursor.setPosition(overlay.start);
        cursor.setPosition(overlay.start + overlay.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(overlay.format);
    }
    cursor.endEditBlock();
    return QTextDocumentFragment(&copy).toHtml();
}

}  // namespace verrin
