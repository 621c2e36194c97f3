/*
 * Shows a bookmark as a flat button that can be clicked, dragged away as an address or dropped
 * onto. A left press is remembered in m_pressedAt; enough movement turns it into a drag, otherwise
 * the release emits activated() with the modifier keys. Drops are only reported, through
 * dropped(), and left to the receiver.
 */
#include "Verrin/app/bookmarks/FavoriteButton.h"

#include "Verrin/app/bookmarks/FavoriteLabel.h"
#include "Verrin/app/toolbar/AddressDrag.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace verrin {

namespace {

constexpr qreal cornerRadius = 5;

}  // namespace

FavoriteButton::FavoriteButton(Bookmark bookmark, SiteIcon siteIcon, QWidget* parent)
    : QAbstractButton(parent)
    , m_bookmark(std::move(bookmark))
    , m_siteIcon(std::move(siteIcon))
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    // A right click comes out as customContextMenuRequested(), so the menu belongs to whoever
    // connects to it.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAccessibleName(m_bookmark.title);
    resize(sizeHint());
}

QSize FavoriteButton::sizeHint() const
{
    return {itemWidth(m_bookmark), favoritesBar::iconSide + 2 * favoritesBar::buttonInsetY};
}

qreal FavoriteButton::backgroundOpacity(bool pressed, bool hovered)
{
    // Pressed is tested first because a pressed button is usually hovered too. With neither, 0
    // makes paintEvent() skip the fill.
    return pressed ? 0.16 : hovered ? 0.08 : 0.0;
}

std::optional<QImage> FavoriteButton::siteIcon() const
{
    // A folder has no address and the lookup may be empty; either way there is no icon.
    return m_bookmark.url && m_siteIcon ? m_siteIcon(*m_bookmark.url) : std::nullopt;
}

void FavoriteButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (const qreal opacity = backgroundOpacity(isDown(), m_hovering); opacity > 0) {
        QColor fill = palette().color(QPalette::ButtonText);
        fill.setAlphaF(float(opacity));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    }
    paintFavoriteLabel(painter, rect().adjusted(favoritesBar::buttonInsetX, favoritesBar::buttonInsetY,
                                    -favoritesBar::buttonInsetX, -favoritesBar::buttonInsetY),
        m_bookmark, siteIcon(), palette());
}

void FavoriteButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void FavoriteButton::mouseMoveEvent(QMouseEvent* event)
{
    // Folders have no address and so never start a drag; startDrag() relies on this check when it
    // dereferences the address.
    if (m_pressedAt && m_bookmark.url
        && (event->position().toPoint() - *m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag runs, since the drag takes over the mouse and the button may not
        // see the release. Otherwise it could stay drawn as pressed, and later moves could start
        // another drag.
        m_pressedAt.reset();
        setDown(false);
        startDrag();
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

void FavoriteButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the base class handles the release, which resets the down state. Letting go
    // outside the button, or after a drag has begun, is not a click.
    const bool clicked = event->button() == Qt::LeftButton && isDown() && hitButton(event->position().toPoint());
    m_pressedAt.reset();
    QAbstractButton::mouseReleaseEvent(event);
    if (clicked)
        Q_EMIT activated(event->modifiers());
}

void FavoriteButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FavoriteButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FavoriteButton::dragEnterEvent(QDragEnterEvent* event)
{
    if (mimeDataHasURL(*event->mimeData()))
        event->acceptProposedAction();
}

void FavoriteButton::dropEvent(QDropEvent* event)
{
    if (!mimeDataHasURL(*event->mimeData()))
        return;
    event->acceptProposedAction();
    // The point is in the button's own coordinates, so a receiver that works in its parent's has
    // to map it.
    Q_EMIT dropped(*event->mimeData(), event->position().toPoint());
}

void FavoriteButton::startDrag()
{
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, hence release(); Qt deletes the drag object itself
    // when it is done.
    drag->setMimeData(addressMimeData(*m_bookmark.url, m_bookmark.title).release());
    drag->setPixmap(favoriteLabelPixmap(m_bookmark, siteIcon(), palette(), devicePixelRatio()));
    // Blocks until the drop or a cancel. Copy is the default action, though a target may also move
    // or link.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

}  // namespace verrin
