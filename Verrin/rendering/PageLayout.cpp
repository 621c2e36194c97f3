#include "Verrin/rendering/PageLayout.h"

#include "Verrin/rendering/BlockPainter.h"
#include "Verrin/rendering/FloatPicture.h"
#include "Verrin/rendering/MathAttachment.h"
#include "Verrin/rendering/PageColumn.h"
#include "Verrin/rendering/PicturePainter.h"
#include "Verrin/rendering/PictureSource.h"
#include "Verrin/rendering/PrintAttachment.h"
#include "Verrin/rendering/SharpRasters.h"
#include "Verrin/rendering/StrikeLines.h"
#include "Verrin/rendering/TableColumns.h"
#include "Verrin/rendering/TextAttributes.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

using Clock = std::chrono::steady_clock;

// No line of text is narrower than about four characters of body text (at
// zoom 1): deep nesting can push a paragraph's indent past the column, and
// Qt breaks a word letter by letter in time that grows with the square of
// its length.
constexpr double minimumLineWidth = 40;
// Lines of table cells and the pictures' own lines are as wide as their
// content, which is never narrower than its widest word.
constexpr double minimumCellWidth = 1;
// How long a paint may lay out the part it shows before it draws what is
// ready; the rest follows in slices.
constexpr std::chrono::milliseconds paintBudget{8};

double lineSpacing(const QTextBlockFormat& format)
{
    return format.lineHeightType() == QTextBlockFormat::LineDistanceHeight ? format.lineHeight() : 0;
}

std::shared_ptr<const RemoteImageAttachment> pictureOf(const QTextFormat& format)
{
    if (format.objectType() != TextObject::picture)
        return nullptr;
    return format.property(TextProperty::attachment).value<std::shared_ptr<const RemoteImageAttachment>>();
}

std::shared_ptr<const PrintAttachment> printedOf(const QTextFormat& format)
{
    if (format.objectType() != TextObject::printed)
        return nullptr;
    return format.property(TextProperty::attachment).value<std::shared_ptr<const PrintAttachment>>();
}

// The cell a row offset falls in: the last one starting at or before it.
// Cells start in text order, so a search finds it: every line of a row
// asks, and a row can have thousands of cells.
size_t cellAt(const TableRow& row, int offset)
{
    const auto after = std::upper_bound(row.cellStarts.begin(), row.cellStarts.end(), offset);
    return after == row.cellStarts.begin() ? 0 : size_t(after - row.cellStarts.begin() - 1);
}

// Whether `block` is a row of the table of `geometry`.
bool isRowOf(const QTextBlock& block, const TableGeometry* geometry)
{
    const TableRow* row = block.isValid() ? tableRow(block) : nullptr;
    return row && row->geometry.get() == geometry;
}

// The first row of the table whose row `block` is.
QTextBlock firstRow(QTextBlock block)
{
    const TableGeometry* geometry = tableRow(block)->geometry.get();
    while (isRowOf(block.previous(), geometry))
        block = block.previous();
    return block;
}

// A paragraph runs right to left when its first strong character does
// (Unicode's paragraph rule). Code keeps its own left-to-right order, and
// table rows and floated pictures keep their places.
bool runsRightToLeft(const QTextBlock& block)
{
    if (tableRow(block) || floatPicture(block))
        return false;
    if (const BlockDecoration* decoration = blockDecoration(block);
        decoration && std::holds_alternative<BlockDecoration::Code>(decoration->kind))
        return false;
    return block.text().isRightToLeft();
}

// A right-to-left paragraph aligns to its start on the right. A theme's
// "left" and "right" name the start and the end too (its sheets take
// "start" and "end" for them), so they follow the direction as well.
Qt::Alignment visualAlignment(Qt::Alignment alignment, bool rightToLeft)
{
    const Qt::Alignment horizontal = alignment & (Qt::AlignLeft | Qt::AlignRight);
    if (!rightToLeft || (horizontal != Qt::AlignLeft && horizontal != Qt::AlignRight))
        return alignment;
    const Qt::Alignment rest = alignment & ~(Qt::AlignLeft | Qt::AlignRight | Qt::AlignAbsolute);
    return rest | (horizontal == Qt::AlignLeft ? Qt::AlignRight : Qt::AlignLeft);
}

// A paragraph's tab stops as Qt takes them. They are given from the text
// container's edge, but Qt places a stop from the start of the line it is
// on: they are counted from where the first line starts (a list item's
// marker stands there, one list indent in when nested). Right to left, Qt
// measures them from the line's right edge but keeps their kinds as given,
// so a right tab would start its text at its stop rather than end it there:
// the kinds are swapped, and a list marker ends where it ends in a
// left-to-right item.
QList<QTextOption::Tab> lineTabs(const QTextBlockFormat& format, bool rightToLeft)
{
    const double firstLineStart = format.leftMargin() + format.textIndent();
    QList<QTextOption::Tab> tabs = format.tabPositions();
    for (QTextOption::Tab& tab : tabs) {
        tab.position -= firstLineStart;
        if (rightToLeft && tab.type == QTextOption::LeftTab)
            tab.type = QTextOption::RightTab;
        else if (rightToLeft && tab.type == QTextOption::RightTab)
            tab.type = QTextOption::LeftTab;
    }
    return tabs;
}

// Breaks `line` at `width` and places it at `position`. Qt's line breaking
// counts tab stops from the layout's edge, where drawing and the cursor
// count them from the line's start: a line that stood further in while it
// was broken would be measured short by that much, and its last words run
// past its width. It is broken at x 0, where the two agree, and moved after.
void placeLine(QTextLine& line, QPointF position, double width)
{
    line.setPosition(QPointF(0, position.y()));
    line.setLineWidth(width);
    line.setPosition(position);
}

