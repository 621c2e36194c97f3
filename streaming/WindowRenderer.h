#pragma once

// Turns the program's window into pictures for the viewers: it chooses the
// window to stream, grabs it with its window-modal dialogs and child windows
// drawn in at their places, and scales the result into a reusable buffer of
// at most `maxSide` pixels on its longer side, saying whether anything
// changed since the last frame.
//
// Choosing and grabbing touch widgets and run on the GUI thread only; the
// scaling (renderFrame) touches only the renderer's buffers and runs on one
// other thread at a time.

#include <QImage>
#include <QList>
#include <QSize>

#include <optional>

class QWidget;

namespace verrin {

class WindowRenderer {
public:
    static constexpr int defaultMaxSide = 1600;

    // One rendered frame: 32-bit BGRA in memory (premultiplied ARGB32 on
    // this little-endian machine), both sides even and at least 2. It stays
    // valid until the next renderFrame.
    struct Frame {
        QImage image;
        bool changed = false;
    };

    // The window to stream: the active window when it is one of the
    // candidates (shown, an ordinary titled window or dialog, not a
    // window-modal dialog over another), else the window an active tool
    // window belongs to, else the first candidate.
    static QWidget* targetWindow();
    // What is drawn over `window` and takes its input there, bottom to
    // top: every shown window that belongs to it, however deep its parent
    // widget sits (a tab's sheets and questions, their own questions, child
    // windows) or whose transient parent it is, then its shown pop-ups.
    // Tool tips and the menus mirrored to the viewers are left out.
    static QList<QWidget*> overlays(QWidget* window);
    // Whether `window` is drawn over `streamed` (an overlay of it, or it).
    static bool belongsTo(const QWidget* window, const QWidget* streamed);
    // A menu that the controller mirrors to the viewers, who pick from it
    // there: any but the menu bar's own, whose items they reach otherwise.
    static bool isMirroredMenu(const QWidget* widget);
    // The window at its device pixels with its overlays drawn in; null when
    // it cannot be grabbed.
    static QImage compositeWindow(QWidget* window);
    // The streamed window, full size, as PNG; none without one.
    static std::optional<QByteArray> snapshotPNG();
    // The frame size for a picture of `source` pixels: scaled down to fit
    // `maxSide`, never up, each side even and at least 2.
    static QSize frameSize(QSize source, int maxSide);

    int maxSide() const { return m_maxSide; }
    void setMaxSide(int side) { m_maxSide = side; }
    // The next frame counts as changed.
    void forgetPrevious() { m_previous = QImage(); }

    // Scales `composite` (compositeWindow's picture) into the frame buffer
    // and compares it with the last changed frame; none for a null picture.
    std::optional<Frame> renderFrame(const QImage& composite);

private:
    // Keeps `frame` as the last changed frame when it differs from it, and
    // gives `frame` the one it replaces, to be drawn into next.
    Frame keepIfChanged(QImage& frame);

    int m_maxSide = defaultMaxSide;
    // Drawn into on every frame that is scaled; swapped with m_previous when
    // it changed, so the changed frame is kept without a copy.
    QImage m_scratch;
    QImage m_previous;
};

}  // namespace verrin
