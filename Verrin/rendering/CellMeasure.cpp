#include "Verrin/rendering/CellMeasure.h"

#include "Verrin/rendering/MathAttachment.h"
#include "Verrin/rendering/PageThreads.h"
#include "Verrin/rendering/RemoteImageAttachment.h"
#include "Verrin/rendering/TextAttributes.h"

#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>
#include <QTextLayout>

#include <algorithm>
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
// Wider than any line, within the layout's fixed-point range.
constexpr double unlimitedWidth = 1e6;
// Texts longer than this are measured on lines of about this many
// characters: each cursorToX() adds up the advances from its line's start,
// so on one line a cell of many words would take time growing with the
// square of its length.
constexpr qsizetype measuredLineLength = 256;

// Where each character of a laid-out text starts, from the start of the
// text: on its own line, plus the advances of the lines before it. Lines
// leave the shaping alone (Qt shapes the text's items, whatever the lines),
// so a text laid out on one line gives the same positions. Asked in text
// order, each position walks its own line only.
class ShapedPositions {
public:
    explicit ShapedPositions(const QTextLayout& layout) : m_layout(layout) { enter(0); }

    double operator()(qsizetype at)
    {
        while (at < m_line.textStart() && m_line.lineNumber() > 0)
            back();
        while (at >= m_line.textStart() + m_line.textLength() && m_line.lineNumber() + 1 < m_layout.lineCount())
            forward();
        return m_base + m_line.cursorToX(int(at)) - m_origin;
    }

private:
    void enter(int number)
    {
        m_line = m_layout.lineAt(number);
        m_origin = m_line.cursorToX(m_line.textStart());
    }
    void forward()
    {
        m_base += m_line.cursorToX(m_line.textStart() + m_line.textLength()) - m_origin;
        enter(m_line.lineNumber() + 1);
    }
    void back()
    {
        enter(m_line.lineNumber() - 1);
        m_base -= m_line.cursorToX(m_line.textStart() + m_line.textLength()) - m_origin;
    }

    const QTextLayout& m_layout;
    QTextLine m_line;
    double m_base = 0;
    double m_origin = 0;
};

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

// A copy of `font` with data of its own. Qt keeps a font's engines for the
// thread that last asked for them, so measures on several threads that
// shared one font would each drop the others' engines, and look them up
// again under the font database's lock, for every text they lay out.
QFont unsharedFont(const QFont& font)
{
    // A format's font is made from the default font: resolved against it,
    // the copy sets all that the font does.
    const QFont own = font.resolve(QFont());
    return own == font ? own : font;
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
        const QFont own = unsharedFont(font);
        m_faces.push_back(std::make_unique<Face>(Face{own, QFontMetricsF(own), {}, {}}));
        face = m_faces.back().get();
    }
    if (m_recent.size() == recentFormats)
        m_recent.erase(m_recent.begin());
    m_recent.emplace_back(format, face);
    return *face;
}

double CellMeasure::rightBearing(Face& face, QChar c)
{
    auto kept = face.rightBearings.constFind(c.unicode());
    if (kept == face.rightBearings.constEnd())
        kept = face.rightBearings.insert(c.unicode(), face.metrics.rightBearing(c));
    return *kept;
}

std::optional<double> CellMeasure::keptWidth(const Face& face, QStringView text)
{
    if (text.size() > maxKeptLength)
        return std::nullopt;
    // Looked up without a copy of the text: the hash reads it in place.
    const auto found = face.widths.constFind(QString::fromRawData(text.data(), text.size()));
    return found != face.widths.constEnd() ? std::optional<double>(*found) : std::nullopt;
}

void CellMeasure::keepWidth(Face& face, QStringView text, double width)
{
    if (text.size() <= maxKeptLength && face.widths.size() < maxKeptWidths)
        face.widths.insert(text.toString(), width);
}

