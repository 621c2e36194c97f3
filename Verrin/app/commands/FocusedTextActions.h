#pragma once

// The Edit menu's text items: Cut, Copy, Paste and Select All with the
// desktop's standard keys, acting on the text that has the keyboard focus in
// one window: the page's selection, the address field, the editor, the find
// field. Each item does what its key does in that widget (so a widget's own
// rules, such as the editor's guarded mentions, still hold), and is enabled
// only while it can act there: Copy with a selection, Paste where the
// widget takes text and the clipboard holds some.

#include <QKeySequence>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

namespace verrin {

class FocusedTextActions : public QObject {
    Q_OBJECT
public:
    // The actions are children of `parent`; they act on `window`'s focus.
    FocusedTextActions(QWidget* window, QObject* parent);

    // Cut, Copy, Paste and Select All, in menu order.
    const QList<QAction*>& actions() const { return m_actions; }

    // Enabled states from the focused widget and the clipboard now.
    void refresh();

private:
    QAction* makeAction(const QString& text, QKeySequence::StandardKey key);
    void follow(QWidget* focus);

    QPointer<QWidget> m_window;
    QList<QAction*> m_actions;
    QList<QMetaObject::Connection> m_followed;
    bool m_clipboardHasText = false;
};

}  // namespace verrin
