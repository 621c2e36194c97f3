#pragma once

// The seek bar of the full player: how far the episode has played, which the
// user drags to another place (the player seeks there when the drag ends)
// or steps with the arrow keys (30 seconds on, 15 back). The bar grows to
// twice its height while dragged, at once when the desktop keeps motion
// down. Disabled while the length is unknown. A screen reader reads it as
// "Position" with the time in words ("1 minute, 5 seconds of 4 minutes"),
// told again once a second while the episode plays.

#include "Verrin/media/AudioPlayer.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace verrin {

class Scrubber : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 22;
    // A press moves this far before it drags: a click alone seeks nowhere.
    static constexpr int dragThreshold = 6;
    static constexpr double draggedScale = 2;

    Scrubber(AudioPlayer& player, QWidget* parent);

    // The fraction under the pointer while a drag is in progress.
    const std::optional<double>& dragged() const { return m_dragged; }
    // The fraction the bar shows at `now`.
    double shownFraction(AudioPlayer::Instant now) const;
    // How tall the bar is drawn, 1 to draggedScale.
    double barScale() const { return m_scale; }
    // What a screen reader reads as the value.
    QString spokenValue() const;
    // A screen reader's step up and down.
    void stepForward();
    void stepBack();

Q_SIGNALS:
    // Every change of dragged(), none again when the drag ends.
    void scrubbedChanged(std::optional<double> fraction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void follow();
    void setDragged(std::optional<double> fraction);
    double fractionAt(double x) const;
    void growTo(double scale);

    AudioPlayer& m_player;
    std::optional<QPointF> m_pressedAt;
    std::optional<double> m_dragged;
    double m_scale = 1;
    QVariantAnimation m_growth;
    // Tells a screen reader the moving value while it listens.
    QTimer m_spoken;
};

}  // namespace verrin
