#include "Verrin/app/application/ApplicationKeys.h"

#include "Verrin/app/window/BrowserWindow.h"

#include "base/Settings.h"

#include <QKeyEvent>
#include <QWidget>

namespace verrin {
namespace {

// The tab number of a digit key 1 to 9 of the main block; 0 for others.
int tabNumber(int key)
{
    return key >= Qt::Key_1 && key <= Qt::Key_9 ? key - Qt::Key_0 : 0;
}

bool isDegreeKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_degree || event.text() == u"\u00B0"_qs;
}

}  // namespace

ApplicationKeys::ApplicationKeys(Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
}

bool ApplicationKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // A key press that a view passes on reaches the filter again for each of
    // its parents; the answer is the same each time, and a swallowed one
    // goes no further.
    if (key.modifiers().testFlag(Qt::ControlModifier) && isDegreeKey(key)) {
        m_settings.setValue(u"textZoom"_qs, 1.0);
        return true;
    }
    // Exactly Ctrl: with Shift, Alt or Meta held, or on the keypad, the key
    // goes on to the menus and views.
    const int number = tabNumber(key.key());
    if (key.modifiers() != Qt::ControlModifier || number == 0)
        return false;
    auto* window = qobject_cast<BrowserWindow*>(static_cast<QWidget*>(watched)->window());
    if (!window || !window->hasTabList())
        return false;
    window->selectTabNumber(number);
    return true;
}

}  // namespace verrin