// Draws the lines of `layout` that reach into `clip` from above or below,
// in whatever order they stand, as QTextLayout's own clip would draw them.
void drawLinesNear(QPainter& painter, const QTextLayout& layout, const QRectF& clip)
{
    const QPointF origin = layout.position();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const double top = origin.y() + line.y();
        if (top <= clip.bottom() && top + line.height() >= clip.top())
            line.draw(&painter, origin);
    }
}

QRectF linesRect(const QTextLayout& layout)
{
    QRectF rect;
    for (int i = 0; i < layout.lineCount(); ++i)
        rect |= layout.lineAt(i).rect();
    return rect.translated(layout.position());
}

}  // namespace

PageLayout::PageLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PageLayout::runSlice);
}

PageLayout::~PageLayout()
{
    // A retired layout may go on another thread: what it held there is let go.
    if (*m_self)
        retire();
}

void PageLayout::retire()
{
    m_timer.stop();
    withdrawSharpRasters();
    m_pictures = nullptr;
    *m_self = nullptr;
    blockSignals(true);
}

void PageLayout::setColumn(double widest)
{
    if (m_widestColumn == widest)
        return;
    m_widestColumn = widest;
    placeAgain();
}

double PageLayout::horizontalInset() const
{
    return m_widestColumn ? PageColumn::sideInset(std::max(document()->textWidth(), 0.0), *m_widestColumn) : 0;
}

double PageLayout::verticalInset() const
{
    return m_widestColumn ? PageColumn::verticalInset : 0;
}

void PageLayout::setPictureSource(PictureSource* source)
{
    withdrawSharpRasters();
    m_pictures = source;
    // The pictures asked for may stand otherwise in the new source (one
    // that failed is asked for again); the others look the same in both.
    int first = int(m_blocks.size());
    for (const auto& [picture, position] : std::as_const(m_picturePositions))
        if (const QTextBlock block = document()->findBlock(position); block.isValid()) {
            first = std::min(first, block.blockNumber());
            m_blocks[size_t(block.blockNumber())].valid = false;
        }
    m_picturePositions.clear();
    m_pictureRects.clear();
    if (first < int(m_blocks.size()))
        invalidateFrom(first, Invalidate::placesOnly);
    scheduleSlice(std::chrono::milliseconds(0));
}

void PageLayout::setPrinting(bool printing)
{
    if (m_printing == printing)
        return;
    m_printing = printing;
    m_columns.clear();
    invalidateFrom(0);
}

void PageLayout::setShapedText(ShapedText shaped)
{
    // Paragraphs laid out already keep what they kept; the setting is for
    // a layout that has laid out nothing yet.
    m_shapedText = shaped;
}

void PageLayout::setPaperHeight(std::optional<double> height)
{
    m_paperHeight = height && *height > 0 ? height : std::nullopt;
    invalidateFrom(0);
}

bool PageLayout::hasWidth() const
{
    return document()->textWidth() > 0;
}

double PageLayout::columnWidth() const
{
    return std::max(document()->textWidth() - 2 * horizontalInset(), minimumLineWidth);
}

void PageLayout::invalidateFrom(int blockNumber, Invalidate what)
{
    blockNumber = std::max(blockNumber, 0);
    if (what == Invalidate::linesAndPlaces)
        for (size_t i = size_t(blockNumber); i < m_blocks.size(); ++i)
            m_blocks[i].valid = false;
    // A paragraph under way keeps its lines when only places change; it
    // goes on if it comes to stand where it stood, at the same width.
    if (m_run && m_run->block >= blockNumber && what == Invalidate::linesAndPlaces)
        abandonRun();
    m_resume = std::min(m_resume, blockNumber);
}

void PageLayout::placeAgain()
{
    m_textWidth = document()->textWidth();
    // Blocks laid out for another column width are laid out again as they are placed.
    invalidateFrom(0, Invalidate::placesOnly);
    scheduleSlice(std::chrono::milliseconds(0));
}

void PageLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    const int count = document()->blockCount();
    const int characters = document()->characterCount();
    // Qt tells of a new page size as a change of the whole text.
    const bool sizeOnly = from == 0 && charsRemoved == 0 && charsAdded == characters && characters == m_characters
        && size_t(count) == m_blocks.size();
    m_characters = characters;
    if (sizeOnly) {
        if (document()->textWidth() != m_textWidth)
            placeAgain();
        return;
    }
    m_textWidth = document()->textWidth();
    const QTextBlock first = document()->findBlock(from);
    const int firstNumber = first.isValid() ? first.blockNumber() : std::max(count - 1, 0);
    if (m_run && m_run->block >= firstNumber)
        // The paragraph's text may have changed under its layout: Qt resets
        // that layout itself, and the next one starts afresh.
        m_run.reset();
    if (size_t(count) != m_blocks.size() || charsRemoved > 0) {
        m_blocks.resize(size_t(count));
        invalidateFrom(firstNumber);
        // Table geometries and pictures may have gone with the removed text.
        m_columns.clear();
        m_glow.clear();
        // Pictures after the change may stand elsewhere now; their next
        // layout tells where.
        m_picturePositions.removeIf([from](const auto& entry) { return entry.value().second >= from; });
        if (firstNumber == 0) {
            m_pictureRects.clear();
            m_measured.clear();
            m_rowNatural.clear();
        }
    } else {
        const QTextBlock last = document()->findBlock(from + charsAdded);
        const int lastNumber = last.isValid() ? last.blockNumber() : count - 1;
        for (int i = firstNumber; i <= lastNumber && i < count; ++i)
            m_blocks[size_t(i)].valid = false;
        invalidateFrom(firstNumber, Invalidate::placesOnly);
    }
    scheduleSlice(std::chrono::milliseconds(0));
}

void PageLayout::runBoundedSlice()
{
    const auto start = Clock::now();
    layoutUntil(start + sliceBudget);
    m_longestSlice = std::max(m_longestSlice, std::chrono::nanoseconds(Clock::now() - start));
}

