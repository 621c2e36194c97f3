#include "streaming/WindowRenderer.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace verrin {

namespace {

bool isStreamableWindow(const QWidget* widget)
{
    if (!widget->isWindow() || !widget->isVisible() || widget->windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    const Qt::WindowType type = widget->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    // A window-modal dialog is drawn into the window it belongs to.
    return !(widget->parentWidget() && widget->windowModality() == Qt::WindowModal);
}

bool isOverlayKind(const QWidget* widget)
{
    const Qt::WindowType type = widget->windowType();
    return type != Qt::Popup && type != Qt::ToolTip;
}

bool sameBytes(const QImage& first, const QImage& second)
{
    return first.size() == second.size() && first.format() == second.format()
        && first.sizeInBytes() == second.sizeInBytes()
        && std::memcmp(first.constBits(), second.constBits(), size_t(first.sizeInBytes())) == 0;
}

}  // namespace

QWidget* WindowRenderer::targetWindow()
{
    QList<QWidget*> candidates;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (isStreamableWindow(widget))
            candidates.append(widget);
    QWidget* active = QApplication::activeWindow();
    if (active && candidates.contains(active))
        return active;
    if (active && active->parentWidget() && candidates.contains(active->parentWidget()->window()))
        return active->parentWidget()->window();
    return candidates.value(0, nullptr);
}

QList<QWidget*> WindowRenderer::overlays(QWidget* window)
{
    QList<QWidget*> modal;
    QList<QWidget*> others;
    for (QObject* child : window->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || !widget->isWindow() || !widget->isVisible() || !isOverlayKind(widget))
            continue;
        (widget->windowModality() == Qt::WindowModal ? modal : others).append(widget);
    }
    return modal + others;
}

QImage WindowRenderer::compositeWindow(QWidget* window)
{
    if (!window || window->width() <= 0 || window->height() <= 0)
        return {};
    QImage image = window->grab().toImage();
    if (image.isNull())
        return {};
    const QList<QWidget*> above = overlays(window);
    if (above.isEmpty())
        return image;
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const double scale = double(image.width()) / window->width();
    QPainter painter(&image);
    const QPoint origin = window->geometry().topLeft();
    for (QWidget* overlay : above) {
        const QPixmap grabbed = overlay->grab();
        if (grabbed.isNull())
            continue;
        const QRect place = overlay->geometry().translated(-origin);
        painter.drawPixmap(QRectF(place.x() * scale, place.y() * scale, place.width() * scale, place.height() * scale),
            grabbed, QRectF(grabbed.rect()));
    }
    return image;
}

std::optional<QByteArray> WindowRenderer::snapshotPNG()
{
    const QImage image = compositeWindow(targetWindow());
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

QSize WindowRenderer::frameSize(QSize source, int maxSide)
{
    const int longer = std::max(source.width(), source.height());
    const double scale = longer > 0 ? std::min(double(maxSide) / longer, 1.0) : 1.0;
    const auto side = [scale](int pixels) {
        const int scaled = std::max(int(scale * pixels), 2);
        return scaled - scaled % 2;
    };
    return {side(source.width()), side(source.height())};
}

std::optional<WindowRenderer::Frame> WindowRenderer::renderFrame(const QImage& composite)
{
    if (composite.isNull())
        return std::nullopt;
    const QSize size = frameSize(composite.size(), m_maxSide);
    if (m_scratch.size() != size) {
        m_scratch = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (m_scratch.isNull())
            return std::nullopt;
    }
    m_scratch.fill(Qt::black);
    {
        QPainter painter(&m_scratch);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (composite.size() == size)
            painter.drawImage(QPoint(0, 0), composite);
        else
            painter.drawImage(QRect(QPoint(0, 0), size), composite);
    }
    if (sameBytes(m_scratch, m_previous))
        return Frame{m_scratch, false};
    std::swap(m_scratch, m_previous);
    return Frame{m_previous, true};
}

}  // namespace verrin
