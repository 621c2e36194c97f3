#pragma once

// The keys of the address field that reach its completer's list: Up and
// Down (and Tab and Shift+Tab) move the selection while suggestions are
// shown, and Escape leaves the field: the tab puts the page's address back,
// empties the list and moves the focus to the page, with or without
// suggestions. Return stays the field's own (it opens the selection). Keys
// typed while an input method composes go to the input method. When the
// field loses the focus, the list is emptied.

#include <QObject>

#include <functional>

class QLineEdit;

namespace verrin {

class AddressCompleter;

class AddressFieldKeys : public QObject {
    Q_OBJECT
public:
    // Watches `field`; `escape` is what Escape does.
    AddressFieldKeys(QLineEdit& field, AddressCompleter& completer, std::function<void()> escape);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The move a key makes in the list, 0 for none.
    int selectionMove(int key, Qt::KeyboardModifiers modifiers) const;

    AddressCompleter& m_completer;
    std::function<void()> m_escape;
    bool m_composing = false;
};

}  // namespace verrin
