#include "Verrin/rendering/PageImage.h"

#include "Verrin/rendering/PageColumn.h"
#include "Verrin/rendering/PageLayout.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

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

}  // namespace

PageLayout& layOutPage(QTextDocument& document, const Theme& theme, double zoom, int width, PictureSource* pictures)
{
    PageLayout& layout = installLayout(document, theme, zoom, width, pictures);
    layout.layoutAll();
    return layout;
}

QImage paintPageImage(QTextDocument& document, const Theme& theme, double zoom, int width, PictureSource* pictures)
{
    PageLayout* layout = &installLayout(document, theme, zoom, width, pictures);
    // Only the part the image holds is laid out: a longer page is cut at
    // maxPageImageHeight, and laying out the rest would cost as much again.
    layout->ensureLayoutDownTo(maxPageImageHeight);
    const double bottom = layout->isComplete() ? layout->documentSize().height() : double(maxPageImageHeight);
    const int height = std::min(int(std::ceil(bottom)), maxPageImageHeight);
    QImage image(width, std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(theme.background ? theme.resolved(*theme.background)
                                : (theme.effectiveScheme() == ColorScheme::dark ? QColor(30, 30, 30) : QColor(Qt::white)));
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, width, height);
    context.palette.setColor(QPalette::Text, theme.resolved(theme.text));
    layout->draw(&painter, context);
    return image;
}

}  // namespace verrin
