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

QList<QTextLayout::FormatRange> laidOverFormats(const QTextBlock& block)
{
    const auto* data = dynamic_cast<const BlockData*>(block.userData());
    return data ? data->laidOverFormats : QList<QTextLayout::FormatRange>();
}

const std::vector<LinkSpan>& linkSpans(const QTextBlock& block)
{
    static const std::vector<LinkSpan> none;
    const auto* data = dynamic_cast<const BlockData*>(block.userData());
    return data ? data->links : none;
}

void appendLinkSpan(std::vector<LinkSpan>& links, int start, int length, const QString& address)
{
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
    const QList<QTextLayout::FormatRange> overlays = laidOverFormats(block);
    const int blockStart = block.position();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        forEachStretch(overlays, fragment.position() - blockStart, fragment.length(),
                       [&](int at, int length, const QTextLayout::FormatRange* overlay) {
                           const QTextCharFormat& run = overlay ? overlay->format : format;
                           if (links.empty() || !run.isAnchor()) {
                               shown(at, length, run);
                               return;
                           }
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

QTextCharFormat charFormatAt(const QTextDocument& document, int position)
{
    const QTextBlock block = document.findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (position >= fragment.position() && position < fragment.position() + fragment.length()) {
            QTextCharFormat format = fragment.charFormat();
            if (format.isAnchor())
                forEachStretch(linkSpans(block), position - block.position(), 1,
                               [&format](int, int, const LinkSpan* link) {
                                   if (link)
                                       format.setAnchorHref(link->address);
                               });
            return format;
        }
    }
    return {};
}

}  // namespace verrin
