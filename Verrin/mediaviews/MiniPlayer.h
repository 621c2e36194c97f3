#pragma once

// The mini player: a small floating panel in a corner of a browser window's
// content that plays the docked video (one whose page was left while it
// played) with its title, a button back to the video's page and a button
// that closes it. It shows only while a video is docked from this window
// (or from no window) and is not in picture in picture. Dragged, it springs
// into the corner of the quarter where the motion would come to rest, and
// that corner is kept in the settings for every window. It keeps within
// the page's viewport, clear of its scroll bars, and comes and goes fading
// in from a smaller size anchored at its corner, on the same spring (at
// once when the desktop asks for less motion).

#include "Verrin/media/VideoPlayback.h"
#include "base/Settings.h"

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QToolButton;

namespace verrin {

class VideoSurface;

class MiniPlayer : public QWidget {
    Q_OBJECT
public:
    enum class Corner { topLeading, topTrailing, bottomLeading, bottomTrailing };
    static constexpr auto cornerKey = "MiniPlayerCorner";
    static constexpr int panelWidth = 260;
    static constexpr int outerMargin = 12;
    // A press must move this far before it drags the panel.
    static constexpr int dragThreshold = 4;
    // The size the panel comes from and goes to, against its own.
    static constexpr double transitionScale = 0.8;

    // Lies over `content` (its parent) of `window`; `open` opens an address there.
    MiniPlayer(QObject* window, QWidget& content, std::function<void(const URL&)> open, VideoPlayback& playback,
               Settings& settings);
    ~MiniPlayer() override;

    Corner corner() const;
    static QString cornerText(Corner corner);
    static Corner cornerFromText(const QString& text);
    // The corner a panel centred at `centre` goes to in an area of `area`.
    static Corner cornerAt(QPointF centre, QSizeF area);
    // Where a motion of `velocity` (points a second) comes to rest, from its release.
    static QPointF restingOffset(QPointF velocity);

    // `area` names the widget whose rectangle the panel keeps within (the
    // current page's viewport); the whole content while it names none.
    void setArea(std::function<QWidget*()> area);
    // The widget `area` names may have changed (another tab is current).
    void areaChanged();

    // Where the panel sits when it is not dragged, in the content's coordinates.
    QPoint restingPlace() const;
    bool isSpringing() const { return m_spring.state() == QAbstractAnimation::Running; }
    bool isTransitioning() const { return m_transition.state() == QAbstractAnimation::Running; }

    VideoSurface& surface() const { return *m_surface; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* closeButton() const { return m_close; }
    QLabel* titleLabel() const { return m_title; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void place();
    QSize panelSize() const;
    // The rectangle the panel keeps within, in the content's coordinates.
    QRect area() const;
    void watchArea();
    // Shows the panel, or hides it, through the transition.
    void appear();
    void disappear();
    void transitionEnded();
    void paintTransition(QPainter& painter) const;

    QPointer<QObject> m_window;
    QWidget& m_content;
    std::function<void(const URL&)> m_open;
    VideoPlayback& m_playback;
    Settings& m_settings;
    std::function<QWidget*()> m_area;
    QPointer<QWidget> m_watchedArea;
    // The panel's contents, hidden while the transition paints their picture.
    QWidget* m_panel;
    VideoSurface* m_surface;
    QLabel* m_title;
    QToolButton* m_back;
    QToolButton* m_close;
    // The drag under way: where it was pressed, whether it has moved far
    // enough, and the latest pointer positions with their times.
    std::optional<QPointF> m_pressedAt;
    bool m_dragging = false;
    QPointF m_drag;
    QPointF m_velocity;
    QPointF m_lastPointer;
    quint64 m_lastMove = 0;  // the time of the latest pointer event, in milliseconds
    QVariantAnimation m_spring;
    // The key of the docked video on show, to tell a new docking.
    std::optional<VideoPlayback::Key> m_shownKey;
    // The transition's progress runs from 0 (gone) to 1 (in place).
    QVariantAnimation m_transition;
    QPixmap m_picture;  // the panel as it looks, drawn while the transition runs
    bool m_leaving = false;
};

}  // namespace verrin
