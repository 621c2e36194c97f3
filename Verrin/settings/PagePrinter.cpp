/*
 * Turns a page's content into sheets for a printer or a PDF. layOut renders the blocks into one
 * text document, a single tall column measured in points, has its pictures prepared and lets
 * paginate divide the column into spans, one for each sheet. The resulting Pages object draws the
 * same column once for each span, shifted and clipped to that slice, with the chosen lines in the
 * margins. makePDF runs both steps into memory, and writePDF stores the bytes. layOut and makePDF
 * report failure by throwing PrintError, writePDF by its return value.
 */
#include "Verrin/settings/PagePrinter.h"

#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/ImageCache.h"
#include "Verrin/rendering/LightAppearance.h"
#include "Verrin/rendering/PageLayout.h"
#include "Verrin/rendering/TextAttributes.h"
#include "Verrin/settings/PrintPictures.h"
#include "Verrin/settings/PrintText.h"
#include "base/Settings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace verrin {

QString PrintError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::paperTooSmall:
        return QCoreApplication::translate("PagePrinter", "The paper is too small to print on.");
    case Kind::tooManyPages:
        return QCoreApplication::translate("PagePrinter", "This page is too long to print: it would take more than %1 pages.")
            .arg(QLocale().toString(PagePrinter::maxPages));
    case Kind::noPDF:
        return QCoreApplication::translate("PagePrinter", "The PDF could not be made.");
    }
    return {};
}

namespace PagePrinter {

namespace {

// A box whose bottom lies this little below the page's end still fits.
constexpr double fitTolerance = 0.5;
// A break inside a block lies more than this below the page's start, so
// that every page moves on.
constexpr double leastProgress = 1;

// Step back over the headings right before box `i` that start below `top`:
// where the page ends so that they move on with the box.
double cutAbove(const std::vector<Box>& boxes, size_t i, double top)
{
    // With text at 0 to 60, a heading at 60 to 80 and box `i` at 80 to 150, a page from 0 ends at
    // 60. A heading that already starts the page is not carried along again: the cut would equal
    // `top` and the page would be empty.
    double cut = boxes[i].minY;
    for (size_t j = i; j > 0 && boxes[j - 1].isHeading && boxes[j - 1].minY > top; --j)
        cut = boxes[j - 1].minY;
    return cut;
}

// The lowest line bottom of `box` that fits on a page from `top`, else a hard cut.
double cutInside(const Box& box, double top, double height)
{
    // A negative cut means no line fits. On a page from 0 of height 700, line bottoms 300, 650 and
    // 710 give 650; a single line of height 900 gives the hard cut at 700, which goes through it.
    double cut = -1;
    for (double bottom : box.lineBottoms)
        if (bottom > top + leastProgress && bottom - top <= height)
            cut = std::max(cut, bottom);
    return cut >= 0 ? cut : top + height;
}

// The bottoms of the lines of `block` that no other line of it crosses:
// all of them in a paragraph, and in a table row or beside a floated
// picture those where every cell's or the picture's lines end together.
std::vector<double> breakPoints(const QTextBlock& block)
{
    const QTextLayout& layout = *block.layout();
    std::vector<std::pair<double, double>> lines;
    lines.reserve(size_t(layout.lineCount()));
    for (int i = 0; i < layout.lineCount(); ++i) {
        // A line's rectangle is relative to its layout; shifted by the layout's position, it can
        // be compared with the page's start in cutInside.
        const QRectF rect = layout.lineAt(i).rect().translated(layout.position());
        lines.emplace_back(rect.top(), rect.bottom());
    }
    std::sort(lines.begin(), lines.end());
    std::vector<double> bottoms;
    double reach = -INFINITY;
    for (size_t i = 0; i < lines.size(); ++i) {
        reach = std::max(reach, lines[i].second);
        if (i + 1 == lines.size() || lines[i + 1].first >= reach)
            bottoms.push_back(reach);
    }
    return bottoms;
}

std::vector<Box> boxes(const QTextDocument& text, PageLayout& layout)
{
    std::vector<Box> boxes;
    boxes.reserve(size_t(text.blockCount()));
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout.blockBoundingRect(block);
        // A block's length counts its separator, so an empty block has length 1 and no character
        // to take a format from.
        const QTextCharFormat first = block.length() > 1 ? charFormatAt(text, block.position()) : QTextCharFormat();
        // A picture stays with the caption under it.
        if (first.hasProperty(TextProperty::pictureCaption) && !boxes.empty())
            boxes.back().isHeading = true;
        // In a box, isHeading means "stays with the next box". It is set here for headings and
        // above for the box before a caption, and cutAbove treats both alike.
        boxes.push_back({rect.top(), rect.bottom(), first.hasProperty(TextProperty::markdownHeading),
                         breakPoints(block)});
    }
    return boxes;
}

constexpr double edgeTolerance = 1.0 / 64;

bool marginSetting(const Options& options, const QString& key)
{
    return options.settings ? boolSetting(*options.settings, key) : boolSetting(key);
}

}  // namespace