std::vector<double> CellMeasure::measured(Face& face, QStringView text, const std::vector<Span>& spans)
{
    std::vector<double> widths;
    widths.reserve(spans.size());
    for (const Span& span : spans) {
        const std::optional<double> kept =
            span.start == span.end ? 0.0 : keptWidth(face, text.sliced(span.start, span.end - span.start));
        if (!kept)
            break;
        widths.push_back(*kept);
    }
    if (widths.size() == spans.size())
        return widths;
    // One shaping of the segment gives the widths of all its spans. A run
    // is shaped apart from its neighbours in a layout too (a change of
    // format ends Qt's shaping item), so the widths add up exactly.
    QTextLayout layout(text.toString(), face.font);
    const bool oneLine = text.size() <= measuredLineLength;
    QTextOption option;
    option.setWrapMode(oneLine ? QTextOption::NoWrap : QTextOption::WordWrap);
    // A right-to-left line's end is after its trailing spaces, where the
    // next line's start goes on.
    if (!oneLine)
        option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    // Kept past endLayout(), which otherwise lets the glyphs go and has
    // each cursorToX() below itemize and shape the text again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (oneLine)
            line.setLineWidth(unlimitedWidth);
        else
            line.setNumColumns(int(measuredLineLength));
    }
    layout.endLayout();
    ShapedPositions x(layout);
    // An end that spans share is asked once: the segment's own ends (its
    // first span) are its first and last words' too, and a word coming in
    // order may start where the one before it ended.
    Q_ASSERT(spans.front().start == 0);
    const qsizetype whole = spans.front().end;
    const double startX = x(0);
    const double wholeX = x(whole);
    qsizetype lastAt = 0;
    double lastX = startX;
    const auto kept = [&](qsizetype at) {
        if (at == 0)
            return startX;
        if (at == whole)
            return wholeX;
        if (at != lastAt) {
            lastAt = at;
            lastX = x(at);
        }
        return lastX;
    };
    widths.clear();
    for (const Span& span : spans) {
        widths.push_back(std::abs(kept(span.end) - kept(span.start)));
        keepWidth(face, text.sliced(span.start, span.end - span.start), widths.back());
    }
    return widths;
}

double CellMeasure::laidOutWidth(const QString& text, const std::vector<Piece>& pieces)
{
    QList<QTextLayout::FormatRange> formats;
    for (const Piece& piece : pieces)
        formats.append({int(piece.start), int(piece.end - piece.start), *piece.format});
    QTextLayout layout(text, formats.front().format.font());
    layout.setFormats(formats);
    layout.beginLayout();
    double widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(unlimitedWidth);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return widest;
}

std::vector<CellMeasure::Span> CellMeasure::wordsOf(const QString& text)
{
    // Letters and digits alone make one word: nothing breaks between them.
    const auto isLetterOrDigit = [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); };
    if (!text.isEmpty() && std::all_of(text.begin(), text.end(), isLetterOrDigit))
        return {{0, text.size()}};
    std::vector<Span> words;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    for (qsizetype start = 0, end = finder.toNextBoundary(); end > 0 && words.size() < maxMeasuredWords;
         start = end, end = finder.toNextBoundary()) {
        finder.setPosition(start);
        const bool isWord = finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem);
        finder.setPosition(end);
        if (isWord)
            words.push_back({start, end});
    }
    return words;
}

