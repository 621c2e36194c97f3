/*
 * Puts one StyleEditor in a fixed-size tool window and closes it once the user's focus has moved
 * elsewhere. show() is the way in: it builds the popover, fits it into the anchor's screen, then
 * shows and activates it. Closing deletes it, so the returned pointer must not be relied on after
 * that. Each later focus change in the application arrives in focusMoved(), which decides whether
 * the popover stays.
 */
#include "Verrin/themes/StylePopover.h"

#include "Verrin/rendering/StyleElement.h"

#include <QApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

namespace verrin {

StylePopover::StylePopover(ThemeSheet::Element element, const QString& themeID, ThemeLibrary& library, QWidget* anchor)
    : QWidget(anchor ? anchor->window() : nullptr, Qt::Tool)
    , m_editor(new StyleEditor(element, themeID, library))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QCoreApplication::translate("StyleEditor", "%1 Style").arg(elementLabel(element)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    setFixedSize(size);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &StylePopover::focusMoved);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

StylePopover* StylePopover::show(ThemeSheet::Element element, const QString& themeID, ThemeLibrary& library,
    QWidget* anchor, const QPoint& point)
{
    auto* popover = new StylePopover(element, themeID, library, anchor);
    QPoint place = anchor ? anchor->mapToGlobal(point) + QPoint(1, 0) : point;
    // Centres the popover on the point: with a height of 480 it begins 240 above.
    place.ry() -= size.height() / 2;
    if (const QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // On the right of the point where it fits, else on its left.
        if (place.x() + size.width() > room.right())
            place.rx() -= size.width() + 2;
        // On a screen narrower than the popover the upper limit would fall below the lower one,
        // which std::clamp does not allow; std::max then makes both the left edge.
        place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() - size.width())));
        place.setY(std::clamp(place.y(), room.top(), std::max(room.top(), room.bottom() - size.height())));
    }
    popover->move(place);
    // The static show() hides the inherited one, so the base class has to be named.
    popover->QWidget::show();
    popover->activateWindow();
    return popover;
}

void StylePopover::focusMoved(QWindow* window)
{
    if (!window)
        return;  // another program has the focus: the popover stays, as it would for a moment away
    // The popover itself, or a dialog it opened (the colour dialog), keeps it.
    for (const QWindow* candidate = window; candidate; candidate = candidate->transientParent())
        if (candidate == windowHandle()) {
            m_hadFocus = true;
            return;
        }
    if (m_hadFocus)
        close();
}

}  // namespace verrin