std::vector<Span> paginate(const std::vector<Box>& boxes, double height)
{
    std::vector<Span> spans;
    // Written as a negation so that a height that is not a number is refused too.
    if (boxes.empty() || !(height > 0))
        return spans;
    double top = 0;
    // `i` moves on only when the box fits; after a cut the same box is tried again from the new
    // page's start. With height 100, a box at 80 to 150 under a heading at 60 ends the first page
    // at 60, then fits on the second, since 150 less 60 is 90.
    for (size_t i = 0; i < boxes.size();) {
        const Box& box = boxes[i];
        if (box.maxY - top <= height + fitTolerance) {
            ++i;
            continue;
        }
        // A box that starts below the page's start and is no taller than a page moves on whole.
        // One that is taller, or already starts the page or an earlier one, is cut between its
        // lines. Both cuts lie below `top`, which is what lets the loop end.
        const double cut = top < box.minY && box.maxY - box.minY <= height ? cutAbove(boxes, i, top)
                                                                            : cutInside(box, top, height);
        spans.push_back({top, cut});
        top = cut;
    }
    const double last = boxes.back().maxY;
    // The rest of the column becomes the last page. Boxes without any height still give one page,
    // from 0 to 1.
    if (top < last || spans.empty())
        spans.push_back({top, std::max(last, top + 1)});
    return spans;
}

QString pdfFileName(const QString& title)
{
    QString name = title;
    // A slash would be taken for a folder separator in the save dialog. "a/b: c" gives "a-b-
    // c.pdf".
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    return name + QStringLiteral(".pdf");
}

// The layout is held by reference and belongs to the text document, so the shared pointer to the
// text is what keeps it alive.
Pages::Pages(std::shared_ptr<QTextDocument> text, PageLayout& layout, QSizeF paper, std::vector<Span> spans, Page page,
             Options options)
    : m_text(std::move(text))
    , m_layout(layout)
    , m_paper(paper)
    , m_spans(std::move(spans))
    , m_page(std::move(page))
    , m_options(std::move(options))
{
}

Pages::~Pages() = default;

void Pages::draw(QPagedPaintDevice& device) const
{
    const double width = m_paper.width();
    const double height = m_paper.height();
    const double textWidth = width - 2 * sideMargin;
    // Taken once before the loop, so every page carries the same time even when drawing passes a
    // minute's end.
    const QDateTime time = m_options.time.isValid() ? m_options.time : QDateTime::currentDateTime();
    const QString date = QLocale().toString(time, QLocale::ShortFormat);
    const QString address = m_page.url.toString();
    const bool title = marginSetting(m_options, QStringLiteral("print.title"));
    const bool dated = marginSetting(m_options, QStringLiteral("print.date"));
    const bool addressed = marginSetting(m_options, QStringLiteral("print.url"));
    const bool numbered = marginSetting(m_options, QStringLiteral("print.pageNumbers"));
    const double footerTop = height - footerAbove;

    QPainter painter(&device);
    drawInLightAppearance(Theme::standard(), [&](const Theme& light, const QPalette& palette) {
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette;
        context.palette.setColor(QPalette::Text, light.resolved(light.text));
        for (size_t n = 0; n < m_spans.size(); ++n) {
            const Span& span = m_spans[n];
            // The painter begins on the first page by itself; a call for it too would leave a
            // blank sheet in front.
            if (n > 0)
                device.newPage();
            // Scale, clip and shift hold for one page; without the restore at the end they would
            // add up from page to page.
            painter.save();
            // Points, whatever the device's resolution.
            painter.scale(device.logicalDpiX() / 72.0, device.logicalDpiY() / 72.0);
            if (title)
                drawTextLine(painter, QRectF(sideMargin, headerTop, 0.7 * textWidth, marginLineHeight), m_page.title,
                             marginFontSize, Qt::AlignLeft);
            if (dated)
                drawTextLine(painter, QRectF(sideMargin + 0.7 * textWidth, headerTop, 0.3 * textWidth, marginLineHeight),
                             date, marginFontSize, Qt::AlignRight);
            if (addressed)
                drawTextLine(painter, QRectF(sideMargin, footerTop, textWidth - pageNumberWidth, marginLineHeight),
                             address, marginFontSize, Qt::AlignLeft);
            if (numbered)
                drawTextLine(painter,
                             QRectF(sideMargin + textWidth - pageNumberWidth, footerTop, pageNumberWidth, marginLineHeight),
                             QStringLiteral("%1 / %2").arg(n + 1).arg(m_spans.size()), marginFontSize, Qt::AlignRight);
            // The page's slice of the column, with room for what reaches into the side margins.
            const QRectF slice(-sideBleed, span.start, textWidth + 2 * sideBleed, span.end - span.start);
            // The clip is set before the shift and so is given in sheet coordinates. Both use the
            // same offset, which puts the column's `span.start` exactly at the top margin.
            painter.setClipRect(slice.translated(sideMargin, topMargin - span.start));
            painter.translate(sideMargin, topMargin - span.start);
            // Lines that only touch the slice's edges belong to the pages
            // beside; drawn here too, clipped away, their text would still be
            // in the page's text twice.
            context.clip = slice.adjusted(0, edgeTolerance, 0, -edgeTolerance);
            m_layout.draw(&painter, context);
            painter.restore();
        }
    });
}

