/*
 * Turns a viewer's message into input for a window or for what lies over it. Pointer positions
 * arrive as fractions of the window's size and are resolved to an overlay or the window itself;
 * keys and text go to the pop-up, dialog or window that has the keyboard. Mouse, wheel and key
 * events are posted and handled later by the event loop, while committed text and shortcuts take
 * effect within the call. The button state kept between messages turns moves into drags, so
 * messages must be injected in the order they were made. As with all widget code, calls belong on
 * the GUI thread.
 */
#include "streaming/InputInjector.h"

#include "streaming/WindowRenderer.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace verrin {

namespace {

// The views point at string literals, which live as long as the program, so the table can be
// constexpr and owns nothing.
struct InjectedNamedKey {
    QStringView name;
    Qt::Key key;
    QStringView text;
};

// The viewer's key names, with the text the keyboard gives with them.
constexpr InjectedNamedKey injectedNamedKeys[] = {
    {u"Enter", Qt::Key_Return, u"\r"},
    {u"Tab", Qt::Key_Tab, u"\t"},
    {u"Backspace", Qt::Key_Backspace, u"\b"},
    {u"Escape", Qt::Key_Escape, u"\x1b"},
    {u"Delete", Qt::Key_Delete, u"\x7f"},
    {u"ArrowLeft", Qt::Key_Left, u""},
    {u"ArrowRight", Qt::Key_Right, u""},
    {u"ArrowDown", Qt::Key_Down, u""},
    {u"ArrowUp", Qt::Key_Up, u""},
    {u"Home", Qt::Key_Home, u""},
    {u"End", Qt::Key_End, u""},
    {u"PageUp", Qt::Key_PageUp, u""},
    {u"PageDown", Qt::Key_PageDown, u""},
};

// The viewer's Command (a Mac's) and Control both stand for this program's Ctrl.
Qt::KeyboardModifiers injectedModifiers(const InputMessage& message)
{
    const InputMessage::Modifiers held = message.modifiers();
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ControlModifier, held.command || held.control);
    modifiers.setFlag(Qt::ShiftModifier, held.shift);
    modifiers.setFlag(Qt::AltModifier, held.alt);
    return modifiers;
}

// The Qt key of a character: letters by their capital, the rest by their code point.
int injectedCharacterKey(QStringView character)
{
    // Converted to UCS-4 so that a surrogate pair counts as one code point. Only the first code
    // point of a grapheme picks the key: an e followed by a combining accent gives the key E,
    // while the event's text still holds both. Empty input gives 0 and so Key_unknown.
    const char32_t code = QStringView(character).toUcs4().value(0, 0);
    if (code < 0x80 && QChar::isLetter(code))
        return int(QChar::toUpper(code));
    return code ? int(QChar::toUpper(code)) : int(Qt::Key_unknown);
}

// Cuts the text at the finder's boundaries, so a letter with its combining marks stays one piece
// and is later sent as one key press. The finder returns -1 past the end, which stops the loop;
// empty text gives an empty list.
QStringList injectedGraphemes(const QString& text)
{
    QStringList graphemes;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() > 0) {
        graphemes.append(text.sliced(start, finder.position() - start));
        start = finder.position();
    }
    return graphemes;
}

// Where keys go in `target`, as the keyboard's would: an open menu, else
// the focused widget.
QWidget* injectedKeyReceiver(QWidget* target)
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return target->focusWidget() ? target->focusWidget() : target;
}

bool injectedShortcutApplies(const QAction* action, const QWidget* focus)
{
    switch (action->shortcutContext()) {
    case Qt::WidgetShortcut:
        return action->associatedObjects().contains(const_cast<QWidget*>(focus));
    case Qt::WidgetWithChildrenShortcut:
        for (QObject* object : action->associatedObjects())
            if (auto* widget = qobject_cast<QWidget*>(object); widget && focus && widget->isAncestorOf(focus))
                return true;
        return false;
    // The candidates were already gathered from the window and its children, so these two contexts
    // need no test against the focus.
    case Qt::WindowShortcut:
    case Qt::ApplicationShortcut:
        return true;
    }
    return false;
}