void PageLayout::scheduleSlice(std::chrono::milliseconds delay)
{
    // A layout for paper is laid out whole when asked, on a thread that
    // may have no timers.
    if (m_printing)
        return;
    if (!m_timer.isActive() || m_timer.remainingTimeAsDuration() > delay)
        m_timer.start(delay);
}

void PageLayout::runSlice()
{
    if (!hasWidth())
        return;
    runBoundedSlice();
    if (!isComplete())
        scheduleSlice(sliceGap);
    else
        Q_EMIT layoutCompleted();
}

int PageLayout::placedCount() const
{
    // The paragraph under way shows the lines it has, once it stands where
    // the paragraphs before it end.
    return m_run && m_run->block == m_resume ? m_resume + 1 : m_resume;
}

bool PageLayout::isComplete() const
{
    return size_t(m_resume) >= m_blocks.size() && !m_run;
}

void PageLayout::layoutAll()
{
    if (!hasWidth())
        return;
    m_timer.stop();
    layoutUntil(Clock::time_point::max());
    Q_EMIT layoutCompleted();
}

void PageLayout::ensureLayout(int position)
{
    const QTextBlock block = document()->findBlock(position);
    const int number = block.isValid() ? block.blockNumber() : document()->blockCount() - 1;
    if (number >= m_resume)
        layoutUntil(Clock::time_point::max(), number);
}

double PageLayout::blockTop(int number) const
{
    return number == 0 ? verticalInset() : m_blocks[size_t(number - 1)].top + m_blocks[size_t(number - 1)].height;
}

double PageLayout::laidOutBottom() const
{
    return blockTop(placedCount());
}

void PageLayout::ensureLayoutDownTo(double y)
{
    if (!isComplete() && laidOutBottom() <= y)
        layoutUntil(Clock::time_point::max(), -1, y);
}

void PageLayout::relayoutFrom(int position)
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return;
    m_blocks[size_t(block.blockNumber())].valid = false;
    invalidateFrom(block.blockNumber(), Invalidate::placesOnly);
    scheduleSlice(std::chrono::milliseconds(0));
}

void PageLayout::layoutUntil(Clock::time_point deadline, int untilBlock, double untilY)
{
    if (!hasWidth() || m_layingOut)
        return;
    m_layingOut = true;
    if (m_blocks.size() != size_t(document()->blockCount()))
        m_blocks.resize(size_t(document()->blockCount()));
    int number = m_resume;
    QTextBlock block = document()->findBlockByNumber(number);
    const double firstTop = blockTop(number);
    double top = firstTop;
    // How far down the blocks placed again stood before.
    double formerBottom = firstTop;
    const double width = columnWidth();
    const QPointF origin(horizontalInset(), 0);
    bool placed = false;
    while (block.isValid()) {
        BlockGeometry& geometry = m_blocks[size_t(number)];
        formerBottom = std::max(formerBottom, geometry.top + geometry.height);
        if (m_run && m_run->block == number && (m_run->top != top || m_run->width != width))
            abandonRun();
        const bool underWay = m_run && m_run->block == number;
        if (underWay || !geometry.valid || geometry.width != width || m_paperHeight) {
            if (underWay)
                block.layout()->setPosition(origin + QPointF(0, top));
            else
                startLines(block, top, runsRightToLeft(block));
            const bool finished = continueLines(block, deadline, untilY);
            geometry.rightToLeft = m_run->rightToLeft;
            geometry.top = top;
            geometry.height = m_run->bottom + (finished ? block.blockFormat().bottomMargin() : 0);
            placed = true;
            if (!finished)
                break;
            m_run.reset();
            geometry.width = width;
            geometry.valid = true;
        } else if (geometry.top != top || block.layout()->position().x() != origin.x()) {
            block.layout()->setPosition(origin + QPointF(0, top));
        }
        geometry.top = top;
        top += geometry.height;
        block = block.next();
        ++number;
        m_resume = number;
        placed = true;
        if (untilBlock >= 0 ? number > untilBlock : untilY >= 0 ? top > untilY : Clock::now() >= deadline)
            break;
    }
    m_layingOut = false;
    if (!placed)
        return;
    const double bottom = laidOutBottom();
    Q_EMIT documentSizeChanged(documentSize());
    // What the layout placed is drawn again where it stands and where it
    // stood (the text after a picture that failed moves up, and leaves its
    // old place bare), after a paint that laid it out too: a paint draws
    // only its own region, which may be less than the rectangle it tells.
    Q_EMIT update(QRectF(0, firstTop, document()->textWidth(), std::max(bottom, formerBottom) - firstTop + 1));
}

void PageLayout::startLines(const QTextBlock& block, double top, bool rightToLeft)
{
    // A paragraph further down that was under way starts again when it is reached.
    if (m_run)
        abandonRun();
    QTextLayout& layout = *block.layout();
    const QTextBlockFormat format = block.blockFormat();
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(visualAlignment(format.alignment(), rightToLeft));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (!format.tabPositions().isEmpty())
        option.setTabs(lineTabs(format, rightToLeft));
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setPosition(QPointF(horizontalInset(), top));
    m_glow.forget(block);
    // A code paragraph's tokens and a list item's marker are coloured by its
    // layout where they share runs with the text around them; coloured strike
    // lines are painted here, not by Qt in the text's colour.
    QList<QTextLayout::FormatRange> formats = laidOverFormats(block);
    formats += strikeOverrides(block);
    if (!formats.isEmpty() || !layout.formats().isEmpty())
        layout.setFormats(formats);
    LineRun run;
    run.block = block.blockNumber();
    run.top = top;
    run.width = columnWidth();
    run.rightToLeft = rightToLeft;
    run.y = format.topMargin();
    run.bottom = format.topMargin();
    if (const TableRow* row = tableRow(block))
        run.cellBottom.assign(std::max<size_t>(row->cellStarts.size(), 1), -1);
    if (block.length() > maxUnbreakableRun)
        run.longRuns = longUnbreakableRuns(block.text());
    m_run = std::move(run);
    ++m_paragraphLayouts;
    layout.setCacheEnabled(m_shapedText == ShapedText::kept);
    layout.beginLayout();
}

