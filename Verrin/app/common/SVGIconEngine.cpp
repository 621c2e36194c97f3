/*
 * Renders a glyph picture at the size asked for and recolours it through its alpha channel. The
 * painting and pixmap calls turn their size into device pixels and go through drawn(), which keeps
 * each finished pixmap in a map. The colour is set only in the constructor, so the map's key needs
 * just the side and the disabled state.
 */
#include "Verrin/app/common/SVGIconEngine.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace verrin {

namespace {

// A disabled control's glyph is drawn this faint.
constexpr double disabledOpacity = 0.4;

}  // namespace

SVGIconEngine::SVGIconEngine(std::shared_ptr<const SVGImage> picture, QColor color)
    : m_picture(std::move(picture)), m_color(std::move(color))
{
}

void SVGIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    // The rect is in logical units: at a ratio of 2 a 16 by 16 rect gets a 32 pixel glyph, which
    // is then shown 16 wide.
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1;
    QPixmap glyph = drawn((QSizeF(rect.size()) * scale).toSize(), mode);
    glyph.setDevicePixelRatio(scale);
    const QSizeF shown = glyph.deviceIndependentSize();
    painter->drawPixmap(QPointF(rect.x() + (rect.width() - shown.width()) / 2, rect.y() + (rect.height() - shown.height()) / 2),
        glyph);
}

QPixmap SVGIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1);
}

QPixmap SVGIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    QPixmap glyph = drawn((QSizeF(size) * scale).toSize(), mode);
    glyph.setDevicePixelRatio(scale);
    return glyph;
}

QSize SVGIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    // Square pictures in a square of the smaller side.
    const int side = std::min(size.width(), size.height());
    return {side, side};
}

QIconEngine* SVGIconEngine::clone() const
{
    // The copy shares the picture but starts with no drawn pixmaps.
    return new SVGIconEngine(m_picture, m_color);
}

QString SVGIconEngine::key() const
{
    return QStringLiteral("verrin-svg");
}

bool SVGIconEngine::isNull()
{
    return !m_picture;
}

QPixmap SVGIconEngine::drawn(QSize pixels, QIcon::Mode mode)
{
    const int side = std::min(pixels.width(), pixels.height());
    if (!m_picture || side <= 0)
        return {};
    // Normal, active and selected icons look the same and share one entry.
    const std::pair<int, bool> look{side, mode == QIcon::Disabled};
    if (const auto found = m_drawn.find(look); found != m_drawn.end())
        return found->second;
    const QSizeF own = m_picture->size();
    // The longer side fills the square: a 32 by 16 picture at side 64 is scaled by 2 and drawn 16
    // pixels down.
    const double scale = side / std::max(own.width(), own.height());
    QImage glyph(side, side, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    if (const std::optional<QImage> picture = m_picture->render(scale)) {
        QPainter painter(&glyph);
        painter.drawImage(QPointF((side - picture->width()) / 2.0, (side - picture->height()) / 2.0), *picture);
        // SourceIn keeps the coverage already drawn and replaces its colour, so the empty parts
        // stay transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(float(color.alphaF() * disabledOpacity));
        painter.fillRect(glyph.rect(), color);
    }
    // A failed render is kept too, as an empty square, so it is not tried again at this size.
    return m_drawn.emplace(look, QPixmap::fromImage(glyph)).first->second;
}

}  // namespace verrin