QCoro::Task<std::unique_ptr<Pages>> layOut(Page page, QSizeF paper, Options options)
{
    const QSizeF room(paper.width() - 2 * sideMargin, paper.height() - topMargin - bottomMargin);
    // Paper smaller than its margins gives a negative room and is refused here, before anything is
    // rendered.
    if (!(room.width() >= minimumTextRoom && room.height() >= minimumTextRoom))
        throw PrintError(PrintError::Kind::paperTooSmall);
    std::shared_ptr<QTextDocument> text;
    drawInLightAppearance(Theme::standard(), [&](const Theme& light, const QPalette&) {
        text = DocumentRenderer::render(page.document.blocks, page.document.frontMatter, page.url, light, renderZoom)
                   .text;
    });
    // The layout comes first: the text never gets a second one.
    auto* layout = new PageLayout(text.get());
    // The margins come from Pages::draw, so the document adds none of its own; the column then
    // starts at 0, as paginate expects.
    text->setDocumentMargin(0);
    text->setDocumentLayout(layout);
    layout->setPrinting(true);
    ImageCache& pictures = options.pictures ? *options.pictures : ImageCache::shared();
    // Pictures come before the layout because their sizes decide the height of the lines. The
    // spans are computed once, and a later change of height would put the cuts through the text.
    co_await preparePictures(*text, room, pictures, options.pictureWait);
    text->setTextWidth(room.width());
    // boxes reads line positions, so every block has to be laid out before it runs.
    layout->layoutAll();
    std::vector<Span> spans = paginate(boxes(*text, *layout), room.height());
    if (qsizetype(spans.size()) > maxPages)
        throw PrintError(PrintError::Kind::tooManyPages);
    auto pages = std::make_unique<Pages>(std::move(text), *layout, paper, std::move(spans), std::move(page),
                                         std::move(options));
    co_return pages;
}

QCoro::Task<QByteArray> makePDF(Page page, QSizeF paper, Options options)
{
    // Copied first, since the page is moved away in the next statement.
    const QString title = page.title;
    const std::unique_ptr<Pages> pages = co_await layOut(std::move(page), paper, std::move(options));
    QByteArray data;
    {
        // The inner scope ends the writer, then the buffer it writes to, before the bytes are
        // looked at.
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Verrin"));
        writer.setPageSize(QPageSize(paper, QPageSize::Point));
        // Zero margins put the origin at the sheet's corner, from which draw measures its own
        // margins.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(deviceResolution);
        pages->draw(writer);
    }
    if (data.isEmpty())
        throw PrintError(PrintError::Kind::noPDF);
    co_return data;
}

std::optional<FileWriteError> writePDF(const QByteArray& data, const QString& path)
{
    // The owner may read and write the file, everyone else only read it.
    constexpr unsigned documentPermissions = 0644;
    return writeAtomically(data, path, FileOwnership{documentPermissions, std::nullopt, std::nullopt});
}

QSizeF defaultPaper()
{
    const QPageSize printer = QPrinterInfo::defaultPrinter().defaultPageSize();
    // Without a default printer the size is invalid, and the locale's measuring system chooses the
    // paper.
    if (printer.isValid())
        return printer.size(QPageSize::Point);
    const bool imperial = QLocale().measurementSystem() != QLocale::MetricSystem;
    return QPageSize(imperial ? QPageSize::Letter : QPageSize::A4).size(QPageSize::Point);
}

}  // namespace PagePrinter

}  // namespace verrin