bool PageLayout::continueLines(const QTextBlock& block, Clock::time_point deadline, double untilY)
{
    QTextLayout& layout = *block.layout();
    LineRun& run = *m_run;
    const bool row = tableRow(block) != nullptr;
    const bool floated = !row && floatPicture(block) != nullptr;
    for (bool first = true;; first = false) {
        // At least one line a call, so that every slice gets somewhere. The
        // lines of a paragraph go down (a row's cells go back up), so a
        // paint stops below what it shows.
        const bool shown = untilY >= 0 && !row && run.top + run.bottom > untilY;
        if (!first && (shown || Clock::now() >= deadline)) {
            // The shaped text must outlive the paints until the next slice.
            layout.setCacheEnabled(true);
            return false;
        }
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        chooseWrap(layout, run, line.textStart());
        line.setLeadingIncluded(true);
        if (row)
            placeLineRow(line, block, run);
        else if (floated)
            placeLineFloat(line, block, run);
        else
            placeLinePlain(line, block, run);
    }
    layout.setCacheEnabled(m_shapedText == ShapedText::kept);
    layout.endLayout();
    const_cast<QTextBlock&>(block).setLineCount(layout.lineCount());
    return true;
}

void PageLayout::abandonRun()
{
    // The paragraph is laid out from its start next time.
    const QTextBlock block = document()->findBlockByNumber(m_run->block);
    m_run.reset();
    if (block.isValid()) {
        block.layout()->setCacheEnabled(false);
        block.layout()->endLayout();
    }
}

void PageLayout::chooseWrap(QTextLayout& layout, LineRun& run, int position)
{
    // Lines start further on each time, so runs behind them are done with.
    // Near a run's end, what is left of it is short enough to wrap at word
    // boundaries, keeping the words after it whole.
    const std::vector<UnbreakableRun>& runs = run.longRuns;
    while (run.nextLongRun < runs.size() && runs[run.nextLongRun].end - position <= maxUnbreakableRun)
        ++run.nextLongRun;
    const bool anywhere = run.nextLongRun < runs.size() && runs[run.nextLongRun].start <= position;
    if (anywhere == run.wrapsAnywhere)
        return;
    run.wrapsAnywhere = anywhere;
    QTextOption option = layout.textOption();
    option.setWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
}

// A line that would cross the bottom of a paper page starts the next page.
double PageLayout::pushToPage(double y, double height, double top) const
{
    if (!m_paperHeight || height > *m_paperHeight)
        return y;
    const double page = *m_paperHeight;
    const double absolute = top + y;
    const double pageTop = std::floor(absolute / page) * page;
    if (absolute + height <= pageTop + page)
        return y;
    // Line positions are kept in 64ths of a pixel; one more keeps the line
    // from rounding back onto the page above.
    return pageTop + page - top + 1.0 / 64;
}

void PageLayout::placeLinePlain(QTextLine& line, const QTextBlock& block, LineRun& run)
{
    const QTextBlockFormat format = block.blockFormat();
    // Right to left, the indent (and a list marker hanging into it) is on the right.
    const double left = run.rightToLeft ? format.rightMargin() : format.leftMargin();
    const double width = columnWidth() - format.leftMargin() - format.rightMargin();
    const BlockDecoration* decoration = blockDecoration(block);
    const double narrowest = minimumLineWidth * (decoration ? decoration->zoom : 1);
    const double indent = run.first ? format.textIndent() : 0;
    const double x = run.rightToLeft ? left : left + indent;
    placeLine(line, QPointF(x, run.y), std::max(width - indent, narrowest));
    const double placed = pushToPage(run.y, line.height(), run.top);
    if (placed != run.y)
        line.setPosition(QPointF(x, placed));
    run.bottom = placed + line.height();
    run.y = run.bottom + lineSpacing(format);
    run.first = false;
}

void PageLayout::placeLineRow(QTextLine& line, const QTextBlock& block, LineRun& run)
{
    const TableRow& row = *tableRow(block);
    const QTextBlockFormat format = block.blockFormat();
    const double left = format.leftMargin();
    const TablePlace place = tablePlace(row, format);
    const TableColumns& table = place.columns;
    const double z = row.geometry->zoom;
    const double rowTop = format.topMargin();
    const int offset = line.textStart();
    if (table.width.empty()) {
        placeLine(line, QPointF(left, run.bottom), columnWidth() - left);
        run.bottom += line.height() + lineSpacing(format);
        return;
    }
    const size_t cell = cellAt(row, offset);
    const size_t column = std::min(table.width.size() - 1, cell);
    const bool firstLine = column < row.cellStarts.size() && offset == row.cellStarts[column];
    const double y = firstLine ? rowTop + 7 * z : (run.cellBottom[cell] >= 0 ? run.cellBottom[cell] : rowTop);
    const double inner = table.width[column] - 24 * z;
    double x = left + table.x[column] + 12 * z + place.window.shift;
    double width = inner;
    const std::vector<double>& naturalWidths = cellNatural(row);
    const double content = (column < naturalWidths.size() ? naturalWidths[column] : inner) + 1;
    const Qt::Alignment alignment =
        column < row.geometry->alignments.size() ? row.geometry->alignments[column] : Qt::AlignLeft;
    if (content < inner && (alignment & Qt::AlignHCenter)) {
        x += std::round((inner - content) / 2);
        width = content;
    } else if (content < inner && (alignment & Qt::AlignRight)) {
        x += inner - content;
        width = content;
    }
    placeLine(line, QPointF(x, y), std::max(width, minimumCellWidth));
    run.cellBottom[cell] = y + line.height() + lineSpacing(format);
    run.bottom = std::max(run.bottom, y + line.height());
}

