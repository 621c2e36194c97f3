#pragma once

// A transparent area of the address bar from which the page's address is
// dragged out of the window: a press that moves more than three pixels
// starts the drag, shown under the pointer as a small capsule with the
// page's title and icon; a press released before that is a click. A right
// click, or a click with Control held, opens the address field's own menu.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QMimeData;

namespace verrin {

class PageDragArea : public QWidget {
    Q_OBJECT
public:
    // A press moved farther than this (in pixels, straight) is a drag.
    static constexpr double dragDistance = 3;

    PageDragArea(QLineEdit& field, QWidget* parent);

    // What the drag carries and what it shows, asked for when it starts.
    std::function<std::unique_ptr<QMimeData>()> dragData;
    std::function<QPixmap(double scale)> dragImage;
    // A click; none: a click does nothing.
    std::function<void()> onClick;

Q_SIGNALS:
    // A drag started with these data.
    void dragStarted(QMimeData* data);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showFieldMenu(const QPoint& global);

    QLineEdit& m_field;
    // Where the press that may become a drag began.
    std::optional<QPointF> m_pressedAt;
};

// The widest a dragged page's capsule grows; a longer title is cut.
constexpr int maxDragImageWidth = 320;

// The picture under the pointer while a page is dragged: its title on one
// line beside a document (a local file) or a globe, on a capsule in the
// window's colours of `palette`, at `scale` device pixels per pixel.
QPixmap pageDragImage(const QString& title, bool isFile, const QPalette& palette, double scale);

}  // namespace verrin
