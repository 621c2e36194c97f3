#pragma once

// Shows a video player: its latest frame fitted on black, a poster over it
// while the video stands paused at its start, and a bar of controls (play
// and pause, a seek bar, the time, mute, picture in picture, full screen).
// The frames are made by the player off the GUI thread; the surface only
// paints them, and watches its player only while it is shown. The video
// blocks of pages, the mini player, picture in picture and full screen all
// show their player through one.

#include "Verrin/media/VideoPlayer.h"

#include <QImage>
#include <QStyle>
#include <QWidget>

#include <memory>

class QLabel;
class QSlider;
class QToolButton;

namespace verrin {

// A borderless button of the video views showing `icon`, named `name`.
QToolButton* videoControlButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& name);

class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);
    ~VideoSurface() override;

    void setPlayer(std::shared_ptr<VideoPlayer> player);
    const std::shared_ptr<VideoPlayer>& player() const { return m_player; }
    void setPoster(const QImage& poster);
    bool showsPoster() const;
    // Hides the picture in picture button (in picture in picture itself).
    void setPictureInPictureOffered(bool offered);

    // Whether one of the controls is held down by the pointer now.
    bool controlHeld() const;

    // Frames painted since the surface was made, for measuring.
    int paintedFrames() const { return m_paintedFrames; }

    QToolButton* playButton() const { return m_play; }
    QToolButton* muteButton() const { return m_mute; }
    QToolButton* pictureInPictureButton() const { return m_pictureInPicture; }
    QToolButton* fullScreenButton() const { return m_fullScreen; }
    QSlider* seekBar() const { return m_seek; }
    QLabel* timeLabel() const { return m_time; }

Q_SIGNALS:
    void pictureInPictureRequested();
    void fullScreenRequested();
    // The player learned the size of its picture.
    void videoSizeChanged();
    // A control held down was let go.
    void controlReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void watch(bool watching);
    void updateControls();

    std::shared_ptr<VideoPlayer> m_player;
    bool m_watching = false;
    QImage m_poster;
    QToolButton* m_play;
    QSlider* m_seek;
    QLabel* m_time;
    QToolButton* m_mute;
    QToolButton* m_pictureInPicture;
    QToolButton* m_fullScreen;
    int m_paintedFrames = 0;
};

}  // namespace verrin