// Runs the action or shortcut of `window` that the keys stand for, as the
// keyboard's shortcut would: enabled and shown actions on the window and
// its widgets (menus included), then its QShortcuts.
bool triggerInjectedShortcut(QWidget* window, QWidget* focus, const QKeySequence& keys)
{
    QList<QWidget*> widgets{window};
    widgets += window->findChildren<QWidget*>();
    // One action can sit on several widgets, such as a menu and a tool bar; it is tested only the
    // first time it is met.
    QSet<QAction*> seen;
    for (QWidget* widget : widgets) {
        for (QAction* action : widget->actions()) {
            if (seen.contains(action))
                continue;
            seen.insert(action);
            if (action->isEnabled() && action->isVisible() && action->shortcuts().contains(keys)
                && injectedShortcutApplies(action, focus)) {
                // The first match ends the search, so one key combination runs at most one action.
                // The action's slots may change or delete widgets, and returning at once means the
                // lists gathered above are not used afterwards.
                action->trigger();
                return true;
            }
        }
    }
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        if (shortcut->isEnabled() && shortcut->keys().contains(keys)) {
            Q_EMIT shortcut->activated();
            return true;
        }
    }
    return false;
}

}  // namespace

void InputInjector::inject(const InputMessage& message, QWidget* window)
{
    if (!window)
        return;
    // A dialog or pop-up over the window keeps the focus it has.
    if (const QWidget* active = QApplication::activeWindow(); !active || !WindowRenderer::belongsTo(active, window)) {
        window->raise();
        window->activateWindow();
    }
    const QString& t = message.t;
    if (t == u"down") {
        postMouse(MouseKind::press, Qt::LeftButton, message, window);
        // Kept until the matching up message, so that the moves between them report the left
        // button as held, which is how widgets recognise a drag. A click leaves it alone, since
        // its press and release are posted together.
        m_buttonDown = true;
    } else if (t == u"move") {
        postMouse(MouseKind::move, Qt::NoButton, message, window);
    } else if (t == u"up") {
        postMouse(MouseKind::release, Qt::LeftButton, message, window);
        m_buttonDown = false;
    } else if (t == u"click" || t == u"rightclick") {
        const Qt::MouseButton button = t == u"click" ? Qt::LeftButton : Qt::RightButton;
        postMouse(MouseKind::press, button, message, window);
        postMouse(MouseKind::release, button, message, window);
    } else if (t == u"scroll") {
        postScroll(message, window);
    } else if (t == u"text") {
        typeText(message.text.value_or(QString()), window);
    } else if (t == u"key") {
        postKey(message, window);
    } else if (t == u"fit") {
        if (const std::optional<QSize> size = fitSize(message.fitSize(), window->minimumWidth()))
            window->resize(*size);
    }
}

std::optional<QSize> InputInjector::fitSize(QSizeF viewer, int minimumWidth)
{
    // Written so that NaN fails each test.
    const bool sized = std::isfinite(viewer.width()) && std::isfinite(viewer.height())
        && viewer.width() >= minFitViewerSide && viewer.height() >= minFitViewerSide;
    if (!sized)
        return std::nullopt;
    const double aspect = viewer.height() / viewer.width();
    if (!(aspect >= minFitAspect && aspect <= maxFitAspect))
        return std::nullopt;
    // The minimum width is applied last and so wins over both the scaled viewer width and the
    // upper bound. The height follows from the final width: a viewer of 400 × 800 has aspect 2, so
    // a width of 600 asks for a height of 1200. Where the height bound cuts that down, the
    // viewer's aspect is no longer kept.
    const double width = std::max(double(minimumWidth), std::min(viewer.width() * fitWidthFactor, double(maxFitWidth)));
    const double height = std::min(std::round(aspect * width), double(maxFitHeight));
    return QSize(int(std::lround(width)), int(height));
}

