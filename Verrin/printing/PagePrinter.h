#pragma once

// A page on paper: laid out once as one column at the paper's text width in
// the standard theme at 70 % size in the light appearance (whatever theme,
// zoom and appearance the window shows), cut into pages between lines, and
// drawn page by page with the page's title and the date above the text and
// its address and the page number below it. The same pages go into a PDF
// and to a printer. No widgets: the dialogs that ask where are PrintCommands.
//
// Lengths are points (1/72 inch); layout coordinates run from the top of the
// column, y downward.

#include "markdown/MarkdownDocument.h"
#include "base/URL.h"
#include "base/WriteAtomically.h"

#include <QByteArray>
#include <QDateTime>
#include <QPageRanges>
#include <QSizeF>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QPagedPaintDevice;

namespace verrin {

class ImageCache;
class Settings;

// Why a page could not be put on paper.
class PrintError : public std::exception {
public:
    enum class Kind {
        // The paper leaves no room for text inside its margins.
        paperTooSmall,
        // The page would take more than PagePrinter::maxPages pages.
        tooManyPages,
        // No PDF could be made.
        noPDF,
    };

    explicit PrintError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString localizedDescription() const;
    const char* what() const noexcept override { return "PrintError"; }

private:
    Kind m_kind;
};

namespace PagePrinter {

// The page geometry on paper W × H.
inline constexpr double sideMargin = 54;    // left and right
inline constexpr double topMargin = 62;     // above the text
inline constexpr double bottomMargin = 58;  // below the text
inline constexpr double headerTop = 28;     // the title and date line's top edge
inline constexpr double footerAbove = 34;   // the address and number line's top edge, from the paper's bottom
inline constexpr double marginLineHeight = 12;
inline constexpr double marginFontSize = 7.5;
inline constexpr double pageNumberWidth = 60;
// The resolution of the device pages are drawn on: the one page text is
// laid out at (96 dpi), so that what the drawing sizes for its device (a
// code block's language, a picture's label) comes out as large as the text
// around it.
inline constexpr int deviceResolution = 96;
// The text is rendered at this share of its size on screen.
inline constexpr double renderZoom = 0.7;
// The text drawn may reach this far into the side margins (a quote's bar, a
// list marker, a table's border).
inline constexpr double sideBleed = 30;

// The least room for text inside the margins; smaller paper is refused, as
// no line would fit (and no page break could move on).
inline constexpr double minimumTextRoom = 72;
// A page longer than this many pages is refused rather than stalling the
// window for minutes and writing a file no one prints.
inline constexpr qsizetype maxPages = 5000;
// Pictures are waited for at most this long, then print as missing: a dead
// server never holds a printout back for long.
inline constexpr std::chrono::milliseconds pictureWait{20'000};

// One paragraph's extent in the column and the places inside it where a
// page may end.
struct Box {
    double minY = 0;
    double maxY = 0;
    // Stays on the page of the block after it (a heading, a picture before its caption).
    bool isHeading = false;
    // The bottoms of its lines that no other line of it crosses, in order.
    std::vector<double> lineBottoms;
};

// The slice of the column one page shows.
struct Span {
    double start = 0;
    double end = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// The page breaks for `boxes` in layout order on pages `height` tall (> 0):
// a page ends between blocks where it can, never inside a line, keeps
// headings with the block after them, and splits only a block that cannot
// move whole to a fresh page. Spans follow each other from 0, each with
// end > start.
std::vector<Span> paginate(const std::vector<Box>& boxes, double height);

// The suggested file name of a page's PDF: the title with each "/" and ":"
// made "-", and ".pdf".
QString pdfFileName(const QString& title);

// What is printed: a page's document, its address (also the base of its
// links and pictures) and its window title.
struct Page {
    MarkdownDocument document;
    URL url;
    QString title;
};

struct Options {
    // Where pictures come from; none: the shared cache.
    ImageCache* pictures = nullptr;
    std::chrono::milliseconds pictureWait = PagePrinter::pictureWait;
    // Which margin texts show ("print.title", "print.date", "print.url",
    // "print.pageNumbers"); none: the standard settings.
    const Settings* settings = nullptr;
    // The date and time in the margin; invalid: when the pages are drawn.
    QDateTime time;
    // Which pages (from 1) are drawn, each with the number it has among all
    // of them; none: every page.
    QPageRanges sheets;
};

// The page as a PDF on paper `paper` (width, height), with its title as the
// document's title. Its pictures are waited for; the text is made, laid out,
// cut into pages and drawn on the page threads: a long page takes seconds,
// which the window's thread must not spend. Throws PrintError.
QCoro::Task<QByteArray> makePDF(Page page, QSizeF paper, Options options = {});

// The page drawn onto `device` (a printer), as makePDF draws it, also on the
// page threads, which have `device` to themselves until it is done. Returns
// the number of pages drawn: none when no page of options.sheets exists.
// Throws PrintError (paperTooSmall, tooManyPages).
QCoro::Task<qsizetype> print(Page page, std::shared_ptr<QPagedPaintDevice> device, QSizeF paper, Options options = {});

// How many pages the page takes on paper `paper`, laid out as makePDF and
// print lay it out (its pictures waited for): what a print dialog offers to
// choose from. Throws PrintError (paperTooSmall, tooManyPages).
QCoro::Task<qsizetype> pageCount(Page page, QSizeF paper, Options options = {});

// Writes a PDF to the file at `path` atomically, readable by others as the
// user's documents are.
[[nodiscard]] std::optional<FileWriteError> writePDF(const QByteArray& data, const QString& path);

// The paper of the desktop's default printer, else the usual paper of the
// user's country (Letter where the measures are imperial, else A4).
QSizeF defaultPaper();

}  // namespace PagePrinter

}  // namespace verrin
