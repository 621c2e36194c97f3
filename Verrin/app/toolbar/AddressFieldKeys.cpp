/*
 * Filters the address field's events and turns a few keys into moves in the completer's list or a
 * call of the escape function. A claimed key passes through twice, first as ShortcutOverride,
 * which only reserves it, then as KeyPress, which acts. Everything else goes on to the field.
 */
#include "Verrin/app/toolbar/AddressFieldKeys.h"

#include "Verrin/history/AddressCompleter.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace verrin {

// The field is the parent, so the filter goes with it; the completer is held by reference and must
// outlive it.
AddressFieldKeys::AddressFieldKeys(QLineEdit& field, AddressCompleter& completer, std::function<void()> escape)
    : QObject(&field)
    , m_completer(completer)
    , m_escape(std::move(escape))
{
    field.installEventFilter(this);
}

int AddressFieldKeys::selectionMove(int key, Qt::KeyboardModifiers modifiers) const
{
    // With no suggestions Tab is not claimed and moves the focus as usual.
    if (m_completer.results().isEmpty())
        return 0;
    // The arrows of the keypad move as the others do.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Tab: return held == Qt::NoModifier ? 1 : 0;
    case Qt::Key_Up: return held == Qt::NoModifier ? -1 : 0;
    // Qt reports Shift+Tab as Key_Backtab, normally with Shift still held.
    case Qt::Key_Backtab: return held == Qt::ShiftModifier || held == Qt::NoModifier ? -1 : 0;
    default: return 0;
    }
}

bool AddressFieldKeys::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::InputMethod:
        // An empty preedit text means nothing is being composed, so keys count again.
        m_composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        break;
    case QEvent::FocusOut:
        // The field's own menu takes the focus only for a moment.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            m_completer.clear();
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_composing)
            break;
        const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        const int move = selectionMove(key->key(), key->modifiers());
        if (!escape && move == 0)
            break;
        // Claimed before any shortcut on the same key (Escape stops a load).
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting makes Qt deliver the key as a KeyPress instead of running the shortcut.
            event->accept();
            return true;
        }
        if (escape)
            m_escape();
        else
            m_completer.move(move);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace verrin