CellWidths CellMeasure::measure(const AttributedText& cell)
{
    // Attachment characters take no room in a layout without a document;
    // their widths are added to the text's.
    std::vector<Piece> pieces;
    QString text;
    double attachments = 0;
    bool hasAttachment = false;
    for (const AttributedText::Run& run : cell.runs()) {
        if (isAttachment(run.format)) {
            hasAttachment = true;
            attachments += attachmentWidth(run.format) * double(run.text.size());
            continue;
        }
        pieces.push_back({text.size(), text.size() + run.text.size(), &faceOf(run.format), &run.format});
        text += run.text;
    }
    if (text.isEmpty())
        return {std::ceil(attachments), std::ceil(attachments)};

    // The cell's text in one font between line breaks: its segments, each
    // measured once with the words in it. A line's trailing white space
    // takes no room, as in a layout's line, so each segment is measured to
    // its `end` on the line's last segments.
    struct Segment {
        Piece piece;
        qsizetype end;
        bool endsLine = false;
    };
    std::vector<Segment> segments;
    for (const Piece& piece : pieces) {
        qsizetype from = piece.start;
        for (qsizetype at = piece.start; at < piece.end; ++at)
            if (text[at] == QChar::LineSeparator) {
                segments.push_back({{from, at, piece.face, piece.format}, at, true});
                from = at + 1;
            }
        segments.push_back({{from, piece.end, piece.face, piece.format}, piece.end});
    }
    segments.back().endsLine = true;
    bool trailing = true;
    for (size_t i = segments.size(); i-- > 0;) {
        Segment& segment = segments[i];
        trailing = trailing || segment.endsLine;
        while (trailing && segment.end > segment.piece.start && text[segment.end - 1].isSpace())
            --segment.end;
        trailing = trailing && segment.end == segment.piece.start;
    }

    const std::vector<Span> words = hasAttachment ? std::vector<Span>() : wordsOf(text);
    std::vector<double> wordWidths(words.size(), 0);
    double natural = 0;
    double line = 0;
    const Segment* lineEnd = nullptr;  // the segment of the line's last glyph
    size_t word = 0;
    for (const Segment& segment : segments) {
        const Piece& piece = segment.piece;
        while (word < words.size() && words[word].end <= piece.start)
            ++word;
        std::vector<Span> spans;
        spans.reserve(1 + words.size() - word);
        spans.push_back({0, segment.end - piece.start});
        for (size_t w = word; w < words.size() && words[w].start < piece.end; ++w)
            spans.push_back({std::max(words[w].start, piece.start) - piece.start,
                             std::min(words[w].end, piece.end) - piece.start});
        const std::vector<double> widths =
            measured(*piece.face, QStringView(text).sliced(piece.start, piece.end - piece.start), spans);
        for (size_t w = 1; w < spans.size(); ++w)
            wordWidths[word + w - 1] += widths[w];
        line += widths.front();
        if (segment.end > piece.start)
            lineEnd = &segment;
        if (segment.endsLine) {
            // A line is as wide as its last glyph reaches, past its advance
            // when it leans out (an italic f, an r).
            if (lineEnd)
                line += std::max(0.0, -rightBearing(*lineEnd->piece.face, text[lineEnd->end - 1]));
            natural = std::max(natural, line);
            line = 0;
            lineEnd = nullptr;
        }
    }
    // Tabs go to the layout's stops.
    if (text.contains(u'\t'))
        natural = laidOutWidth(text, pieces);
    natural = std::ceil(natural + attachments);
    // One word alone is as wide as the cell.
    if (hasAttachment || (words.size() == 1 && words.front().start == 0 && words.front().end == text.size()
                          && pieces.size() == 1))
        return {natural, natural};
    const double widest = wordWidths.empty() ? 0 : *std::max_element(wordWidths.begin(), wordWidths.end());
    return {natural, std::ceil(widest)};
}

namespace {

std::vector<CellWidths> measuredPiece(CellMeasure& measure, const std::vector<const AttributedText*>& cells)
{
    std::vector<CellWidths> widths;
    widths.reserve(cells.size());
    for (const AttributedText* cell : cells)
        widths.push_back(measure.measure(*cell));
    return widths;
}

}  // namespace

CellMeasure::Pieces::Pieces(CellMeasure& first) : m_first(first) {}

void CellMeasure::Pieces::add(const AttributedText& cell)
{
    // The threads that measure the cells share their formats.
    for (const AttributedText::Run& run : cell.runs())
        settleFormat(run.format);
    m_next.push_back(&cell);
    if (m_next.size() == measuredCellsPerTask)
        start();
}

CellMeasure::Pieces::~Pieces()
{
    for (QFuture<std::vector<CellWidths>>& piece : m_started)
        piece.waitForFinished();
}

void CellMeasure::Pieces::start()
{
    CellMeasure* first = m_started.empty() ? &m_first : nullptr;
    // On the page's threads: Qt's global ones are the painter's, which the
    // GUI thread waits for while it draws.
    m_started.push_back(QtConcurrent::run(&pageThreads(), [cells = std::exchange(m_next, {}), first] {
        CellMeasure own;
        return measuredPiece(first ? *first : own, cells);
    }));
}

std::vector<CellWidths> CellMeasure::Pieces::finish()
{
    if (m_started.empty())
        return measuredPiece(m_first, std::exchange(m_next, {}));
    if (!m_next.empty())
        start();
    std::vector<CellWidths> widths;
    for (QFuture<std::vector<CellWidths>>& piece : std::exchange(m_started, {})) {
        const std::vector<CellWidths> measured = piece.takeResult();
        widths.insert(widths.end(), measured.begin(), measured.end());
    }
    return widths;
}

CellWidths measureCell(const AttributedText& cell)
{
    return CellMeasure().measure(cell);
}

}  // namespace verrin
