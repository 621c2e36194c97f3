#pragma once

// The one audio player of the program. It plays a page's audio (the
// enclosure its front matter declares, or an audio file the user follows as
// a link) while the user browses on; the audio bar of every window shows and
// drives the same episode, and the system's media controls (MediaControls)
// follow it from the first load until it stops. An observable model: every
// tracked field has a change signal, emitted only when its value changes.
// Lives on the GUI thread.
//
// Over Qt Multimedia (QMediaPlayer with a QAudioOutput; on Debian its
// GStreamer backend, which plays on in real time into a silent sink when the
// computer has no audio device):
// - time control status: paused is QMediaPlayer's PausedState or
//   StoppedState; playing is PlayingState with the media BufferingMedia or
//   BufferedMedia (enough data to go on); waiting to play is PlayingState
//   with any other status (loading, loaded and not yet buffered, stalled),
//   and a play asked while the item still loads, which the backend is told
//   once the item is read.
//   Changes of the playback state and of the media status run the refresh.
// - item status failed: QMediaPlayer's errorOccurred with any error, or the
//   media status InvalidMedia. The error text is not read.
// - item duration: durationChanged; 0 (unknown) leaves `duration` none.
// - played to its end: the media status EndOfMedia.
// - default rate and rate: QMediaPlayer's playback rate, which a paused
//   player keeps without starting, so setting it is both. The backend keeps
//   it across items but plays each new one at the normal speed until told
//   again, so it is told again once each item is loaded.
// - seek completion: QMediaPlayer's setPosition has none; the refresh after
//   a seek runs on the next turn of the event loop.
// - current time: QMediaPlayer's position, in milliseconds.
// - "another player started": the video registry calls
//   otherPlayerStarted() when one of its players starts; before playing,
//   this player pauses them all through VideoPausing.
// - the MIME type override by file extension has no counterpart: the
//   backend identifies the data itself.
// The backend fetches "http" and "https" audio itself (its redirects lead
// only to "http" and "https" addresses); before it is handed an address,
// load() holds it to the page rule: "http" and "https" from any page, a
// file only for a local page, nothing else. Refused audio fails at once.

#include "Verrin/media/Episode.h"

#include <QAudioOutput>
#include <QHash>
#include <QMediaPlayer>
#include <QObject>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace verrin {

class MediaControls;
class VideoPausing;

class AudioPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<Episode> episode READ episode NOTIFY episodeChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(std::optional<double> duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(float rate READ rate NOTIFY rateChanged)

public:
    using Clock = std::chrono::steady_clock;
    using Instant = Clock::time_point;

    // The span of time over which the whole item plays at the current speed.
    struct TimerRange {
        Instant start;
        Instant end;
        friend bool operator==(const TimerRange&, const TimerRange&) = default;
    };

    // The speeds cycleRate steps through, and the only ones remote controls may set.
    static constexpr std::array<float, 4> rates{1.0f, 1.25f, 1.5f, 2.0f};
    // A seek stops this far before the end, so that it never ends the item.
    static constexpr double endMargin = 1.0;
    // The skips of the bar and the media controls.
    static constexpr double skipBack = 15;
    static constexpr double skipForward = 30;

    explicit AudioPlayer(QObject* parent = nullptr);
    ~AudioPlayer() override;

    // The program's player, made on first use, with the media controls on
    // the session bus when there is one, from its first episode on.
    static AudioPlayer& shared();

    // Who pauses the videos before audio plays, and who shows the system's
    // media controls; none of either by default.
    void setVideoPausing(VideoPausing* videos) { m_videos = videos; }
    void setMediaControls(MediaControls* controls) { m_controls = controls; }
    // Makes the media controls when the first episode loads; gives none
    // when there are to be none.
    void setMediaControlsMaker(std::function<MediaControls*()> make) { m_makeControls = std::move(make); }

    const std::optional<Episode>& episode() const { return m_episode; }
    bool isPlaying() const { return m_isPlaying; }
    bool isLoading() const { return m_isLoading; }
    bool failed() const { return m_failed; }
    const std::optional<double>& duration() const { return m_duration; }
    // The playing position at positionDate().
    double position() const { return m_position; }
    Instant positionDate() const { return m_positionDate; }
    float rate() const { return m_rate; }
    // The duration learned for each audio address played since the start.
    const QHash<URL, double>& lengths() const { return m_lengths; }
    bool isPlayPending() const { return m_pendingPlay.isActive() || m_playWhenLoaded; }

    // The position now, moving on from `position` while playing.
    double currentPosition(Instant now = Clock::now()) const;
    std::optional<TimerRange> timerRange() const;
    // The backend's own position, in seconds (the skips start from it).
    double playerTime() const;

    // Plays `audio` (the page's enclosure when none) for `page`: resumes the
    // current episode when it is that audio and has not failed.
    void playPageAudio(const AudioPage& page, const std::optional<URL>& audio);
    bool isCurrent(const URL& audio) const { return m_episode && m_episode->audio == audio; }
    void load(const Episode& episode);
    void play();
    void pause();
    // Pauses while playing, plays while paused, reloads a failed episode.
    void togglePlayPause();
    void stop();
    void seek(double seconds);
    void setRate(float rate);
    void cycleRate();
    // Another player of the program started playing: audio pauses.
    void otherPlayerStarted();

    // Whether a page at `page` may play `audio`.
    static bool mayPlay(const URL& audio, const URL& page);

    // The backend, for tests that watch it.
    const QMediaPlayer& mediaPlayer() { return backend(); }

Q_SIGNALS:
    void episodeChanged();
    void isPlayingChanged();
    void isLoadingChanged();
    void failedChanged();
    void durationChanged();
    // Also when positionDate alone changes.
    void positionChanged();
    void rateChanged();

private:
    enum class TimeControl { paused, waiting, playing };
    // The media backend, made on first use: a window that plays nothing
    // never loads the media framework or connects to a sound server.
    QMediaPlayer& backend();
    TimeControl timeControl() const;
    void startPendingPlay();
    void cancelPendingPlay();
    void refresh();
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    // Once a new item is loaded: makes it play at `rate`.
    void applyRateToNewItem();
    void itemFailed();
    void updateNowPlaying();

    void setEpisode(const std::optional<Episode>& episode);
    void setIsPlaying(bool playing);
    void setIsLoading(bool loading);
    void setFailed(bool failed);
    void setDuration(const std::optional<double>& duration);
    void setPosition(double position, Instant date);
    void setRateValue(float rate);

    struct Backend {
        QMediaPlayer player;
        QAudioOutput output;
    };
    std::unique_ptr<Backend> m_backend;
    QTimer m_pendingPlay;
    // A play that came while the backend still loaded its item.
    bool m_playWhenLoaded = false;
    VideoPausing* m_videos = nullptr;
    MediaControls* m_controls = nullptr;
    std::function<MediaControls*()> m_makeControls;
    bool m_controlsPublished = false;
    // Counts loads, so that work queued for one item skips a later one.
    quint64 m_item = 0;

    std::optional<Episode> m_episode;
    bool m_isPlaying = false;
    bool m_isLoading = false;
    bool m_failed = false;
    std::optional<double> m_duration;
    double m_position = 0;
    Instant m_positionDate = Clock::now();
    float m_rate = 1.0f;
    QHash<URL, double> m_lengths;
};

}  // namespace verrin
