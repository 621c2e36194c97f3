#pragma once

// The animated logo shown over a page that takes noticeably long to load:
// 160 by 160 pixels, invisible for its delay, then drawn frame by frame
// from the moment it appeared (LogoDrawing). With reduced motion it fades
// in as the still picture. It lets every click through to the page.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

namespace verrin {

class LoadingLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 160;
    static constexpr std::chrono::milliseconds frameInterval{16};
    static constexpr double stillFadeSeconds = 0.25;

    LoadingLogo(std::chrono::milliseconds delay, QWidget* parent = nullptr);

    // The still picture in place of the animation; at first, as the desktop asks.
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    bool isShowingLogo() const { return m_shownSince.isValid(); }
    // Seconds since the logo appeared, as the drawing takes them.
    double drawingTime() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void appear();

    bool m_reduceMotion;
    QTimer m_delay;
    QTimer m_frames;
    QElapsedTimer m_shownSince;
};

}  // namespace verrin
