#include "Verrin/rendering/TextAttributes.h"

#include <QTextBlock>
#include <QTextDocument>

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

QTextCharFormat charFormatAt(const QTextDocument& document, int position)
{
    const QTextBlock block = document.findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (position >= fragment.position() && position < fragment.position() + fragment.length())
            return fragment.charFormat();
    }
    return {};
}

}  // namespace verrin
