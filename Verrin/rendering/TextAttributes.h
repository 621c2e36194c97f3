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

#include <functional>
#include <memory>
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
// "Verrin.markdownFloat" of one paragraph, the colours of its code and the
// addresses of its links.
class BlockData : public QTextBlockUserData {
public:
    BlockData(std::shared_ptr<BlockDecoration> decoration, std::shared_ptr<TableRow> tableRow,
              std::shared_ptr<FloatPicture> floatPicture, QList<QTextLayout::FormatRange> codeColours = {},
              std::vector<LinkSpan> links = {})
        : decoration(std::move(decoration)), tableRow(std::move(tableRow)), floatPicture(std::move(floatPicture)),
          codeColours(std::move(codeColours)), links(std::move(links))
    {
    }
    std::shared_ptr<BlockDecoration> decoration;
    std::shared_ptr<TableRow> tableRow;          // set on every paragraph of a table row
    std::shared_ptr<FloatPicture> floatPicture;  // set on a paragraph whose leading picture floats
    // The formats of a code paragraph's tokens, in text order from the
    // block's start, which its layout lays over its runs.
    QList<QTextLayout::FormatRange> codeColours;
    // In text order, apart, neighbours to the same address joined.
    std::vector<LinkSpan> links;
};

// The decoration of a block, or null.
BlockDecoration* blockDecoration(const class QTextBlock& block);
// The table row a block is, or null.
TableRow* tableRow(const class QTextBlock& block);
// The floated picture of a block, or null.
FloatPicture* floatPicture(const class QTextBlock& block);
// The colours of a block's code tokens; none for other blocks.
QList<QTextLayout::FormatRange> codeColours(const class QTextBlock& block);
// The addresses of a block's links; none for a block without links.
const std::vector<LinkSpan>& linkSpans(const class QTextBlock& block);
// Appends the stretch from `start` of `length` to `links` (positions from
// the block's start, after those already there), joined to the last one
// where it goes on from it to the same address.
void appendLinkSpan(std::vector<LinkSpan>& links, int start, int length, const QString& address);
// Calls `stretch(start, length, link)` for the stretch of a block from
// `start` of `length`, cut where `links` (the block's) begin and end; `link`
// is null outside them.
void forEachLinkStretch(const std::vector<LinkSpan>& links, int start, int length,
                        const std::function<void(int start, int length, const LinkSpan* link)>& stretch);
// Calls `run(start, length, format)` for each run of `block` as it is
// shown: its fragments, cut where its code colours begin and end, in the
// colour's format there (a token's format sets all that the base format of
// its code does), and where its links begin and end, a link's with its
// address. Positions are from the block's start.
void forEachShownRun(const class QTextBlock& block,
                     const std::function<void(int start, int length, const QTextCharFormat& format)>& run);

// The format of the character at `position`, a link's with its address;
// empty past the text.
QTextCharFormat charFormatAt(const class QTextDocument& document, int position);

}  // namespace verrin
