/*
 * Holds at most one undo action with its name and an optional test of whether it applies; undo()
 * asks name() first, so both follow the same test.
 */
#include "Verrin/app/commands/WindowUndo.h"

namespace verrin {

void WindowUndo::set(const QString& name, std::function<void()> undo, std::function<bool()> applies)
{
    m_name = name;
    m_undo = std::move(undo);
    m_applies = std::move(applies);
    Q_EMIT changed();
}

void WindowUndo::clear()
{
    if (!m_undo)
        return;
    m_name.clear();
    m_undo = {};
    m_applies = {};
    Q_EMIT changed();
}

std::optional<QString> WindowUndo::name() const
{
    // An action set without a test applies for as long as it is held.
    if (!m_undo || (m_applies && !m_applies()))
        return std::nullopt;
    return m_name;
}

void WindowUndo::undo()
{
    if (!name())
        return;
    // The action may set another in its place.
    const std::function<void()> action = m_undo;
    action();
}

}  // namespace verrin
