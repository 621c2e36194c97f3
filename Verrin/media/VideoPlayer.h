#pragma once

// The player of one video in the program's pages, shared by every view that
// shows it (its blocks, the mini player, picture in picture). Over Qt
// Multimedia: a QMediaPlayer decodes in the backend's own threads into a
// QVideoSink, which hands each frame on (Qt's GStreamer backend does so on
// the GUI thread); the player's own thread turns the latest one into an
// image, only while some view watches the player, so the GUI thread only
// paints the latest image. Lives on the GUI thread.
//
// What the registry asks of a player, on QMediaPlayer:
// - time control status: paused is any playback state but PlayingState;
//   playing or waiting to play is PlayingState.
// - current time later than zero: position() above 0.
// - an item made from the video's address and made current: setSource,
//   once, held to the page rule below.
//
// The page rule, as for a page's pictures: "http" and "https" from any page
// (the backend fetches them itself, following redirects only to "http" and
// "https"), a file only for a local page (origin exactly "file://"), nothing
// else. A refused video gets no source at all, so it never plays and never
// shows a frame.

#include "base/URL.h"

#include <QAudioOutput>
#include <QImage>
#include <QMediaPlayer>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <optional>

namespace verrin {

class VideoPlayer : public QObject {
    Q_OBJECT
public:
    explicit VideoPlayer(QObject* parent = nullptr);
    ~VideoPlayer() override;

    // Whether a page with origin `pageOrigin` may play `video`.
    static bool mayPlay(const URL& video, const std::optional<QString>& pageOrigin);

    // Makes the video's item current, unless it has one.
    void load(const URL& video, const std::optional<QString>& pageOrigin);
    bool hasItem() const { return m_loaded; }
    bool refused() const { return m_refused; }

    void play();
    void pause();
    void togglePlayPause();
    void seek(double seconds);
    void setMuted(bool muted);
    bool isMuted() const { return m_audio.isMuted(); }

    // Playing or waiting to play.
    bool isPlaying() const { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    bool hasProgress() const { return m_player.position() > 0; }
    double position() const;
    // The length in seconds; 0 while unknown.
    double duration() const;

    // The latest frame while watched, turned as the stream says (the
    // backend's images are); null before the first.
    QImage frame() const;
    // The size of the video's picture as shown: the stream's own size from
    // its metadata once loaded (before it plays), then as its frames tell
    // it, turned as the stream says (Qt's backend reports no turn before
    // the frames do); empty until either is known.
    QSize videoSize() const;

    // A view that shows the player watches it while it is on screen; frames
    // are turned into images only while one does.
    void watch();
    void unwatch();
    bool isWatched() const { return m_watchers.load() > 0; }

    // The backend, for tests that watch it.
    const QMediaPlayer& mediaPlayer() const { return m_player; }

Q_SIGNALS:
    // A new frame is ready for watching views (at most one notice queued).
    void frameChanged();
    // The picture's size became known or changed.
    void videoSizeChanged();
    // Started playing (from any other playback state).
    void started();
    // Playing, position or length changed: the controls follow.
    void stateChanged();

private:
    // On whichever thread the backend hands frames on.
    void frameArrived(const QVideoFrame& frame);
    // On m_converter's thread: turns the frames waiting into images, the
    // latest one each time, until none waits.
    void convertWaiting();
    // The size the loaded stream's metadata names, until a frame tells it.
    void learnSizeFromMetadata();

    mutable QMutex m_lock;
    QImage m_frame;   // under m_lock
    QSize m_size;     // under m_lock
    bool m_sizeFromFrame = false;  // under m_lock
    // The latest frame not yet turned into an image; under m_lock.
    QVideoFrame m_waiting;
    // A conversion is queued or running; under m_lock.
    bool m_converting = false;
    std::atomic<int> m_watchers{0};
    std::atomic<bool> m_noticeQueued{false};
    std::atomic<bool> m_sizeQueued{false};
    bool m_loaded = false;
    bool m_refused = false;
    // One thread, started when first needed, that turns frames into images
    // off the GUI thread; destroyed (waiting for its conversion) after the
    // player and its sink have stopped.
    QThreadPool m_converter;
    QVideoSink m_sink;
    QAudioOutput m_audio;
    // Last, so that it stops before the frames' members go.
    QMediaPlayer m_player;
};

}  // namespace verrin
