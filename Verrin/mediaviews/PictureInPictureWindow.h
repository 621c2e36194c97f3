#pragma once

// Picture in picture: a small frameless window that stays on top of the
// others and shows a video's player, moved by dragging it anywhere. While it
// is open the registry counts the player as in picture in picture; closing
// it ends that and tells the registry that picture in picture stopped for
// the video's block, so a video still playing with no block shown docks.
// Also full screen: the same surface over the whole screen, closed by its
// button or Escape.

#include "Verrin/media/VideoPlayback.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace verrin {

class VideoSurface;

class PictureInPictureWindow : public QWidget {
    Q_OBJECT
public:
    // The window's size when it opens.
    static constexpr QSize openingSize{320, 180};

    // `film` is the block's, when a block opened it; `lastWindow` the window
    // the block was last shown in.
    PictureInPictureWindow(std::shared_ptr<VideoPlayer> player, VideoPlayback& playback,
                           std::optional<VideoPlayback::Film> film, QObject* lastWindow);
    ~PictureInPictureWindow() override;

    // Opens one for `player` (deleted when closed).
    static PictureInPictureWindow* open(std::shared_ptr<VideoPlayer> player, VideoPlayback& playback,
                                        std::optional<VideoPlayback::Film> film, QObject* lastWindow);
    // Shows `player` over the whole screen until closed.
    static QWidget* showFullScreen(std::shared_ptr<VideoPlayer> player);

    VideoSurface& surface() const { return *m_surface; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void stop();

    std::shared_ptr<VideoPlayer> m_player;
    QPointer<VideoPlayback> m_playback;
    std::optional<VideoPlayback::Film> m_film;
    QPointer<QObject> m_lastWindow;
    VideoSurface* m_surface;
    bool m_stopped = false;
};

}  // namespace verrin
