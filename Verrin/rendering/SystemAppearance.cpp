/*
 * Tracks whether the desktop looks dark or light. An event filter on the application object
 * catches palette changes, recomputes the scheme and signals only when it differs from the stored
 * one.
 */
#include "Verrin/rendering/SystemAppearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QThread>

namespace verrin {

SystemAppearance& SystemAppearance::shared()
{
    static SystemAppearance* instance = new SystemAppearance;  // lives as long as the application
    return *instance;
}

// The application object must already exist, so shared() may first be called only after that, on
// the GUI thread.
SystemAppearance::SystemAppearance() : m_colorScheme(current())
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    qApp->installEventFilter(this);
}

ColorScheme SystemAppearance::current()
{
    return schemeOf(QGuiApplication::palette());
}

ColorScheme SystemAppearance::schemeOf(const QPalette& palette)
{
    // Equal lightness counts as light.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF()
        ? ColorScheme::dark
        : ColorScheme::light;
}

bool SystemAppearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        Q_ASSERT(QThread::currentThread() == thread());
        setColorScheme(current());
    }
    // The event is passed on, not consumed.
    return QObject::eventFilter(watched, event);
}

void SystemAppearance::setColorScheme(ColorScheme scheme)
{
    if (scheme == m_colorScheme)
        return;
    m_colorScheme = scheme;
    Q_EMIT colorSchemeChanged(scheme);
}

}  // namespace verrin
