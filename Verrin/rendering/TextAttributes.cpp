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

QList<QTextLayout::FormatRange> codeColours(const QTextBlock& block)
{
    const auto* data = dynamic_cast<const BlockData*>(block.userData());
    return data ? data->codeColours : QList<QTextLayout::FormatRange>();
}

void forEachShownRun(const QTextBlock& block,
                     const std::function<void(int start, int length, const QTextCharFormat& format)>& run)
{
    const QList<QTextLayout::FormatRange> colours = codeColours(block);
    qsizetype next = 0;  // the first colour that may reach the fragment
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        int at = fragment.position() - block.position();
        const int end = at + fragment.length();
        while (at < end) {
            while (next < colours.size() && colours[next].start + colours[next].length <= at)
                ++next;
            if (next == colours.size() || colours[next].start >= end) {
                run(at, end - at, format);
                break;
            }
            const QTextLayout::FormatRange& colour = colours[next];
            if (colour.start > at) {
                run(at, colour.start - at, format);
                at = colour.start;
            }
            const int colourEnd = std::min(colour.start + colour.length, end);
            run(at, colourEnd - at, colour.format);
            at = colourEnd;
        }
    }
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
