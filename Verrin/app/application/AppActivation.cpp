/*
 * Compares each reported application state with the one before it, starting from the state at
 * construction, and signals only a step into active; active after active stays silent.
 */
#include "Verrin/app/application/AppActivation.h"

namespace verrin {

AppActivation::AppActivation(QGuiApplication& application, QObject* parent)
    : QObject(parent), m_state(QGuiApplication::applicationState())
{
    connect(&application, &QGuiApplication::applicationStateChanged, this, &AppActivation::stateChanged);
}

void AppActivation::stateChanged(Qt::ApplicationState state)
{
    const bool becameActive = state == Qt::ApplicationActive && m_state != Qt::ApplicationActive;
    m_state = state;
    if (becameActive)
        Q_EMIT appBecameActive();
}

}  // namespace verrin