void PageLayout::placeLineFloat(QTextLine& line, const QTextBlock& block, LineRun& run)
{
    const FloatPicture& picture = *floatPicture(block);
    const QTextBlockFormat format = block.blockFormat();
    const double left = format.leftMargin();
    const double width = columnWidth() - left - format.rightMargin();
    const double gap = picture.gap;
    if (line.textStart() == 0) {
        // The picture's own line, against the right edge, as wide as the
        // paragraph's first character (the picture, or what stands in for
        // it on paper).
        const QSizeF size = attachmentBounds(block.position(), charFormatAt(*document(), block.position())).size();
        placeLine(line, QPointF(left + width - size.width(), format.topMargin()),
                  std::max(size.width(), minimumCellWidth));
        run.picture = QRectF(left + width - size.width(), format.topMargin(), size.width(),
                             std::max(size.height(), line.height()));
        run.textBottom = -1;
        run.bottom = std::max(run.bottom, run.picture.bottom());
        return;
    }
    double y = run.textBottom >= 0 ? run.textBottom : run.picture.top();
    double lineWidth = width;
    const double room = run.picture.left() - gap - left;
    if (room > 4 * gap) {
        if (run.picture.bottom() > y)
            lineWidth = room;
    } else {
        y = std::max(y, run.picture.bottom() + gap);
    }
    const BlockDecoration* decoration = blockDecoration(block);
    placeLine(line, QPointF(left, y), std::max(lineWidth, minimumLineWidth * (decoration ? decoration->zoom : 1)));
    run.textBottom = y + line.height() + lineSpacing(format);
    run.bottom = std::max(run.bottom, y + line.height());
}

const TableColumns& PageLayout::columns(const TableGeometry& geometry, double available) const
{
    auto& cached = m_columns[&geometry];
    if (!cached.second || cached.first != available)
        cached = {available, std::make_shared<TableColumns>(columnLayout(measured(geometry), available,
                                                                         m_printing ? TableFit::room : TableFit::words))};
    return *cached.second;
}

double PageLayout::tableRoom(const QTextBlockFormat& format) const
{
    return columnWidth() - format.leftMargin() - format.rightMargin();
}

PageLayout::TablePlace PageLayout::tablePlace(const TableRow& row, const QTextBlockFormat& format) const
{
    const double room = tableRoom(format);
    const TableColumns& table = columns(*row.geometry, room);
    const double beside = horizontalInset() - PageColumn::minimumSideInset;
    return {table, tableWindow(table, row.geometry->centered, room, beside, m_tableOffsets.value(row.geometry.get()))};
}

bool PageLayout::scrollTableAt(const QPointF& point, double dx)
{
    const std::optional<int> position = blockPositionAt(point.y());
    if (!position)
        return false;
    const QTextBlock block = document()->findBlock(*position);
    const TableRow* row = tableRow(block);
    if (!row)
        return false;
    const TableWindow before = tablePlace(*row, block.blockFormat()).window;
    const double left = horizontalInset() + block.blockFormat().leftMargin() + before.left;
    if (!before.scrolls() || point.x() < left || point.x() > left + before.width)
        return false;
    const TableGeometry* geometry = row->geometry.get();
    const double offset = std::clamp(m_tableOffsets.value(geometry) + dx, 0.0, before.scrollRange);
    m_tableOffsets.insert(geometry, offset);
    const double shift = tablePlace(*row, block.blockFormat()).window.shift - before.shift;
    if (shift == 0)
        return true;
    // Only the cells move: every line of the table's rows, by the same amount.
    double top = INFINITY;
    double bottom = -INFINITY;
    for (QTextBlock each = firstRow(block); isRowOf(each, geometry); each = each.next()) {
        QTextLayout& layout = *each.layout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            QTextLine line = layout.lineAt(i);
            line.setPosition(line.position() + QPointF(shift, 0));
        }
        m_glow.forget(each);
        if (size_t(each.blockNumber()) < m_blocks.size()) {
            const BlockGeometry& placed = m_blocks[size_t(each.blockNumber())];
            top = std::min(top, placed.top);
            bottom = std::max(bottom, placed.top + placed.height);
        }
    }
    if (top < bottom)
        Q_EMIT update(QRectF(0, top, document()->textWidth(), bottom - top));
    return true;
}

double PageLayout::attachmentRoom(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    const QTextBlockFormat format = block.blockFormat();
    const double room = columnWidth() - format.leftMargin() - format.rightMargin();
    const TableRow* row = tableRow(block);
    if (!row)
        return room;
    const TableColumns& table = columns(*row->geometry, tableRoom(format));
    if (table.width.empty())
        return room;
    const size_t column = std::min(table.width.size() - 1, cellAt(*row, position - block.position()));
    return table.width[column] - 24 * row->geometry->zoom;
}

QRectF PageLayout::attachmentBounds(int position, const QTextFormat& format)
{
    if (const auto picture = pictureOf(format)) {
        const PictureState state = m_pictures ? m_pictures->state(*picture) : PictureState{};
        const bool loads = state.image.isNull() && !state.failed;
        // A video is laid out again when its player learns its size.
        if (m_pictures && (loads || picture->video) && !m_picturePositions.contains(picture.get())) {
            m_picturePositions.insert(picture.get(), {picture, position});
            if (loads) {
                const RemoteImageAttachment* key = picture.get();
                m_pictures->load(picture, [self = m_self, key] {
                    if (*self)
                        (*self)->pictureArrived(key);
                });
            }
        }
        return pictureBounds(*picture, state, attachmentRoom(position));
    }
    if (format.objectType() == TextObject::formula) {
        const auto formula = format.property(TextProperty::attachment).value<std::shared_ptr<const MathAttachment>>();
        if (formula)
            return QRectF(0, -formula->piece.descent, formula->piece.width,
                          formula->piece.ascent + formula->piece.descent);
    }
    if (const auto printed = printedOf(format))
        return printed->bounds(attachmentRoom(position));
    return {};
}