QString InputInjector::typedText(const QString& text, qsizetype maxGraphemes, qsizetype maxLength)
{
    // Only the boundaries up to maxLength count: the finder reads no
    // further than the code units that decide them (a surrogate pair's
    // second half included), however long the text.
    const QString considered = text.first(std::min(text.size(), maxLength + 2));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, considered);
    qsizetype end = 0;
    for (qsizetype count = 0; count < maxGraphemes; ++count) {
        if (finder.toNextBoundary() <= 0 || finder.position() > maxLength)
            break;
        // Moves on only over whole graphemes that fit, so the cut never falls inside one. With
        // maxLength 4, three letters and an emoji of two code units have boundaries at 1, 2, 3 and
        // 5; the 5 is too far, and the three letters are returned.
        end = finder.position();
    }
    return text.first(end);
}

InputInjector::Hit InputInjector::overlayHit(QWidget* window, QPoint point)
{
    const QPoint global = window->mapToGlobal(point);
    const QList<QWidget*> overlays = WindowRenderer::overlays(window);
    // Walked from the back, so where two overlays cover the point the later one in the list gets
    // it. The comparison is in global coordinates because a top-level widget's geometry is
    // relative to the screen, not to the window; the hit is then mapped into the overlay's own
    // coordinates.
    for (auto overlay = overlays.crbegin(); overlay != overlays.crend(); ++overlay)
        if ((*overlay)->geometry().contains(global))
            return {*overlay, (*overlay)->mapFromGlobal(global)};
    return {window, point};
}

QWidget* InputInjector::keyTarget(QWidget* window)
{
    // From the most to the least exclusive holder of the keyboard: an open pop-up comes before a
    // modal dialog, and that before the active window. A candidate that does not belong to this
    // window is passed over, so the keys do not end up in another window of the program.
    for (QWidget* candidate :
        {QApplication::activePopupWidget(), QApplication::activeModalWidget(), QApplication::activeWindow()})
        if (candidate && WindowRenderer::belongsTo(candidate, window))
            return candidate;
    return window;
}

void InputInjector::postMouse(MouseKind kind, Qt::MouseButton button, const InputMessage& message, QWidget* window)
{
    const QPointF fraction = message.position();
    // The fractions always refer to the main window, even when an overlay is hit, and are
    // truncated to whole pixels: 0.5 of a width of 1001 gives 500.
    const Hit hit = overlayHit(window, QPoint(int(window->width() * fraction.x()), int(window->height() * fraction.y())));
    ++m_eventNumber;
    QWindow* handle = hit.widget->windowHandle();
    if (!handle)
        return;
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButtons buttons = Qt::NoButton;
    switch (kind) {
    case MouseKind::press:
        // The second press of a double click has a type of its own in Qt and replaces the plain
        // press, so the viewer's click count decides which is sent.
        type = message.clickCount() >= 2 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress;
        buttons = button;
        hit.widget->activateWindow();
        break;
    case MouseKind::release:
        // The button is named as the cause but left out of the held buttons, as Qt expects of a
        // release: they describe the state after the event.
        type = QEvent::MouseButtonRelease;
        break;
    case MouseKind::move:
        buttons = m_buttonDown ? Qt::LeftButton : Qt::NoButton;
        break;
    }
    const QPointF local(hit.point);
    // The event goes to the native window, which passes it on to the child widget under the point.
    // postEvent takes ownership, so the event must be on the heap and must not be touched
    // afterwards.
    QCoreApplication::postEvent(handle,
        new QMouseEvent(type, local, local, hit.widget->mapToGlobal(local), button, buttons, injectedModifiers(message)));
}

