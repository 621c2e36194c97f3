#pragma once

// An icon drawn from one of our own SVG pictures (a single-colour glyph) at
// whatever size it is asked for, in one colour: the pictures are drawn in
// black and recoloured, so one form serves light and dark bars alike.

#include "svg/SVGImage.h"

#include <QColor>
#include <QIconEngine>

#include <map>
#include <memory>
#include <utility>

namespace verrin {

class SVGIconEngine : public QIconEngine {
public:
    SVGIconEngine(std::shared_ptr<const SVGImage> picture, QColor color);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    // The glyph in `pixels` device pixels, as the icon is in `mode`.
    QPixmap drawn(QSize pixels, QIcon::Mode mode);

    std::shared_ptr<const SVGImage> m_picture;
    QColor m_color;
    // Each size is drawn once: a bar repaints its icons often.
    std::map<std::pair<int, bool>, QPixmap> m_drawn;
};

}  // namespace verrin
