#include "Verrin/printing/PagePrinter.h"

#include "Verrin/printing/PrintPictures.h"
#include "Verrin/printing/PrintText.h"
#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/ImageCache.h"
#include "Verrin/rendering/LightAppearance.h"
#include "Verrin/rendering/PageLayout.h"
#include "Verrin/rendering/PageThreads.h"
#include "Verrin/rendering/TextAttributes.h"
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
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <functional>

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
    double cut = boxes[i].minY;
    for (size_t j = i; j > 0 && boxes[j - 1].isHeading && boxes[j - 1].minY > top; --j)
        cut = boxes[j - 1].minY;
    return cut;
}

// The lowest line bottom of `box` that fits on a page from `top`, else a hard cut.
double cutInside(const Box& box, double top, double height)
{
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
        const QTextCharFormat first = block.length() > 1 ? charFormatAt(text, block.position()) : QTextCharFormat();
        // A picture stays with the caption under it.
        if (first.hasProperty(TextProperty::pictureCaption) && !boxes.empty())
            boxes.back().isHeading = true;
        boxes.push_back({rect.top(), rect.bottom(), first.hasProperty(TextProperty::markdownHeading),
                         breakPoints(block)});
    }
    return boxes;
}

constexpr double edgeTolerance = 1.0 / 64;

// Before the sheet showing `span` is drawn: the paragraphs on it that go on
// to the next sheet keep their itemized and shaped text for it, the others
// let it go once drawn. A paragraph over many sheets is then shaped once,
// not again for each sheet, and no more than a sheet's paragraphs keep
// theirs. `first` is the first paragraph not drawn to its end yet; it moves
// on past those that end above the span.
void keepShapingAcross(const PageLayout& layout, QTextBlock& first, const Span& span)
{
    while (first.isValid() && layout.blockBoundingRect(first).bottom() <= span.start + edgeTolerance)
        first = first.next();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const QRectF rect = layout.blockBoundingRect(block);
        if (rect.top() >= span.end)
            break;
        block.layout()->setCacheEnabled(rect.bottom() > span.end + edgeTolerance);
    }
}

bool marginSetting(const Options& options, const QString& key)
{
    return options.settings ? boolSetting(*options.settings, key) : boolSetting(key);
}

}  // namespace

std::vector<Span> paginate(const std::vector<Box>& boxes, double height)
{
    std::vector<Span> spans;
    if (boxes.empty() || !(height > 0))
        return spans;
    double top = 0;
    for (size_t i = 0; i < boxes.size();) {
        const Box& box = boxes[i];
        if (box.maxY - top <= height + fitTolerance) {
            ++i;
            continue;
        }
        const double cut = top < box.minY && box.maxY - box.minY <= height ? cutAbove(boxes, i, top)
                                                                            : cutInside(box, top, height);
        spans.push_back({top, cut});
        top = cut;
    }
    const double last = boxes.back().maxY;
    if (top < last || spans.empty())
        spans.push_back({top, std::max(last, top + 1)});
    return spans;
}

QString pdfFileName(const QString& title)
{
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    return name + QStringLiteral(".pdf");
}

namespace {

// A page laid out for paper, ready to be drawn on the thread its text
// belongs to (a page thread).
class Pages {
public:
    // The margin texts that show, read from the settings.
    struct Margins {
        bool title = true;
        bool date = true;
        bool address = true;
        bool numbers = true;
    };

    Pages(std::shared_ptr<QTextDocument> text, PageLayout& layout, QSizeF paper, std::vector<Span> spans, Page page,
          Margins margins, QDateTime time, QPageRanges sheets);
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    QSizeF paper() const { return m_paper; }
    qsizetype count() const { return qsizetype(m_spans.size()); }
    const QString& title() const { return m_page.title; }
    // The pages (from 0) that are drawn, in order.
    std::vector<size_t> chosen() const;

