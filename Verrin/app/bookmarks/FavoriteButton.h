#pragma once

// One entry of the favorites bar: a link or a folder, drawn as its label
// with a faint background while the pointer is over it and a stronger one
// while it is pressed. A link can be dragged out as its address and title;
// both kinds take dropped addresses and report where they fell.

#include "Verrin/history/Bookmark.h"

#include <QAbstractButton>
#include <QImage>
#include <QPoint>

#include <functional>
#include <optional>

class QMimeData;

namespace verrin {

class FavoriteButton : public QAbstractButton {
    Q_OBJECT
public:
    // `siteIcon` gives the icon of a web address, when the bar has one.
    using SiteIcon = std::function<std::optional<QImage>(const URL&)>;

    FavoriteButton(Bookmark bookmark, SiteIcon siteIcon, QWidget* parent = nullptr);

    const Bookmark& bookmark() const { return m_bookmark; }
    QSize sizeHint() const override;

    // The background's opacity for the pointer and the press: 0.16 while
    // pressed, else 0.08 while hovered, else none.
    static qreal backgroundOpacity(bool pressed, bool hovered);

Q_SIGNALS:
    // A click, with the keys held as it ended.
    void activated(Qt::KeyboardModifiers modifiers);
    // Addresses were dropped on the button at `position` (in its coordinates).
    void dropped(const QMimeData& data, QPoint position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::optional<QImage> siteIcon() const;
    void startDrag();

    Bookmark m_bookmark;
    SiteIcon m_siteIcon;
    std::optional<QPoint> m_pressedAt;
    bool m_hovering = false;
};

}  // namespace verrin
