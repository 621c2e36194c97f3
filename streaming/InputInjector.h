#pragma once

// Turns a viewer's input messages into Qt events for the program's own
// windows: mouse presses, releases, drags and moves with their click
// counts, wheel turns, keys with their modifiers (shortcuts found among the
// window's actions, as the keyboard would reach them), typed text committed
// through the input method into the focused text field, and the window
// resized to the viewer's proportions. Events are posted to or sent to the
// program's widgets and windows only: nothing goes to other applications or
// to the display server.
//
// GUI thread only.

#include "streaming/ViewerMessages.h"

#include <QPoint>
#include <QSize>

class QWidget;

namespace verrin {

class InputInjector {
public:
    // The widest window "fit" makes, in points.
    static constexpr int maxFitWidth = 1200;
    // The tallest, in points: twice the widest. The viewer names any height,
    // and every frame grabs the whole window.
    static constexpr int maxFitHeight = 2 * maxFitWidth;
    // The window's width for a viewer of width w: 1.7 w.
    static constexpr double fitWidthFactor = 1.7;
    // The viewers "fit" follows: no side under 100 points (no browser's page
    // is that small), and a height from a quarter of the width (a wide
    // desktop browser) to four times it (a tall phone). Others are refused
    // before their sides are multiplied.
    static constexpr double minFitViewerSide = 100;
    static constexpr double minFitAspect = 0.25;
    static constexpr double maxFitAspect = 4;

    // The most graphemes one "text" message types; the rest is left out.
    // The viewer page sends what is typed a few characters at a time.
    static constexpr qsizetype maxTypedGraphemes = 4096;
    // The most of them typed as keys, into a widget without an input
    // method: each key may cost work that grows with what the widget holds
    // (a line edit lays its whole text out again), so thousands of keys
    // would hold the window's thread for seconds.
    static constexpr qsizetype maxKeyedGraphemes = 256;
    // The most UTF-16 code units they may take: one grapheme may carry any
    // number of combining marks.
    static constexpr qsizetype maxTypedLength = 4 * maxTypedGraphemes;

    // Applies one message to `window` (the streamed window). Messages of
    // other kinds (hello, keyframe, menu picks) only bring it to the front.
    void inject(const InputMessage& message, QWidget* window);

    // Mouse and key events made so far, each counted before it goes out.
    qint64 eventNumber() const { return m_eventNumber; }
    // Between a "down" and an "up": moves are drags.
    bool buttonDown() const { return m_buttonDown; }

    // The window size "fit" gives a window of minimum width `minimumWidth`
    // for a viewer of `viewer` points, no taller than maxFitHeight; none for
    // a viewer outside the sides and shapes above (NaN and infinite sides
    // included).
    static std::optional<QSize> fitSize(QSizeF viewer, int minimumWidth);

    // The start of `text` that one message types: its first `maxGraphemes`
    // whole graphemes, fewer where they would take more than `maxLength`
    // code units.
    static QString typedText(const QString& text, qsizetype maxGraphemes, qsizetype maxLength);

    // Where a point of `window` lands: the last overlay (window-modal
    // dialog, child window) that covers it, else the window itself, with the
    // point in that widget's coordinates.
    struct Hit {
        QWidget* widget = nullptr;
        QPoint point;
    };
    static Hit overlayHit(QWidget* window, QPoint point);
    // Where keys for `window` go, as the keyboard's would: its open pop-up,
    // else the dialog that is modal over it, else its active dialog or child
    // window, else the window itself.
    static QWidget* keyTarget(QWidget* window);

private:
    enum class MouseKind { press, release, move };
    void postMouse(MouseKind kind, Qt::MouseButton button, const InputMessage& message, QWidget* window);
    void postScroll(const InputMessage& message, QWidget* window);
    void postKey(const InputMessage& message, QWidget* window);
    void typeText(const QString& text, QWidget* window);
    void deliverKey(int key, const QString& text, Qt::KeyboardModifiers modifiers, QWidget* target);

    qint64 m_eventNumber = 0;
    bool m_buttonDown = false;
};

}  // namespace verrin
