#pragma once

// What stands in for a picture of a page on paper: an object of a fixed
// size, known before the page is laid out, that draws itself into the
// rectangle the layout gives it. It shrinks to the width of its line, never
// grows.

#include <QPainter>
#include <QRectF>
#include <QSizeF>

#include <functional>

namespace verrin {

struct PrintAttachment {
    QSizeF size;
    // Where its bottom stands from the text's baseline, before shrinking;
    // negative to hang below it.
    double baseline = 0;
    std::function<void(QPainter&, const QRectF&)> drawing;

    // Its rectangle in a line of `room`, in line coordinates (y up from the baseline).
    QRectF bounds(double room) const;
};

}  // namespace verrin
