#include "Verrin/rendering/CellMeasure.h"

#include "Verrin/rendering/MathAttachment.h"
#include "Verrin/rendering/RemoteImageAttachment.h"
#include "Verrin/rendering/TextAttributes.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

namespace verrin {

namespace {

// Texts longer than this are measured without being kept: long cells
// rarely come twice.
constexpr qsizetype maxKeptLength = 64;
// Each font keeps at most this many widths, so a table of a million
// different cells cannot fill the memory with them.
constexpr qsizetype maxKeptWidths = 65536;
// How many formats are remembered with their faces.
constexpr size_t recentFormats = 8;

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

CellMeasure::Face& CellMeasure::faceOf(const QTextCharFormat& format)
{
    // Runs of one style share their format's data, which compares at once.
    for (auto& [known, face] : m_recent)
        if (known == format)
            return *face;
    const QFont font = format.font();
    Face* face = nullptr;
    for (const std::unique_ptr<Face>& each : m_faces)
        if (each->font == font)
            face = each.get();
    if (!face) {
        m_faces.push_back(std::make_unique<Face>(Face{font, QFontMetricsF(font), {}}));
        face = m_faces.back().get();
    }
    if (m_recent.size() == recentFormats)
        m_recent.erase(m_recent.begin());
    m_recent.emplace_back(format, face);
    return *face;
}

double CellMeasure::width(Face& face, QStringView text)
{
    // A run is shaped apart from its neighbours in a layout too (a change
    // of format ends Qt's shaping item), so its width adds up exactly.
    if (text.size() > maxKeptLength)
        return face.metrics.horizontalAdvance(text.toString());
    const QString key = text.toString();
    if (const auto found = face.widths.constFind(key); found != face.widths.constEnd())
        return *found;
    const double width = face.metrics.horizontalAdvance(key);
    if (face.widths.size() < maxKeptWidths)
        face.widths.insert(key, width);
    return width;
}

double CellMeasure::laidOutWidth(const QString& text, const QList<QTextLayout::FormatRange>& formats)
{
    constexpr double unlimited = 1e6;  // wider than any line, within the layout's fixed-point range
    QTextLayout layout(text, formats.front().format.font());
    layout.setFormats(formats);
    layout.beginLayout();
    double widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(unlimited);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return widest;
}

double CellMeasure::lineWidth(const QString& text, std::vector<Piece> line)
{
    // Trailing white space takes no room, as in a layout's line.
    while (!line.empty()) {
        Piece& last = line.back();
        while (last.end > last.start && text[last.end - 1].isSpace())
            --last.end;
        if (last.end > last.start)
            break;
        line.pop_back();
    }
    if (line.empty())
        return 0;
    double sum = 0;
    for (const Piece& piece : line)
        sum += width(*piece.face, QStringView(text).sliced(piece.start, piece.end - piece.start));
    // A line is as wide as its last glyph reaches, past its advance when
    // it leans out (an italic f, an r).
    const Piece& last = line.back();
    return sum + std::max(0.0, -last.face->metrics.rightBearing(text[last.end - 1]));
}

CellWidths CellMeasure::measure(const AttributedText& cell)
{
    // Attachment characters take no room in a layout without a document;
    // their widths are added to the text's.
    std::vector<Piece> pieces;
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
        pieces.push_back({text.size(), text.size() + run.text.size(), &faceOf(run.format)});
        text += run.text;
    }
    if (text.isEmpty())
        return {std::ceil(attachments), std::ceil(attachments)};

    // A cell's lines break at its line breaks; tabs go to the layout's stops.
    double natural = 0;
    if (text.contains(u'\t')) {
        natural = laidOutWidth(text, formats);
    } else {
        std::vector<Piece> line;
        const auto endLine = [&] {
            natural = std::max(natural, lineWidth(text, line));
            line.clear();
        };
        for (const Piece& piece : pieces) {
            qsizetype from = piece.start;
            for (qsizetype at = piece.start; at < piece.end; ++at)
                if (text[at] == QChar::LineSeparator) {
                    line.push_back({from, at, piece.face});
                    endLine();
                    from = at + 1;
                }
            line.push_back({from, piece.end, piece.face});
        }
        endLine();
    }
    natural = std::ceil(natural + attachments);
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
        // One word alone is as wide as the cell.
        if (start == 0 && end == text.size() && pieces.size() == 1)
            return {natural, natural};
        double word = 0;
        for (const Piece& piece : pieces) {
            const qsizetype from = std::max(start, piece.start);
            const qsizetype to = std::min(end, piece.end);
            if (from < to)
                word += width(*piece.face, QStringView(text).sliced(from, to - from));
        }
        widest = std::max(widest, word);
    }
    return {natural, std::ceil(widest)};
}

CellWidths measureCell(const AttributedText& cell)
{
    return CellMeasure().measure(cell);
}

}  // namespace verrin