    // Draws the chosen pages onto `device`, whose pages already have the
    // paper's size and no margins, at deviceResolution, starting on its
    // current page; returns how many. Nothing at all when none is chosen.
    qsizetype draw(QPagedPaintDevice& device) const;

private:
    std::shared_ptr<QTextDocument> m_text;
    PageLayout& m_layout;  // m_text's
    QSizeF m_paper;
    std::vector<Span> m_spans;
    Page m_page;
    Margins m_margins;
    QDateTime m_time;  // invalid: when the pages are drawn
    QPageRanges m_sheets;  // none: all
};

Pages::Pages(std::shared_ptr<QTextDocument> text, PageLayout& layout, QSizeF paper, std::vector<Span> spans, Page page,
             Margins margins, QDateTime time, QPageRanges sheets)
    : m_text(std::move(text))
    , m_layout(layout)
    , m_paper(paper)
    , m_spans(std::move(spans))
    , m_page(std::move(page))
    , m_margins(margins)
    , m_time(std::move(time))
    , m_sheets(std::move(sheets))
{
}

std::vector<size_t> Pages::chosen() const
{
    std::vector<size_t> chosen;
    for (size_t n = 0; n < m_spans.size(); ++n)
        if (m_sheets.isEmpty() || m_sheets.contains(int(n + 1)))
            chosen.push_back(n);
    return chosen;
}

qsizetype Pages::draw(QPagedPaintDevice& device) const
{
    const std::vector<size_t> sheets = chosen();
    if (sheets.empty())
        return 0;

    const double width = m_paper.width();
    const double height = m_paper.height();
    const double textWidth = width - 2 * sideMargin;
    const QDateTime time = m_time.isValid() ? m_time : QDateTime::currentDateTime();
    const QString date = QLocale().toString(time, QLocale::ShortFormat);
    const bool numbered = m_margins.numbers;
    const double footerTop = height - footerAbove;
    // The margin texts that are the same on every page, laid out once.
    std::vector<PrintText> same;
    if (m_margins.title)
        same.emplace_back(QRectF(sideMargin, headerTop, 0.7 * textWidth, marginLineHeight), m_page.title,
                          marginFontSize, Qt::AlignLeft);
    if (m_margins.date)
        same.emplace_back(QRectF(sideMargin + 0.7 * textWidth, headerTop, 0.3 * textWidth, marginLineHeight), date,
                          marginFontSize, Qt::AlignRight);
    if (m_margins.address)
        same.emplace_back(QRectF(sideMargin, footerTop, textWidth - pageNumberWidth, marginLineHeight),
                          m_page.url.toString(), marginFontSize, Qt::AlignLeft);

    QPainter painter(&device);
    drawInLightAppearance(Theme::standard(), [&](const Theme& light, const QPalette& palette) {
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette;
        context.palette.setColor(QPalette::Text, light.resolved(light.text));
        QTextBlock unfinished = m_text->begin();
        for (const size_t n : sheets) {
            const Span& span = m_spans[n];
            if (n != sheets.front())
                device.newPage();
            keepShapingAcross(m_layout, unfinished, span);
            painter.save();
            // Points, whatever the device's resolution.
            painter.scale(device.logicalDpiX() / 72.0, device.logicalDpiY() / 72.0);
            for (const PrintText& text : same)
                text.draw(painter);
            if (numbered)
                drawTextLine(painter,
                             QRectF(sideMargin + textWidth - pageNumberWidth, footerTop, pageNumberWidth, marginLineHeight),
                             QStringLiteral("%1 / %2").arg(n + 1).arg(m_spans.size()), marginFontSize, Qt::AlignRight);
            // The page's slice of the column, with room for what reaches into the side margins.
            const QRectF slice(-sideBleed, span.start, textWidth + 2 * sideBleed, span.end - span.start);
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
    return qsizetype(sheets.size());
}

// The room for text inside the margins of `paper`; throws paperTooSmall.
QSizeF textRoom(QSizeF paper)
{
    const QSizeF room(paper.width() - 2 * sideMargin, paper.height() - topMargin - bottomMargin);
    if (!(room.width() >= minimumTextRoom && room.height() >= minimumTextRoom))
        throw PrintError(PrintError::Kind::paperTooSmall);
    return room;
}

Pages::Margins marginsOf(const Options& options)
{
    return {marginSetting(options, QStringLiteral("print.title")), marginSetting(options, QStringLiteral("print.date")),
            marginSetting(options, QStringLiteral("print.url")), marginSetting(options, QStringLiteral("print.pageNumbers"))};
}

// The page's text for paper, made on a page thread, with its pictures
// (awaited on this thread, where their cache lives) and its links as a PDF
// keeps them. It is left without a thread, for the one that lays it out.
QCoro::Task<std::shared_ptr<QTextDocument>> paperText(const Page& page, QSizeF room, const Options& options)
{
    // Each future is named before it is awaited: GCC 12 destroys a
    // temporary in an awaited expression twice.
    QFuture<std::shared_ptr<QTextDocument>> rendering = QtConcurrent::run(&pageThreads(),
        [document = page.document, url = page.url, owner = QThread::currentThread()] {
            std::shared_ptr<QTextDocument> made;
            drawInLightAppearance(Theme::standard(), [&](const Theme& light, const QPalette&) {
                made = DocumentRenderer::render(document.blocks, document.frontMatter, url, light, renderZoom).text;
            });
            made->moveToThread(owner);
            return made;
        });
    std::shared_ptr<QTextDocument> text = co_await rendering;
    ImageCache& pictures = options.pictures ? *options.pictures : ImageCache::shared();
    co_await preparePictures(*text, room, pictures, options.pictureWait);
    text->moveToThread(nullptr);
    co_return text;
}

// Takes `text`, which has no thread, for the calling thread, lays it out in
// `room` and cuts it into pages; none past maxPages.
std::shared_ptr<Pages> pagesOf(std::shared_ptr<QTextDocument> text, QSizeF room, QSizeF paper, Page page,
                               Pages::Margins margins, QDateTime time, QPageRanges sheets)
{
    text->moveToThread(QThread::currentThread());
    // A layout for paper is laid out whole when asked, never a slice at a
    // time on a timer; it comes first, as the text never gets a second one.
    auto* layout = new PageLayout(text.get());
    layout->setPrinting(true);
    text->setDocumentMargin(0);
    text->setDocumentLayout(layout);
    text->setTextWidth(room.width());
    layout->layoutAll();
    std::vector<Span> spans = paginate(boxes(*text, *layout), room.height());
    if (qsizetype(spans.size()) > maxPages)
        return nullptr;
    return std::make_shared<Pages>(std::move(text), *layout, paper, std::move(spans), std::move(page), margins,
                                   std::move(time), std::move(sheets));
}

// The PDF of `pages`, with the page's title as its document's title.
QByteArray pdfOf(const Pages& pages)
{
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(pages.title());
        writer.setCreator(QStringLiteral("Verrin"));
        writer.setPageSize(QPageSize(pages.paper(), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(deviceResolution);
        pages.draw(writer);
    }
    return data;
}

// Lays `page` out on paper `paper` and hands its pages to `use`, all on the
// page threads but for its pictures; the text is freed there too. Throws
// PrintError.
template <class Result>
QCoro::Task<Result> withPages(Page page, QSizeF paper, Options options, std::function<Result(const Pages&)> use)
{
    const QSizeF room = textRoom(paper);
    const Pages::Margins margins = marginsOf(options);
    std::shared_ptr<QTextDocument> text = co_await paperText(page, room, options);
    QFuture<std::optional<Result>> using_ = QtConcurrent::run(&pageThreads(),
        [text = std::move(text), room, paper, page = std::move(page), margins, time = options.time,
         sheets = options.sheets, use = std::move(use)]() -> std::optional<Result> {
            const std::shared_ptr<Pages> pages = pagesOf(text, room, paper, page, margins, time, sheets);
            if (!pages)
                return std::nullopt;
            return use(*pages);
        });
    std::optional<Result> result = co_await using_;
    if (!result)
        throw PrintError(PrintError::Kind::tooManyPages);
    co_return std::move(*result);
}

}  // namespace

QCoro::Task<QByteArray> makePDF(Page page, QSizeF paper, Options options)
{
    // Named: GCC 12 destroys twice a temporary made for an awaited call,
    // such as the function made of pdfOf.
    QCoro::Task<QByteArray> drawing = withPages<QByteArray>(std::move(page), paper, std::move(options), pdfOf);
    const QByteArray data = co_await std::move(drawing);
    if (data.isEmpty())
        throw PrintError(PrintError::Kind::noPDF);
    co_return data;
}

QCoro::Task<qsizetype> print(Page page, std::shared_ptr<QPagedPaintDevice> device, QSizeF paper, Options options)
{
    std::function<qsizetype(const Pages&)> draw = [device = std::move(device)](const Pages& pages) {
        return pages.draw(*device);
    };
    // Named, as in makePDF.
    QCoro::Task<qsizetype> drawing = withPages<qsizetype>(std::move(page), paper, std::move(options), std::move(draw));
    co_return co_await std::move(drawing);
}

QCoro::Task<qsizetype> pageCount(Page page, QSizeF paper, Options options)
{
    std::function<qsizetype(const Pages&)> count = &Pages::count;
    // Named, as in makePDF.
    QCoro::Task<qsizetype> counting = withPages<qsizetype>(std::move(page), paper, std::move(options), std::move(count));
    co_return co_await std::move(counting);
}

std::optional<FileWriteError> writePDF(const QByteArray& data, const QString& path)
{
    constexpr unsigned documentPermissions = 0644;
    return writeAtomically(data, path, FileOwnership{documentPermissions, std::nullopt, std::nullopt});
}

QSizeF defaultPaper()
{
    const QPageSize printer = QPrinterInfo::defaultPrinter().defaultPageSize();
    if (printer.isValid())
        return printer.size(QPageSize::Point);
    const bool imperial = QLocale().measurementSystem() != QLocale::MetricSystem;
    return QPageSize(imperial ? QPageSize::Letter : QPageSize::A4).size(QPageSize::Point);
}

}  // namespace PagePrinter

}  // namespace verrin
