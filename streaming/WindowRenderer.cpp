/*
 * Picks a top-level widget, paints its overlays into one picture, fits that to an even-sided frame
 * and tells whether the frame's bytes are new. The picture from compositeWindow goes to
 * renderFrame for the stream, while snapshotPNG encodes it unscaled. One walk up the owners,
 * ownerDepth, decides both what is drawn over a window and what belongsTo answers. State passes
 * between calls only in renderFrame's two buffers and the side limit.
 */
#include "streaming/WindowRenderer.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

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

// Owner chains are a few windows long; a longer one is cut short rather
// than followed round a loop of transient parents.
constexpr int maxOwnerDepth = 16;

// The window that `window` is shown over: the one its parent widget is in,
// else the one that is its transient parent; none for a window of its own.
const QWidget* ownerWindow(const QWidget* window)
{
    // The parent may be a widget deep inside a tab, so its top-level window is taken, not the
    // parent itself.
    if (const QWidget* parent = window->parentWidget())
        return parent->window();
    const QWindow* handle = window->windowHandle();
    const QWindow* transientParent = handle ? handle->transientParent() : nullptr;
    if (!transientParent)
        return nullptr;
    // The transient parent is a QWindow, so the widget that owns it is found by comparing handles.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == transientParent)
            return widget;
    return nullptr;
}

// How many owners up from `window` `streamed` is; none when it is not among them.
std::optional<int> ownerDepth(const QWidget* window, const QWidget* streamed)
{
    int depth = 0;
    // Depth 0 is `window` itself, 1 its owner. Without the bound, two windows that are each
    // other's transient parents would keep this loop going for ever.
    for (const QWidget* owner = window; owner && depth <= maxOwnerDepth; owner = ownerWindow(owner), ++depth)
        if (owner == streamed)
            return depth;
    return std::nullopt;
}

bool isOverlayKind(const QWidget* widget)
{
    return widget->isWindow() && widget->isVisible() && widget->windowType() != Qt::ToolTip
        && !WindowRenderer::isMirroredMenu(widget);
}

// Pictures that a frame can be made of as they are: BGRA words in memory.
bool isFrameFormat(QImage::Format format)
{
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
}

bool sameBytes(const QImage& first, const QImage& second)
{
    // Size, format and byte count are compared first, so memcmp does not read past the shorter
    // picture. After forgetPrevious the stored picture is null and its size differs from any
    // frame's.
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
    // The active window is not a candidate here, for instance a tool window: the stream stays on
    // the window it was opened from.
    if (active && active->parentWidget() && candidates.contains(active->parentWidget()->window()))
        return active->parentWidget()->window();
    return candidates.value(0, nullptr);
}

QList<QWidget*> WindowRenderer::overlays(QWidget* window)
{
    // A window lies over the one it is shown over, and pop-ups over every window.
    struct Stacked {
        QWidget* widget;
        bool popup;
        int depth;
    };
    QList<Stacked> stacked;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget == window || !isOverlayKind(widget))
            continue;
        if (const std::optional<int> depth = ownerDepth(widget, window))
            stacked.append({widget, widget->windowType() == Qt::Popup, *depth});
    }
    // Pairs compare the pop-up flag first, so a pop-up at depth 1 still lies above a dialog at
    // depth 3. The sort is stable: equals keep the order in which Qt lists them.
    std::stable_sort(stacked.begin(), stacked.end(), [](const Stacked& lower, const Stacked& upper) {
        return std::pair(lower.popup, lower.depth) < std::pair(upper.popup, upper.depth);
    });
    QList<QWidget*> overlays;
    for (const Stacked& overlay : std::as_const(stacked))
        overlays.append(overlay.widget);
    return overlays;
}

bool WindowRenderer::belongsTo(const QWidget* window, const QWidget* streamed)
{
    return ownerDepth(window, streamed).has_value();
}

bool WindowRenderer::isMirroredMenu(const QWidget* widget)
{
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (!menu)
        return false;
    // Only the menu's own action is looked at. A submenu opened from a menu-bar menu hangs on that
    // menu, not on the bar, and so counts as mirrored.
    for (const QObject* object : menu->menuAction()->associatedObjects())
        if (qobject_cast<const QMenuBar*>(object))
            return false;
    return true;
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
    // This format has an alpha channel to blend overlays with and passes isFrameFormat, so a
    // composite that needs no scaling can become the frame directly.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const double scale = double(image.width()) / window->width();
    QPainter painter(&image);
    // Both geometries are in screen coordinates and leave out the title bar, so their difference
    // is the overlay's place within the window's content.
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
    // With a `maxSide` of 1600, 3200 by 1803 gives a scale of 0.5, then 1600 by 901, and the odd
    // side drops to 900. An empty source gives 2 by 2.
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
    // A picture already of the frame's size and layout is the frame itself,
    // shared rather than copied.
    if (composite.size() == size && isFrameFormat(composite.format())) {
        // A local handle, because keepIfChanged swaps the old frame into its argument. That old
        // frame is released here, and m_scratch is left alone.
        QImage frame = composite;
        return keepIfChanged(frame);
    }
    if (m_scratch.size() != size) {
        m_scratch = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (m_scratch.isNull())
            return std::nullopt;
    }
    // The buffer may still hold an older frame, which would show through wherever the composite is
    // transparent.
    m_scratch.fill(Qt::black);
    {
        // The block ends the painter before the buffer is compared and swapped.
        QPainter painter(&m_scratch);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (composite.size() == size)
            painter.drawImage(QPoint(0, 0), composite);
        else
            painter.drawImage(QRect(QPoint(0, 0), size), composite);
    }
    return keepIfChanged(m_scratch);
}

WindowRenderer::Frame WindowRenderer::keepIfChanged(QImage& frame)
{
    if (sameBytes(frame, m_previous))
        return Frame{frame, false};
    // After the first changed frame the caller's buffer is a null picture, so the next scaled
    // frame allocates a second one. From then on the two alternate while the size stays the same.
    std::swap(frame, m_previous);
    return Frame{m_previous, true};
}

}  // namespace verrin
