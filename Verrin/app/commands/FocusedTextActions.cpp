/*
 * Keeps four edit actions in step with the focused widget of one window, and carries them out by
 * sending that widget the key itself. textState() sums up what the widget allows, enabledFor()
 * reads from that whether a key can act, and refresh() sets the actions accordingly. Focus moves,
 * the selection and text signals of the followed widget, and clipboard changes each lead to a
 * refresh.
 */
#include "Verrin/app/commands/FocusedTextActions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <type_traits>

namespace verrin {
namespace {

// What the focused text widget allows now.
struct TextState {
    bool copies = false;   // a selection that may leave the widget
    bool editable = false;
    bool pastes = false;   // takes what the clipboard holds
    bool hasText = false;
};

bool clipboardHasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

// A read-only widget with a selection, while the clipboard holds text, yields copies true but
// editable and pastes false: Copy stays on, Cut and Paste go off.
template <typename Widget>
TextState editState(const Widget& widget, bool selected, bool hasText, bool clipboardText)
{
    const bool editable = !widget.isReadOnly();
    return {selected, editable, editable && clipboardText, hasText};
}

TextState textState(const QWidget* focus, bool clipboardText)
{
    if (const auto* field = qobject_cast<const QLineEdit*>(focus)) {
        // A selection in a field that masks its text does not count, so neither Copy nor Cut is
        // offered there, while Paste still may be.
        const bool selected = field->hasSelectedText() && field->echoMode() == QLineEdit::Normal;
        return editState(*field, selected, !field->text().isEmpty(), clipboardText);
    }
    if (const auto* view = qobject_cast<const QTextEdit*>(focus))
        return editState(*view, view->textCursor().hasSelection(), !view->document()->isEmpty(), clipboardText);
    if (const auto* view = qobject_cast<const QPlainTextEdit*>(focus))
        return editState(*view, view->textCursor().hasSelection(), !view->document()->isEmpty(), clipboardText);
    // A null focus ends here too, as the casts give null for it; with every flag false all four
    // actions are disabled.
    return {};
}

bool enabledFor(QKeySequence::StandardKey key, const TextState& state)
{
    switch (key) {
    case QKeySequence::Cut: return state.copies && state.editable;
    case QKeySequence::Copy: return state.copies;
    case QKeySequence::Paste: return state.pastes;
    case QKeySequence::SelectAll: return state.hasText;
    default: return false;
    }
}

// Presses the key's first binding in `widget`, as the user would.
void press(QWidget* widget, QKeySequence::StandardKey key)
{
    // A platform may define no binding for a standard key, and first() needs a non-empty list.
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    if (!widget || bindings.isEmpty())
        return;
    const QKeyCombination combination = bindings.first()[0];
    QKeyEvent down(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    // sendEvent() delivers before it returns, so the events can live on the stack, and the refresh
    // after press() already sees the edited text.
    QCoreApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QCoreApplication::sendEvent(widget, &up);
}

}  // namespace

FocusedTextActions::FocusedTextActions(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    m_actions = {makeAction(tr("Cut"), QKeySequence::Cut), makeAction(tr("Copy"), QKeySequence::Copy),
        makeAction(tr("Paste"), QKeySequence::Paste), makeAction(tr("Select All"), QKeySequence::SelectAll)};
    // When focus leaves the application `now` is null, and the widget followed so far is kept.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (m_window && now && now->window() == m_window)
            follow(now);
    });
    // Read once per change: asking the clipboard may wait on another program.
    m_clipboardHasText = clipboardHasText();
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        m_clipboardHasText = clipboardHasText();
        refresh();
    });
    refresh();
}

QAction* FocusedTextActions::makeAction(const QString& text, QKeySequence::StandardKey key)
{
    auto* action = new QAction(text, parent());
    action->setShortcuts(key);
    // The key travels with the action, so refresh() can work out each state without relying on
    // positions in the list.
    action->setData(int(key));
    connect(action, &QAction::triggered, this, [this, key] {
        // The items stand aside while the key is pressed, so that it reaches
        // the widget instead of coming back to them.
        for (QAction* item : m_actions)
            item->setEnabled(false);
        if (m_window)
            press(m_window->focusWidget(), key);
        // Needed even when nothing was pressed, since the loop above has disabled all the items.
        refresh();
    });
    return action;
}

void FocusedTextActions::follow(QWidget* focus)
{
    // Without this, widgets left behind would go on causing refreshes, and a widget focused twice
    // would be connected twice.
    for (const QMetaObject::Connection& connection : m_followed)
        disconnect(connection);
    m_followed.clear();
    // The widget's own type is deduced because the three classes share no base that declares both
    // signals.
    const auto watch = [this](auto* widget) {
        using Widget = std::remove_pointer_t<decltype(widget)>;
        m_followed.append(connect(widget, &Widget::selectionChanged, this, &FocusedTextActions::refresh));
        m_followed.append(connect(widget, &Widget::textChanged, this, &FocusedTextActions::refresh));
    };
    if (auto* field = qobject_cast<QLineEdit*>(focus))
        watch(field);
    else if (auto* view = qobject_cast<QTextEdit*>(focus))
        watch(view);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        watch(plain);
    refresh();
}

void FocusedTextActions::refresh()
{
    const TextState state = textState(m_window ? m_window->focusWidget() : nullptr, m_clipboardHasText);
    for (QAction* action : m_actions)
        action->setEnabled(enabledFor(QKeySequence::StandardKey(action->data().toInt()), state));
}

}  // namespace verrin