void PageLayout::pictureArrived(const RemoteImageAttachment* attachment)
{
    const auto found = m_picturePositions.constFind(attachment);
    if (found == m_picturePositions.constEnd())
        return;
    const int position = found->second;
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || pictureOf(charFormatAt(*document(), position)).get() != attachment)
        return;
    if (tableRow(block) && m_pictures) {
        // Cell widths were measured with the placeholder's width.
        constexpr double unlimited = 1e9;
        const double before = pictureBounds(*attachment, PictureState{}, unlimited).width();
        const double after = pictureBounds(*attachment, m_pictures->state(*attachment), unlimited).width();
        if (after != before)
            remeasureTable(block, position, after - before);
    }
    m_blocks[size_t(block.blockNumber())].valid = false;
    invalidateFrom(block.blockNumber(), Invalidate::placesOnly);
    scheduleSlice(std::chrono::milliseconds(0));
}

void PageLayout::remeasureTable(const QTextBlock& block, int position, double change)
{
    const TableRow& row = *tableRow(block);
    const TableGeometry& original = *row.geometry;
    std::vector<double> natural = cellNatural(row);
    const size_t cell = cellAt(row, position - block.position());
    if (cell >= natural.size())
        return;
    natural[cell] = std::max(std::ceil(natural[cell] + change), 0.0);
    const double changedCell = natural[cell];
    m_rowNatural.insert(&row, std::move(natural));

    // The table's rows stand together; its columns take the widest cells again.
    const QTextBlock first = firstRow(block);
    std::vector<double> columnNatural(original.natural.size(), 0);
    for (QTextBlock each = first; isRowOf(each, &original); each = each.next()) {
        const std::vector<double>& widths = cellNatural(*tableRow(each));
        for (size_t c = 0; c < columnNatural.size() && c < widths.size(); ++c)
            columnNatural[c] = std::max(columnNatural[c], widths[c]);
        m_blocks[size_t(each.blockNumber())].valid = false;
    }
    std::vector<double> minimum = measured(original).minimum;
    if (cell < minimum.size())
        minimum[cell] = std::max(std::min(minimum[cell], columnNatural[cell]), changedCell);
    m_measured.insert(&original, std::make_shared<const TableGeometry>(original.alignments, std::move(columnNatural),
                                                                       std::move(minimum), original.zoom,
                                                                       original.rowCount, original.centered));
    m_columns.remove(&original);
    invalidateFrom(first.blockNumber(), Invalidate::placesOnly);
}

const TableGeometry& PageLayout::measured(const TableGeometry& geometry) const
{
    const auto found = m_measured.constFind(&geometry);
    return found != m_measured.constEnd() ? **found : geometry;
}

const std::vector<double>& PageLayout::cellNatural(const TableRow& row) const
{
    const auto found = m_rowNatural.constFind(&row);
    return found != m_rowNatural.constEnd() ? *found : row.cellNatural;
}

void PageLayout::resizeInlineObject(QTextInlineObject item, int position, const QTextFormat& format)
{
    const QRectF bounds = attachmentBounds(position, format);
    item.setWidth(bounds.width());
    item.setAscent(bounds.height() + bounds.top());
    item.setDescent(-bounds.top());
}

void PageLayout::drawInlineObject(QPainter* painter, const QRectF& rect, QTextInlineObject, int position,
                                  const QTextFormat& format)
{
    const BlockDecoration* decoration = blockDecoration(document()->findBlock(position));
    const Theme& theme = decoration ? decoration->theme() : Theme::standard();
    if (format.objectType() == TextObject::formula) {
        const auto formula = format.property(TextProperty::attachment).value<std::shared_ptr<const MathAttachment>>();
        if (formula)
            drawMathAttachment(*painter, *formula, QPointF(rect.left(), rect.top() + formula->piece.ascent), theme);
        return;
    }
    if (const auto printed = printedOf(format)) {
        if (printed->drawing) {
            painter->save();
            printed->drawing(*painter, rect);
            painter->restore();
        }
        return;
    }
    const auto picture = pictureOf(format);
    if (!picture)
        return;
    PictureState state = m_pictures ? m_pictures->state(*picture) : PictureState{};
    if (!m_paintingGlow && m_pictures)
        m_pictureRects.insert(picture.get(), {picture, rect});
    // A frame of an animated picture is shown as it is, scaled: an averaged
    // copy of each would come only after the frame has gone.
    if ((state.vector || state.raster) && !picture->video && !state.image.isNull()
        && !(m_pictures && m_pictures->showsFrame(*picture)))
        state.image = shownRaster(*painter, rect, picture, state);
    paintPicture(*painter, rect, *picture, state, theme, m_spinnerPhase);
}

QImage PageLayout::shownRaster(const QPainter& painter, const QRectF& rect,
                               const std::shared_ptr<const RemoteImageAttachment>& picture, const PictureState& state)
{
    SharpRasters* rasters = m_pictures->sharpRasters();
    // A picture drawn into a glow is not where it stands.
    if (!rasters || m_paintingGlow)
        return state.image;
    m_sharpPlaces.insert(picture.get(), {picture, rect});
    const RemoteImageAttachment* key = picture.get();
    auto arrived = [self = m_self, key] {
        if (*self)
            (*self)->sharpRasterArrived(key);
    };
    const QSize pixels = devicePixels(painter, rect);
    if (state.vector)
        return rasters->raster(key, state.vector, pixels, state.image, std::move(arrived));
    return rasters->raster(key, state.raster, pixels, std::move(arrived));
}

void PageLayout::sharpRasterArrived(const RemoteImageAttachment* picture)
{
    if (const auto found = m_sharpPlaces.constFind(picture); found != m_sharpPlaces.constEnd())
        Q_EMIT update(found->second);
}

