#include "Verrin/rendering/PageImage.h"

#include "Verrin/rendering/PageColumn.h"
#include "Verrin/rendering/PageLayout.h"
#include "Verrin/rendering/PngWriter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

// The rows painted at a time into a PNG: three megabytes at a page's
// width, where the whole image of a tall page takes a hundred megabytes
// to fill and hold; fewer, taller strips paint fewer lines twice.
constexpr int pngStripHeight = 1024;
// Each strip is painted with this many rows of the page above and below
// it, which are not written: a picture drawn across the strip's edge is
// then cut away from the rows kept, and its rows come out as in one image.
constexpr int pngStripOverlap = 16;
// How far a line's ink may reach past its line above or below (stacked
// combining marks, a glow): lines this near a strip are drawn with it.
constexpr int inkReach = 64;

// A PageLayout for `width` pixels installed on `document`, nothing laid out yet.
PageLayout& installLayout(QTextDocument& document, const Theme& theme, double zoom, int width, PictureSource* pictures)
{
    auto* layout = new PageLayout(&document);
    document.setDocumentMargin(0);
    document.setDocumentLayout(layout);
    layout->setPictureSource(pictures);
    layout->setColumn(PageColumn::width(theme) * zoom);
    document.setTextWidth(width);
    return *layout;
}

// A page laid out for its image, and how tall the image is.
struct ImagePage {
    PageLayout& layout;
    const Theme& theme;
    int height;
};

ImagePage layOutImage(QTextDocument& document, const Theme& theme, double zoom, int width, PictureSource* pictures)
{
    PageLayout& layout = installLayout(document, theme, zoom, width, pictures);
    // The image is painted a strip at a time, each strip drawing the lines
    // it crosses: their shaped text is kept from the layout, not shaped
    // again for each strip. The image's height bounds what is kept.
    layout.setShapedText(PageLayout::ShapedText::kept);
    // Only the part the image holds is laid out: a longer page is cut at
    // maxPageImageHeight, and laying out the rest would cost as much again.
    layout.ensureLayoutDownTo(maxPageImageHeight);
    const double bottom = layout.isComplete() ? layout.documentSize().height() : double(maxPageImageHeight);
    return {layout, theme, std::min(int(std::ceil(bottom)), maxPageImageHeight)};
}

// Paints the rows of the page from `top` down into `image`, on the theme's
// background, with the lines whose ink may reach them (none below the
// page's bottom).
void paintRows(const ImagePage& page, QImage& image, int top)
{
    const Theme& theme = page.theme;
    image.fill(theme.background ? theme.resolved(*theme.background)
                                : (theme.effectiveScheme() == ColorScheme::dark ? QColor(30, 30, 30) : QColor(Qt::white)));
    QPainter painter(&image);
    painter.translate(0, -top);
    QAbstractTextDocumentLayout::PaintContext context;
    const int from = std::max(top - inkReach, 0);
    context.clip = QRectF(0, from, image.width(), std::min(top + image.height() + inkReach, page.height) - from);
    context.palette.setColor(QPalette::Text, theme.resolved(theme.text));
    page.layout.draw(&painter, context);
}

}  // namespace

PageLayout& layOutPage(QTextDocument& document, const Theme& theme, double zoom, int width, PictureSource* pictures)
{
    PageLayout& layout = installLayout(document, theme, zoom, width, pictures);
    layout.layoutAll();
    return layout;
}

QImage paintPageImage(QTextDocument& document, const Theme& theme, double zoom, int width, PictureSource* pictures)
{
    const ImagePage page = layOutImage(document, theme, zoom, width, pictures);
    QImage image(width, std::max(page.height, 1), QImage::Format_ARGB32_Premultiplied);
    paintRows(page, image, 0);
    return image;
}

bool writePagePNG(QTextDocument& document, const Theme& theme, double zoom, int width, QIODevice& out,
                  PictureSource* pictures)
{
    const ImagePage page = layOutImage(document, theme, zoom, width, pictures);
    const int height = std::max(page.height, 1);
    PngWriter png(out, width, height);
    // The writer copies a strip's rows before it compresses them elsewhere,
    // so one strip serves for the whole image.
    QImage strip;
    for (int top = 0; top < height; top += pngStripHeight) {
        const int rows = std::min(pngStripHeight, height - top);
        // The overlap goes no further than the page, whose own edges cut
        // pictures as the whole image's do.
        const int above = std::min(pngStripOverlap, top);
        const int below = std::min(pngStripOverlap, height - top - rows);
        if (strip.height() != above + rows + below)
            strip = QImage(width, above + rows + below, QImage::Format_ARGB32_Premultiplied);
        paintRows(page, strip, top - above);
        png.write(QImage(strip.constScanLine(above), width, rows, strip.bytesPerLine(), strip.format()));
    }
    return png.finish();
}

}  // namespace verrin
