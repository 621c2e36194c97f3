#pragma once

// A PDF read back with poppler's tools, as a reader would see it: its page
// count and page size (pdfinfo), the words of each page with their boxes
// (pdftotext -bbox), its link addresses (pdfinfo -url), its pictures
// (pdfimages -list) and a page as pixels (pdftoppm).

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace verrin::test {

struct PdfWord {
    QString text;
    QRectF box;  // in points from the page's top left
};

struct PdfPage {
    QSizeF size;
    std::vector<PdfWord> words;

    // The words, joined by spaces, in reading order.
    QString text() const;
    // The words whose box lies within the rows from `top` to `bottom`.
    QString textBetween(double top, double bottom) const;
};

struct PdfPages {
    QString title;
    QString creator;
    std::vector<PdfPage> pages;
    // Per link annotation: its page (from 1) and address (empty when it has none).
    std::vector<std::pair<int, QString>> links;
    // The page (from 1) of each picture.
    std::vector<int> pictures;

    // Which pages (from 1) hold `text` (as words in a row), none when no page does.
    std::vector<int> pagesWith(const QString& text) const;
};

// The PDF in the file at `path`; none when poppler cannot read it.
std::optional<PdfPages> readPdf(const QString& path);
// Page `page` (from 1) of the PDF at `path` at `dpi`; null when it cannot be drawn.
QImage pdfPageImage(const QString& path, int page, int dpi = 72);

}  // namespace verrin::test