void PageLayout::setVisibleArea(const QRectF& area)
{
    SharpRasters* rasters = m_pictures ? m_pictures->sharpRasters() : nullptr;
    for (auto place = m_sharpPlaces.begin(); place != m_sharpPlaces.end();) {
        if (place->second.intersects(area)) {
            ++place;
            continue;
        }
        if (rasters)
            rasters->withdraw(place.key());
        place = m_sharpPlaces.erase(place);
    }
}

void PageLayout::withdrawSharpRasters()
{
    if (SharpRasters* rasters = m_pictures ? m_pictures->sharpRasters() : nullptr)
        for (auto place = m_sharpPlaces.cbegin(); place != m_sharpPlaces.cend(); ++place)
            rasters->withdraw(place.key());
    m_sharpPlaces.clear();
}

void PageLayout::draw(QPainter* painter, const PaintContext& context)
{
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(0, 0, document()->textWidth(), documentSize().height());
    // What the paint shows is laid out first, within its budget.
    if (!isComplete() && laidOutBottom() <= clip.bottom()) {
        layoutUntil(Clock::now() + paintBudget, -1, clip.bottom());
        if (!isComplete())
            scheduleSlice(sliceGap);
    }
    const int shown = placedCount();
    const auto first = std::upper_bound(m_blocks.begin(), m_blocks.begin() + shown, clip.top(),
                                        [](double y, const BlockGeometry& block) { return y < block.top + block.height; });
    QTextBlock block = document()->findBlockByNumber(int(first - m_blocks.begin()));
    for (; block.isValid() && block.blockNumber() < shown; block = block.next()) {
        // The clip's bottom edge is outside it: a paragraph starting there shows nothing.
        if (m_blocks[size_t(block.blockNumber())].top >= clip.bottom())
            break;
        paintBlock(*painter, block, context);
    }
}

void PageLayout::paintBlock(QPainter& painter, const QTextBlock& block, const PaintContext& context)
{
    const QTextLayout& layout = *block.layout();
    const BlockGeometry& geometry = m_blocks[size_t(block.blockNumber())];
    const TableRow* row = tableRow(block);
    std::optional<TablePlace> place;
    painter.save();
    if (row) {
        place.emplace(tablePlace(*row, block.blockFormat()));
        // A table that scrolls sideways shows only its window (and the frame's stroke).
        if (place->window.scrolls())
            painter.setClipRect(QRectF(horizontalInset() + block.blockFormat().leftMargin() + place->window.left - 1,
                                       geometry.top, place->window.width + 2, geometry.height),
                                Qt::IntersectClip);
    }
    if (const BlockDecoration* decoration = blockDecoration(block); decoration && !decoration->isTrivial()) {
        BlockFrame frame{linesRect(layout), geometry.top, geometry.top + geometry.height, horizontalInset(),
                         horizontalInset() + columnWidth(), geometry.rightToLeft};
        std::optional<TableColumns> shown;
        if (place) {
            shown = place->columns;
            shown->left += place->window.shift;
            for (double& x : shown->x)
                x += place->window.shift;
        }
        paintBlockDecoration(painter, block, *decoration, frame, shown ? &*shown : nullptr);
    }
    QList<QTextLayout::FormatRange> selections;
    const int start = block.position();
    const int end = start + block.length();
    for (const Selection& selection : context.selections) {
        const int from = std::max(selection.cursor.selectionStart(), start);
        const int to = std::min(selection.cursor.selectionEnd(), end);
        if (from < to)
            selections.append({from - start, to - from, selection.format});
    }
    if (const auto glow = TextGlow::lookOf(block)) {
        m_paintingGlow = true;
        m_glow.paint(painter, block, *glow, context.clip);
        m_paintingGlow = false;
    }
    painter.setPen(context.palette.color(QPalette::Text));
    // QTextLayout skips the lines after the first one below the clip, which
    // only holds while lines run downwards; table cells and the text beside
    // a floated picture go back up, so those paragraphs are drawn whole
    // (the painter's own clip still keeps it to the area asked for).
    const bool linesGoDown = !row && !floatPicture(block);
    // Where the shaped text is kept, drawing a line leaves nothing to free,
    // and such a paragraph draws only its lines near the clip: a page's
    // picture paints a tall row once for each of its strips.
    if (!linesGoDown && selections.isEmpty() && context.clip.isValid() && layout.cacheEnabled())
        drawLinesNear(painter, layout, context.clip);
    else
        layout.draw(&painter, QPointF(0, 0), selections, linesGoDown ? context.clip : QRectF());
    paintStrikeLines(painter, block);
    if (context.cursorPosition >= start && context.cursorPosition < end)
        layout.drawCursor(&painter, QPointF(0, 0), context.cursorPosition - start, 1);
    if (place && place->window.scrolls() && row->index == row->geometry->rowCount - 1)
        paintTableScroller(painter, block, *place);
    painter.restore();
}

void PageLayout::paintTableScroller(QPainter& painter, const QTextBlock& block, const TablePlace& place) const
{
    // A thin bar just under the table's frame: how much of it shows, and where.
    const TableWindow& window = place.window;
    const double z = tableRow(block)->geometry->zoom;
    const double thickness = 3 * z;
    const double thumb = std::max(window.width * window.width / place.columns.total, 4 * thickness);
    const double scrolled = window.left - place.columns.left - window.shift;
    const double x = horizontalInset() + block.blockFormat().leftMargin() + window.left
        + (window.width - thumb) * scrolled / window.scrollRange;
    const double y = linesRect(*block.layout()).bottom() + 7 * z + 3 * z;
    const BlockDecoration* decoration = blockDecoration(block);
    const Theme& theme = decoration ? decoration->theme() : Theme::standard();
    QColor color = theme.resolved(theme.secondary);
    color.setAlphaF(0.45f);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(x, y, thumb, thickness), thickness / 2, thickness / 2);
}

