#include "Verrin/rendering/TableRow.h"

#include "Verrin/rendering/MathAttachment.h"
#include "Verrin/rendering/RemoteImageAttachment.h"
#include "Verrin/rendering/TextAttributes.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

namespace verrin {

namespace {

// The width of an attachment character given all the room it wants: a
// picture of known size at its zoom, else its loading placeholder or its
// failure strip; a formula at its typeset width.
double attachmentWidth(const QTextCharFormat& format)
{
    constexpr double placeholderWidth = 480;
    constexpr double failureWidth = 280;
    const QVariant value = format.property(TextProperty::attachment);
    if (format.objectType() == TextObject::formula) {
        const auto formula = value.value<std::shared_ptr<const MathAttachment>>();
        return formula ? formula->piece.width : 0;
    }
    const auto picture = value.value<std::shared_ptr<const RemoteImageAttachment>>();
    if (!picture)
        return 0;
    if (!picture->url)
        return failureWidth;
    if (picture->knownSize && picture->knownSize->width() > 0 && picture->knownSize->height() > 0)
        return std::round(picture->knownSize->width() * picture->zoom);
    return placeholderWidth;
}

bool isAttachment(const QTextCharFormat& format)
{
    return format.objectType() == TextObject::picture || format.objectType() == TextObject::formula;
}

}  // namespace

CellWidths measureCell(const AttributedText& cell)
{
    // Attachment characters take no room in a layout without a document;
    // their widths are added to the text's.
    QString text;
    QList<QTextLayout::FormatRange> formats;
    double attachments = 0;
    bool hasAttachment = false;
    for (const AttributedText::Run& run : cell.runs()) {
        if (isAttachment(run.format)) {
            hasAttachment = true;
            attachments += attachmentWidth(run.format) * double(run.text.size());
            continue;
        }
        formats.append({int(text.size()), int(run.text.size()), run.format});
        text += run.text;
    }
    if (text.isEmpty())
        return {std::ceil(attachments), std::ceil(attachments)};

    constexpr double unlimited = 1e6;  // wider than any line, within the layout's fixed-point range
    QTextLayout layout(text, formats.front().format.font());
    layout.setFormats(formats);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(unlimited);
    layout.endLayout();
    const double natural = std::ceil(layout.maximumWidth() + attachments);
    if (hasAttachment)
        return {natural, natural};

    double widest = 0;
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    for (qsizetype start = 0, end = words.toNextBoundary(); end > 0; start = end, end = words.toNextBoundary()) {
        words.setPosition(start);
        const bool isWord = words.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem);
        words.setPosition(end);
        if (!isWord)
            continue;
        const QTextLine line = layout.lineForTextPosition(int(start));
        if (line.isValid())
            widest = std::max(widest, line.cursorToX(int(end)) - line.cursorToX(int(start)));
    }
    return {natural, std::ceil(widest)};
}

}  // namespace verrin
