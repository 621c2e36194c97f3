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

namespace {

// The first link of `links` that ends after `position`.
std::vector<LinkSpan>::const_iterator linkReaching(const std::vector<LinkSpan>& links, int position)
{
    return std::upper_bound(links.begin(), links.end(), position,
                            [](int at, const LinkSpan& link) { return at < link.start + link.length; });
}

}  // namespace

void forEachLinkStretch(const std::vector<LinkSpan>& links, int start, int length,
                        const std::function<void(int start, int length, const LinkSpan* link)>& stretch)
{
    const int end = start + length;
    int at = start;
    for (auto link = linkReaching(links, at); at < end; ++link) {
        if (link == links.end() || link->start >= end) {
            stretch(at, end - at, nullptr);
            return;
        }
        if (link->start > at) {
            stretch(at, link->start - at, nullptr);
            at = link->start;
        }
        const int linkEnd = std::min(link->start + link->length, end);
        stretch(at, linkEnd - at, &*link);
        at = linkEnd;
    }
}

void forEachShownRun(const QTextBlock& block,
                     const std::function<void(int start, int length, const QTextCharFormat& format)>& shown)
{
    const std::vector<LinkSpan>& links = linkSpans(block);
    const auto run = [&](int start, int length, const QTextCharFormat& format) {
        if (links.empty() || !format.isAnchor()) {
            shown(start, length, format);
            return;
        }
        forEachLinkStretch(links, start, length, [&](int at, int stretch, const LinkSpan* link) {
            if (!link) {
                shown(at, stretch, format);
                return;
            }
            QTextCharFormat linked = format;
            linked.setAnchorHref(link->address);
            shown(at, stretch, linked);
        });
    };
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
        if (position >= fragment.position() && position < fragment.position() + fragment.length()) {
            QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor())
                return format;
            const std::vector<LinkSpan>& links = linkSpans(block);
            const int at = position - block.position();
            const auto link = linkReaching(links, at);
            if (link != links.end() && link->start <= at)
                format.setAnchorHref(link->address);
            return format;
        }
    }
    return {};
}

}  // namespace verrin