std::vector<QRectF> PageLayout::loadingPictures(const QRectF& area) const
{
    std::vector<QRectF> rects;
    if (!m_pictures)
        return rects;
    for (const auto& [picture, rect] : m_pictureRects) {
        const PictureState state = m_pictures->state(*picture);
        if (state.image.isNull() && !state.failed && rect.intersects(area))
            rects.push_back(rect);
    }
    return rects;
}

std::vector<PageLayout::PlacedPicture> PageLayout::picturesIn(const QRectF& area) const
{
    std::vector<PlacedPicture> placed;
    if (!m_pictures)
        return placed;
    for (const auto& [picture, rect] : m_pictureRects)
        if (rect.intersects(area))
            placed.push_back({picture, rect});
    return placed;
}

std::vector<PageLayout::PlacedPicture> PageLayout::movingPictures(const QRectF& area) const
{
    std::vector<PlacedPicture> placed = picturesIn(area);
    std::erase_if(placed, [this](const PlacedPicture& picture) { return !m_pictures->state(*picture.attachment).animation; });
    return placed;
}

std::vector<PageLayout::PlacedPicture> PageLayout::animatedVectors(const QRectF& area) const
{
    std::vector<PlacedPicture> placed = picturesIn(area);
    std::erase_if(placed, [this](const PlacedPicture& picture) {
        const PictureState state = m_pictures->state(*picture.attachment);
        return !state.vector || !state.vector->isAnimated() || state.image.isNull();
    });
    return placed;
}

void PageLayout::setSpinnerPhase(double phase)
{
    m_spinnerPhase = phase - std::floor(phase);
}

int PageLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    if (placedCount() == 0)
        return -1;
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.begin() + placedCount(), point.y(),
                                        [](double y, const BlockGeometry& block) { return y < block.top; });
    const int number = std::max(int(after - m_blocks.begin()) - 1, 0);
    const QTextBlock block = document()->findBlockByNumber(number);
    const QTextLayout& layout = *block.layout();
    if (layout.lineCount() == 0)
        return accuracy == Qt::ExactHit ? -1 : block.position();
    const QPointF local = point - layout.position();
    // Lines can stand side by side (table cells), so the nearest line is the
    // one closest vertically, then horizontally.
    int best = 0;
    std::pair<double, double> bestDistance{INFINITY, INFINITY};
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QRectF rect = layout.lineAt(i).rect();
        const double dy = local.y() < rect.top() ? rect.top() - local.y() : std::max(local.y() - rect.bottom(), 0.0);
        const double dx = local.x() < rect.left() ? rect.left() - local.x() : std::max(local.x() - rect.right(), 0.0);
        if (std::pair(dy, dx) < bestDistance) {
            bestDistance = {dy, dx};
            best = i;
        }
    }
    const QTextLine line = layout.lineAt(best);
    if (accuracy == Qt::ExactHit) {
        if (!line.naturalTextRect().contains(local))
            return -1;
        return block.position() + line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
    }
    return block.position() + line.xToCursor(local.x());
}

int PageLayout::pageCount() const
{
    if (!m_paperHeight)
        return 1;
    return std::max(1, int(std::ceil(documentSize().height() / *m_paperHeight)));
}

QSizeF PageLayout::documentSize() const
{
    // Asked before anything is placed, a first slice gives what the guess
    // below stands on.
    if (m_resume == 0 && !m_run && !m_layingOut && hasWidth())
        const_cast<PageLayout*>(this)->runBoundedSlice();
    const double bottom = laidOutBottom();
    // The part not laid out yet is guessed from the part that is, by
    // length, so the scroller does not jump when the slices finish: from
    // the paragraphs placed whole, or the lines of the first one so far.
    const QTextBlock next = document()->findBlockByNumber(m_resume);
    double placedBottom = blockTop(m_resume);
    int placed = next.isValid() ? next.position() : 0;
    if (m_resume == 0 && placedCount() > 0 && next.layout()->lineCount() > 0) {
        const QTextLine last = next.layout()->lineAt(next.layout()->lineCount() - 1);
        placed = last.textStart() + last.textLength();
        placedBottom = bottom + next.blockFormat().bottomMargin();
    }
    double guessed = bottom;
    if (next.isValid() && placed > 0)
        guessed = std::max(bottom, placedBottom
            + (placedBottom - verticalInset()) / placed * (document()->characterCount() - placed));
    return {document()->textWidth(), guessed + verticalInset()};
}

QRectF PageLayout::frameBoundingRect(QTextFrame*) const
{
    return {QPointF(0, 0), documentSize()};
}

QRectF PageLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (!block.isValid())
        return {};
    // Asked for a paragraph not laid out yet (the cursor, scrolling to it),
    // the layout catches up first.
    if (block.blockNumber() >= m_resume)
        const_cast<PageLayout*>(this)->ensureLayout(block.position());
    if (size_t(block.blockNumber()) >= m_blocks.size())
        return {};
    const BlockGeometry& geometry = m_blocks[size_t(block.blockNumber())];
    // From where its layout stands, in the centred column: the text view
    // places the cursor and repaints a selection from this corner.
    const double left = horizontalInset();
    return {left, geometry.top, std::max(document()->textWidth() - left, 0.0), geometry.height};
}

std::optional<int> PageLayout::blockPositionAt(double y) const
{
    if (placedCount() == 0)
        return std::nullopt;
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.begin() + placedCount(), y,
                                        [](double value, const BlockGeometry& block) { return value < block.top; });
    if (after == m_blocks.begin())
        return std::nullopt;
    const auto& geometry = *(after - 1);
    if (y >= geometry.top + geometry.height)
        return std::nullopt;
    return document()->findBlockByNumber(int(after - m_blocks.begin()) - 1).position();
}

}  // namespace verrin
