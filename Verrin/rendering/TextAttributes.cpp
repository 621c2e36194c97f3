/*
 * Reads back what a paragraph of a rendered page carries in its block user data, and joins it with
 * the character formats to tell how the text is shown. The accessors hand out pointers and
 * references that the caller does not own. forEachShownRun cuts a block's fragments by its
 * laid-over formats and then by its links, while charFormatAt, linkAt and nextLink answer for one
 * document position. Spans count from the block's start, so document positions are converted on
 * the way in and out. The binary searches need the spans sorted and apart, so callers of
 * appendLinkSpan must append in text order.
 */
#include "Verrin/rendering/TextAttributes.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace verrin {

QString textPropertyName(int property)
{
    switch (property) {
    case TextProperty::markdownHeading:
        return QStringLiteral("Verrin.markdownHeading");
    case TextProperty::pictureCaption:
        return QStringLiteral("Verrin.pictureCaption");
    case TextProperty::inlineCode:
        return QStringLiteral("Verrin.inlineCode");
    case TextProperty::mathGap:
        return QStringLiteral("Verrin.mathGap");
    default:
        return {};
    }
}

BlockDecoration* blockDecoration(const QTextBlock& block)
{
    // The cast gives null both for a block without user data and for user data of another type, so
    // either case reads as "no decoration".
    const auto* data = dynamic_cast<const BlockData*>(block.userData());
    return data ? data->decoration.get() : nullptr;
}

TableRow* tableRow(const QTextBlock& block)
{
    const auto* data = dynamic_cast<const BlockData*>(block.userData());
    return data ? data->tableRow.get() : nullptr;
}

FloatPicture* floatPicture(const QTextBlock& block)
{
    const auto* data = dynamic_cast<const BlockData*>(block.userData());
    return data ? data->floatPicture.get() : nullptr;
}

const QList<QTextLayout::FormatRange>& laidOverFormats(const QTextBlock& block)
{
    // The function returns a reference, so the empty case needs a list that outlives the call.
    static const QList<QTextLayout::FormatRange> none;
    const auto* data = dynamic_cast<const BlockData*>(block.userData());
    return data ? data->laidOverFormats : none;
}

const std::vector<LinkSpan>& linkSpans(const QTextBlock& block)
{
    static const std::vector<LinkSpan> none;
    const auto* data = dynamic_cast<const BlockData*>(block.userData());
    return data ? data->links : none;
}

void appendLinkSpan(std::vector<LinkSpan>& links, int start, int length, const QString& address)
{
    // With {0, 3, a} last, appending start 3, length 2 and address a makes {0, 5, a}. A gap or
    // another address starts a new span.
    if (!links.empty() && links.back().start + links.back().length == start && links.back().address == address) {
        links.back().length += length;
        return;
    }
    links.push_back({start, length, address});
}

void forEachShownRun(const QTextBlock& block,
                     const std::function<void(int start, int length, const QTextCharFormat& format)>& shown)
{
    const std::vector<LinkSpan>& links = linkSpans(block);
    const QList<QTextLayout::FormatRange>& overlays = laidOverFormats(block);
    const int blockStart = block.position();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        // Fragment positions count from the document's start, the overlays from the block's.
        forEachStretch(overlays, fragment.position() - blockStart, fragment.length(),
                       [&](int at, int length, const QTextLayout::FormatRange* overlay) {
                           // An overlay's format replaces the fragment's whole format and is not
                           // merged with it, which is why each must set all that the run's format
                           // does.
                           const QTextCharFormat& run = overlay ? overlay->format : format;
                           if (links.empty() || !run.isAnchor()) {
                               shown(at, length, run);
                               return;
                           }
                           // A second cut, inside the stretch just found. Anchor text that no span
                           // covers is still reported, with its format unchanged.
                           forEachStretch(links, at, length, [&](int from, int stretch, const LinkSpan* link) {
                               QTextCharFormat linked = run;
                               if (link)
                                   linked.setAnchorHref(link->address);
                               shown(from, stretch, linked);
                           });
                       });
    }
}

void settleFormat(const QTextCharFormat& format)
{
    // A format unlike any other, so that the comparison asks both hashes.
    static const QTextCharFormat unlike = [] {
        QTextCharFormat made;
        made.setProperty(QTextFormat::UserProperty, true);
        return made;
    }();
    (void)format.font();
    (void)(format == unlike);
}

namespace {

// The link of `block` holding its character `at` (from the block's start), or null.
const LinkSpan* linkSpanAt(const QTextBlock& block, int at)
{
    const std::vector<LinkSpan>& links = linkSpans(block);
    // Finds the first span that ends after `at`, which may still begin after it. With spans {0, 3}
    // and {5, 2}, `at` 4 finds the second, whose start 5 is past 4, so the answer is null.
    const auto link = std::partition_point(links.begin(), links.end(),
                                           [at](const LinkSpan& each) { return each.start + each.length <= at; });
    return link != links.end() && link->start <= at ? &*link : nullptr;
}

LinkStretch stretchOf(const QTextBlock& block, const LinkSpan& link)
{
    const int start = block.position() + link.start;
    return {start, start + link.length, link.address};
}

}  // namespace

QTextCharFormat charFormatAt(const QTextDocument& document, int position)
{
    const QTextBlock block = document.findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Looks at the fragment's own format only; formats laid over the block do not show up here
        // as they do in forEachShownRun.
        if (position >= fragment.position() && position < fragment.position() + fragment.length()) {
            QTextCharFormat format = fragment.charFormat();
            if (format.isAnchor())
                if (const LinkSpan* link = linkSpanAt(block, position - block.position()))
                    format.setAnchorHref(link->address);
            return format;
        }
    }
    return {};
}

std::optional<LinkStretch> linkAt(const QTextDocument& document, int position)
{
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    const LinkSpan* link = linkSpanAt(block, position - block.position());
    return link ? std::optional(stretchOf(block, *link)) : std::nullopt;
}

std::optional<LinkStretch> nextLink(const QTextDocument& document, int position, bool forward)
{
    // Even an empty document counts one character, its closing paragraph separator, so the upper
    // bound is never below zero.
    position = std::clamp(position, 0, document.characterCount() - 1);
    for (QTextBlock block = document.findBlock(position); block.isValid();
         block = forward ? block.next() : block.previous()) {
        const std::vector<LinkSpan>& links = linkSpans(block);
        // Outside the first block this falls beyond the text on the side the search came from.
        // From position 50, a next block starting at 60 gives -10, so its first link qualifies;
        // going backwards, `at` lies past the block's end and its last link does.
        const int at = position - block.position();
        // The spans are in order and apart, so their starts and ends are too.
        const auto after = std::partition_point(links.begin(), links.end(), [at, forward](const LinkSpan& link) {
            return forward ? link.start < at : link.start + link.length <= at;
        });
        if (forward && after != links.end())
            return stretchOf(block, *after);
        if (!forward && after != links.begin())
            return stretchOf(block, *std::prev(after));
    }
    return std::nullopt;
}

}  // namespace verrin
