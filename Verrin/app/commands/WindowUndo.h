#pragma once

// The undo action a browser window holds of its own, outside any text
// field: after a publication, "Publish", which asks whether to put back the
// version from before it. Edit › Undo offers it, under its name, only while
// it applies; a text field or editor with the keyboard keeps Ctrl+Z for its
// own typing.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace verrin {

class WindowUndo : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Makes `undo` the window's one action, named `name` in the Edit menu;
    // offered while `applies` holds.
    void set(const QString& name, std::function<void()> undo, std::function<bool()> applies);
    void clear();

    // The action's name while there is one and it applies.
    std::optional<QString> name() const;
    // Carries the action out when it applies. It stays: it is offered again
    // whenever it applies again.
    void undo();

Q_SIGNALS:
    // An action was set or cleared.
    void changed();

private:
    QString m_name;
    std::function<void()> m_undo;
    std::function<bool()> m_applies;
};

}  // namespace verrin
