#pragma once

// What the viewer's HTTP routes need of the program that streams a window:
// the streaming controller implements it on top of the real windows, tests
// with fixed answers. Called on the thread that answers the routes (the
// controller's, the GUI thread).

#include "streaming/ViewerMessages.h"

#include <QByteArray>
#include <QIcon>
#include <QString>

#include <optional>

namespace verrin {

class ViewerHost {
public:
    struct Window {
        QString title;
        // The frame's size in points.
        double width = 0;
        double height = 0;
        // The class name of the widget that has the window's focus.
        std::optional<QString> focusClass;
    };

    virtual ~ViewerHost() = default;

    // The program's name as the user sees it.
    virtual QString appName() const = 0;
    // Drawn once, at 512 by 512 pixels, for "/icon.png".
    virtual QIcon appIcon() const = 0;
    // The window being streamed, if any.
    virtual std::optional<Window> streamedWindow() const = 0;
    // The streamed window as PNG; none without one.
    virtual std::optional<QByteArray> snapshotPNG() = 0;
    // Viewers connected over the WebSocket.
    virtual int viewerCount() const = 0;
    // Whether the program is the active application.
    virtual bool isActive() const = 0;
    virtual std::optional<QString> activeWindowTitle() const = 0;
    // Applies one input message to the streamed window; false when no
    // window is streamed.
    virtual bool inject(const InputMessage& message) = 0;
};

}  // namespace verrin
