#pragma once

// The attributes a rendered page carries beyond Qt's own formats. Paragraph
// attributes that are objects (decorations, table rows, floats) live in each
// block's user data as shared pointers, so their identity survives; the
// others are character format properties, each under one registered name.

#include <QString>
#include <QTextBlockUserData>
#include <QTextFormat>

#include <memory>

namespace verrin {

class BlockDecoration;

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
};
}  // namespace TextProperty

// The object types of attachment characters (U+FFFC).
namespace TextObject {
enum : int {
    picture = QTextFormat::UserObject + 1,  // a RemoteImageAttachment
    formula,                                // a MathAttachment
};
}  // namespace TextObject

// The registered name of a property ("Verrin.inlineCode"); empty for others.
QString textPropertyName(int property);

// The block attribute "Verrin.markdownBlock" (and, with their builders, the
// floats and table rows) of one paragraph.
class BlockData : public QTextBlockUserData {
public:
    explicit BlockData(std::shared_ptr<BlockDecoration> decoration) : decoration(std::move(decoration)) {}
    std::shared_ptr<BlockDecoration> decoration;
};

// The decoration of a block, or null.
BlockDecoration* blockDecoration(const class QTextBlock& block);

}  // namespace verrin
