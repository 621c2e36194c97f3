#pragma once

// The attributes a rendered page carries beyond Qt's own formats. Paragraph
// attributes that are objects (decorations, table rows, floats) live in each
// block's user data as shared pointers, so their identity survives; the
// others are character format properties, each under one registered name.

#include <QList>
#include <QString>
#include <QTextBlockUserData>
#include <QTextFormat>
#include <QTextLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace verrin {

class BlockDecoration;
class FloatPicture;
class TableRow;

namespace TextProperty {
enum : int {
    markdownHeading = QTextFormat::UserProperty + 1,  // int: the heading level
    pictureCaption,                                   // bool: a caption under a picture
    inlineCode,                                       // bool: a run of inline code
    mathGap,                                          // bool: filler beside a formula, left out of copies
    attachment,                                       // the attachment of an object character
    strikeColor,                                      // QColor: the colour of the strike line
    shadowColor,                                      // QColor: the glow behind the text
    shadowBlur,                                       // double: the glow's blur radius
    hyphenation,                                      // double, on block formats: the hyphenation factor
    attachmentKey,                                    // int: the attachment's number within its page
};
}  // namespace TextProperty

// The object types of attachment characters (U+FFFC).
namespace TextObject {
enum : int {
    picture = QTextFormat::UserObject + 1,  // a RemoteImageAttachment
    formula,                                // a MathAttachment
    printed,                                // a PrintAttachment, in a page laid out for paper
};
}  // namespace TextObject

// The registered name of a property ("Verrin.inlineCode"); empty for others.
QString textPropertyName(int property);

// The address of a stretch of a paragraph's links, from the block's start.
// A link's characters carry its style's format (anchor set, no address), and
// its address lies here: a page of many links would otherwise hold a format
// of its own for each, at about twice the cost of its text.
struct LinkSpan {
    int start = 0;
    int length = 0;
    QString address;
};

// The block attributes "Verrin.markdownBlock", "Verrin.markdownTableRow" and
// "Verrin.markdownFloat" of one paragraph, the formats laid over its text
// and the addresses of its links.
class BlockData : public QTextBlockUserData {
public:
    BlockData(std::shared_ptr<BlockDecoration> decoration, std::shared_ptr<TableRow> tableRow,
              std::shared_ptr<FloatPicture> floatPicture, QList<QTextLayout::FormatRange> laidOverFormats = {},
              std::vector<LinkSpan> links = {})
        : decoration(std::move(decoration)), tableRow(std::move(tableRow)), floatPicture(std::move(floatPicture)),
          laidOverFormats(std::move(laidOverFormats)), links(std::move(links))
    {
    }
    std::shared_ptr<BlockDecoration> decoration;
    std::shared_ptr<TableRow> tableRow;          // set on every paragraph of a table row
    std::shared_ptr<FloatPicture> floatPicture;  // set on a paragraph whose leading picture floats
    // Formats its layout lays over its runs, in text order from the block's
    // start: a code paragraph's tokens, a list item's marker where it shares
    // the run of the item's text (a run each would cost the document a
    // fragment for every item). Each sets all that the run's format does.
    QList<QTextLayout::FormatRange> laidOverFormats;
    // In text order, apart, neighbours to the same address joined.
    std::vector<LinkSpan> links;
};

// The decoration of a block, or null.
BlockDecoration* blockDecoration(const class QTextBlock& block);
// The table row a block is, or null.
TableRow* tableRow(const class QTextBlock& block);
// The floated picture of a block, or null.
FloatPicture* floatPicture(const class QTextBlock& block);
// The formats laid over a block's runs; none for most blocks.
// Read in place: the items of a list share one, which copies on many
// threads at once would each count.
const QList<QTextLayout::FormatRange>& laidOverFormats(const class QTextBlock& block);
// The addresses of a block's links; none for a block without links.
const std::vector<LinkSpan>& linkSpans(const class QTextBlock& block);
// Appends the stretch from `start` of `length` to `links` (positions from
// the block's start, after those already there), joined to the last one
// where it goes on from it to the same address.
void appendLinkSpan(std::vector<LinkSpan>& links, int start, int length, const QString& address);
// Calls `stretch(start, length, range)` for the stretch of a block from
// `start` of `length`, cut where `ranges` begin and end (a block's links or
// laid-over formats: in text order, apart, from the block's start); `range`
// is null outside them.
template <typename Ranges, typename Stretch>
void forEachStretch(const Ranges& ranges, int start, int length, const Stretch& stretch)
{
    const int end = start + length;
    auto range = std::upper_bound(ranges.begin(), ranges.end(), start,
                                  [](int at, const auto& next) { return at < next.start + next.length; });
    for (int at = start; at < end; ++range) {
        if (range == ranges.end() || range->start >= end) {
            stretch(at, end - at, nullptr);
            return;
        }
        if (range->start > at) {
            stretch(at, range->start - at, nullptr);
            at = range->start;
        }
        const int rangeEnd = std::min(range->start + range->length, end);
        stretch(at, rangeEnd - at, &*range);
        at = rangeEnd;
    }
}
// Calls `run(start, length, format)` for each run of `block` as it is
// shown: its fragments, cut where its laid-over formats begin and end, in
// such a format there, and where its links begin and end, a link's with
// its address. Positions are from the block's start.
void forEachShownRun(const class QTextBlock& block,
                     const std::function<void(int start, int length, const QTextCharFormat& format)>& run);

// Works out what a character format keeps in the data its copies share
// once first asked (its font, its hash, which a comparison asks), so that
// threads may then read copies of it at once: two working it out together
// would each replace the other's.
void settleFormat(const QTextCharFormat& format);

// The format of the character at `position`, a link's with its address;
// empty past the text.
QTextCharFormat charFormatAt(const class QTextDocument& document, int position);

// A link's stretch of the text, in document positions, and its address.
struct LinkStretch {
    int start = 0;
    int end = 0;
    QString address;
};
// The link holding the character at `position`; none outside links.
std::optional<LinkStretch> linkAt(const class QTextDocument& document, int position);
// The first link starting at or after `position`, or with `forward` false
// the last one ending at or before it; none past the page's first or last.
std::optional<LinkStretch> nextLink(const class QTextDocument& document, int position, bool forward);

}  // namespace verrin
