#pragma once

// The scrolling of a page's text view beyond what the view does itself:
// pulling the page down past its top shows a wheel that arms at a fixed
// distance, and releasing an armed pull asks for a reload; the space bar
// pages by about a screen. Wheel events without scroll phases (most mice,
// many X11 setups) end their gesture after a short pause instead.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class QAbstractScrollArea;
class QKeyEvent;
class QVariantAnimation;
class QWheelEvent;
class QWidget;

namespace verrin {

class PageScrollView : public QObject {
    Q_OBJECT
public:
    // A pull this far past the top arms the reload.
    static constexpr double armDistance = 70;
    // The wheel is fully visible at half the arming distance.
    static constexpr double opaqueDistance = 35;
    // Without scroll phases, a pause this long ends the gesture.
    static constexpr std::chrono::milliseconds idleEnd{250};
    // A reload that brings no new page stops spinning after this long.
    static constexpr std::chrono::seconds refreshTimeout{10};
    static constexpr std::chrono::milliseconds pagingDuration{200};
    // How long the wheel takes to fade out.
    static constexpr std::chrono::milliseconds fadeDuration{250};

    // Watches `area`'s wheel events; owned by the area.
    explicit PageScrollView(QAbstractScrollArea& area);

    std::function<void()> onRefresh;  // pull to refresh is on while set
    std::function<void(double)> onPull;

    void setDocumentID(int documentID);
    int documentID() const { return m_documentID; }
    double pull() const { return m_pull; }
    bool isArmed() const { return m_armed; }
    bool isRefreshing() const { return m_refreshing; }
    double wheelOpacity() const;
    bool isWheelSpinning() const;

    // Pages `area` down (up with Shift) for the space bar, and down or up
    // for Page Down and Page Up; false for any other key.
    static bool handleSpaceKey(const QKeyEvent& event, QAbstractScrollArea& area);
    // Scrolls `area` by a page, down for a positive direction, animated
    // unless the desktop asks for less motion.
    static void scrollByPage(QAbstractScrollArea& area, int direction);
    // Scrolls `area` to its top (negative direction) or its bottom, at once.
    static void scrollToEnd(QAbstractScrollArea& area, int direction);
    // Whether a scroll by a page of `area` is still under way.
    static bool isPaging(const QAbstractScrollArea& area);
    // The step one press of space scrolls for a visible height.
    static double pageStep(double visibleHeight);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Phase { changed, ended, cancelled, momentum };
    void track(Phase phase);
    bool handleWheel(QWheelEvent& event);
    void placeWheel(double distance);
    void endRefreshing();

    QAbstractScrollArea& m_area;
    // Compared with, not called: events arrive while the area is destroyed.
    QWidget* m_viewport;
    class Wheel;
    Wheel* m_wheel;
    QVariantAnimation* m_fade;
    QTimer m_idle;
    double m_overscroll = 0;
    double m_pull = 0;
    int m_documentID = 0;
    bool m_armed = false;
    bool m_refreshing = false;
};

}  // namespace verrin