void InputInjector::postScroll(const InputMessage& message, QWidget* window)
{
    const std::optional<QPoint> distance = message.scrollDistance();
    if (!distance)
        return;
    const QPointF fraction = message.position();
    const Hit hit = overlayHit(window, QPoint(int(window->width() * fraction.x()), int(window->height() * fraction.y())));
    QWindow* handle = hit.widget->windowHandle();
    if (!handle)
        return;
    // The viewer's positive distances scroll towards the end, Qt's towards the start.
    const QPoint delta = -*distance;
    const QPointF local(hit.point);
    QCoreApplication::postEvent(handle, new QWheelEvent(local, hit.widget->mapToGlobal(local), delta, delta,
        Qt::NoButton, injectedModifiers(message), Qt::NoScrollPhase, false));
}

void InputInjector::postKey(const InputMessage& message, QWidget* window)
{
    QWidget* target = keyTarget(window);
    const Qt::KeyboardModifiers modifiers = injectedModifiers(message);
    if (message.key) {
        // Names are looked up before characters, because otherwise Enter would be typed as the
        // letter E. A key that is not in the table is taken as a character, and its first grapheme
        // is sent.
        for (const InjectedNamedKey& named : injectedNamedKeys) {
            if (named.name == *message.key) {
                deliverKey(named.key, named.text.toString(), modifiers, target);
                return;
            }
        }
    }
    const QString text = message.key ? *message.key : message.text.value_or(QString());
    const QString first = typedText(text, 1, maxTypedLength);
    if (first.isEmpty())
        return;
    deliverKey(injectedCharacterKey(first), first, modifiers, target);
}

void InputInjector::typeText(const QString& text, QWidget* window)
{
    if (text.isEmpty())
        return;
    QWidget* target = keyTarget(window);
    QWidget* focus = injectedKeyReceiver(target);
    const bool inputMethod
        = focus->testAttribute(Qt::WA_InputMethodEnabled) && focus->inputMethodQuery(Qt::ImEnabled).toBool();
    // The limit depends on the receiver: an input method commit is one event however long the
    // text, while without one each grapheme costs a press and a release.
    const QString typed = typedText(text, inputMethod ? maxTypedGraphemes : maxKeyedGraphemes, maxTypedLength);
    if (inputMethod) {
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        // Sent rather than posted: the event lives on the stack and must be handled before this
        // function returns.
        QCoreApplication::sendEvent(focus, &commit);
        return;
    }
    for (const QString& grapheme : injectedGraphemes(typed))
        deliverKey(injectedCharacterKey(grapheme), grapheme, Qt::NoModifier, target);
}

void InputInjector::deliverKey(int key, const QString& text, Qt::KeyboardModifiers modifiers, QWidget* target)
{
    m_eventNumber += 2;
    QWidget* focus = injectedKeyReceiver(target);
    if (modifiers.testFlag(Qt::ControlModifier)) {
        // The focused widget may take the keys for itself (a text field's
        // Ctrl+A), as it may from the keyboard.
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
        // Key events start out accepted, so without this the test below would take every widget as
        // having claimed the keys, and no shortcut would run.
        override.ignore();
        QCoreApplication::sendEvent(focus, &override);
        if (!override.isAccepted()
            && triggerInjectedShortcut(target->window(), focus, QKeySequence(QKeyCombination(modifiers, Qt::Key(key)))))
            return;
    }
    // Text with Ctrl held is a shortcut's, not typed.
    const QString typed = modifiers.testFlag(Qt::ControlModifier) ? QString() : text;
    QWindow* handle = target->windowHandle();
    if (!handle)
        return;
    // Reached also when the widget claimed the keys or no shortcut matched; the widget then sees
    // an ordinary press and release with Ctrl held and no text.
    QCoreApplication::postEvent(handle, new QKeyEvent(QEvent::KeyPress, key, modifiers, typed));
    QCoreApplication::postEvent(handle, new QKeyEvent(QEvent::KeyRelease, key, modifiers, typed));
}

}  // namespace verrin
