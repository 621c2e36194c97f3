#pragma once

// The scan-line overlay of terminal themes: a thin dark line every third
// pixel, drawn over the page by the page view.

#include <QPainter>
#include <QSizeF>

namespace verrin {

struct ScanLines {
    static constexpr double period = 3;
    static constexpr double lineHeight = 1;
    static constexpr double opacity = 0.22;

    static void draw(QPainter& painter, const QSizeF& size);
};

}  // namespace verrin
