/*
 * Plays one audio episode at a time through a QMediaPlayer made on demand, and mirrors its state
 * in fields that emit a signal when they change. load(), play(), pause() and seek() act on the
 * backend. Its signals come back through refresh(), mediaStatusChanged() and itemFailed(), which
 * set the fields and tell the media controls. A play first waits for a zero-interval timer, then
 * for the item if that is still loading. Work queued on the event loop carries the m_item count it
 * was made under and does nothing once a load or stop has raised it.
 */
#include "Verrin/media/AudioPlayer.h"

#include "Verrin/media/MediaControls.h"
#include "Verrin/media/MprisService.h"
#include "Verrin/media/VideoPlayback.h"
#include "Verrin/media/VideoPausing.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

double seconds(qint64 milliseconds)
{
    return double(milliseconds) / 1000;
}

}  // namespace

AudioPlayer::AudioPlayer(QObject* parent) : QObject(parent)
{
    // Playing starts on the next turn of the event loop, so that several plays asked in one turn
    // start once and a pause in the same turn still takes them back.
    m_pendingPlay.setSingleShot(true);
    m_pendingPlay.setInterval(0);
    connect(&m_pendingPlay, &QTimer::timeout, this, &AudioPlayer::startPendingPlay);
}

AudioPlayer::~AudioPlayer() = default;

QMediaPlayer& AudioPlayer::backend()
{
    // Code that must not create the backend just to ask or pause tests m_backend itself instead of
    // calling this.
    if (m_backend)
        return m_backend->player;
    m_backend = std::make_unique<Backend>();
    QMediaPlayer& player = m_backend->player;
    player.setAudioOutput(&m_backend->output);
    connect(&player, &QMediaPlayer::playbackStateChanged, this, &AudioPlayer::refresh);
    connect(&player, &QMediaPlayer::durationChanged, this, &AudioPlayer::refresh);
    connect(&player, &QMediaPlayer::mediaStatusChanged, this, &AudioPlayer::mediaStatusChanged);
    connect(&player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            itemFailed();
    });
    return player;
}

AudioPlayer& AudioPlayer::shared()
{
    // Goes with the application, before the media backend does.
    static AudioPlayer* const player = [] {
        // The application object must exist by the first call: as the parent it deletes the
        // player, and the static pointer is not renewed afterwards.
        auto* made = new AudioPlayer(QCoreApplication::instance());
        made->setVideoPausing(&VideoPlayback::shared());
        made->setMediaControlsMaker([made]() -> MediaControls* {
            QDBusConnection bus = QDBusConnection::sessionBus();
            return bus.isConnected() ? new MprisService(*made, bus, made) : nullptr;
        });
        return made;
    }();
    return *player;
}

bool AudioPlayer::mayPlay(const URL& audio, const URL& page)
{
    if (audio.hasScheme(u"http") || audio.hasScheme(u"https"))
        return true;
    // A page from the web must not reach into the user's files.
    return audio.hasScheme(u"file") && page.hasScheme(u"file");
}

double AudioPlayer::currentPosition(Instant now) const
{
    // m_position is a sample taken at m_positionDate. While playing, the time since then is added
    // at the current speed: 10 s sampled 4 s ago at 1.5 gives 16. While loading, nothing moves on.
    if (!m_isPlaying || m_isLoading)
        return m_position;
    return m_position + std::chrono::duration<double>(now - m_positionDate).count() * m_rate;
}

std::optional<AudioPlayer::TimerRange> AudioPlayer::timerRange() const
{
    if (!m_isPlaying || m_isLoading || !m_duration || *m_duration <= 0 || !(m_rate > 0))
        return std::nullopt;
    using Span = std::chrono::duration<double>;
    // Both ends are in real time, so item time is divided by the speed. At position 30 of 120 s at
    // speed 2, the start lies 15 s before the sample and the end 60 s after the start.
    const Instant start = m_positionDate - std::chrono::duration_cast<Clock::duration>(Span(m_position / m_rate));
    return TimerRange{start, start + std::chrono::duration_cast<Clock::duration>(Span(*m_duration / m_rate))};
}

double AudioPlayer::playerTime() const
{
    return m_backend ? seconds(m_backend->player.position()) : 0;
}

void AudioPlayer::playPageAudio(const AudioPage& page, const std::optional<URL>& audio)
{
    // Only the address counts here: the same audio followed from another page resumes under the
    // title and page it was loaded with.
    if (audio && isCurrent(*audio) && !m_failed) {
        play();
        return;
    }
    if (const std::optional<Episode> episode = pageEpisode(page, audio))
        load(*episode);
}

void AudioPlayer::load(const Episode& episode)
{
    if (m_episode == episode && !m_failed) {
        play();
        return;
    }
    // The maker is emptied as it is taken, so it runs once even if it gives null. This comes
    // before setEpisode() below, so that controls made here already hear that episode change.
    if (m_makeControls)
        m_controls = std::exchange(m_makeControls, {})();
    if (m_controls && !m_controlsPublished) {
        m_controlsPublished = true;
        m_controls->publish();
    }
    // Raised before anything else changes, so that work still queued for the previous item is
    // dropped.
    ++m_item;
    setEpisode(episode);
    setFailed(false);
    // The previous length must not limit a seek in the new item.
    setDuration(std::nullopt);
    setPosition(0, Clock::now());
    cancelPendingPlay();
    if (!mayPlay(episode.audio, episode.page)) {
        // Fails as an item the backend cannot play would, once loaded.
        backend().setSource(QUrl());
        QMetaObject::invokeMethod(this, [this, item = m_item] {
            if (item == m_item)
                itemFailed();
        }, Qt::QueuedConnection);
        return;
    }
    // Through no source, so that the same address loads again.
    backend().setSource(QUrl());
    backend().setSource(toQUrl(episode.audio));
    play();
}

void AudioPlayer::play()
{
    if (!m_episode || isPlayPending())
        return;
    m_pendingPlay.start();
}

void AudioPlayer::startPendingPlay()
{
    // Videos pause only when the play really begins, so a play cancelled before this leaves them
    // running.
    if (m_videos)
        m_videos->pauseAll();
    // The backend is told to play only an item it has finished reading.
    if (backend().mediaStatus() == QMediaPlayer::LoadingMedia) {
        // Set before the refresh, which then shows the episode as playing and loading although the
        // backend has not been started.
        m_playWhenLoaded = true;
        refresh();
        return;
    }
    backend().play();
}

void AudioPlayer::cancelPendingPlay()
{
    // Both parts of isPlayPending() are cleared, or the next play() would return without doing
    // anything.
    m_pendingPlay.stop();
    m_playWhenLoaded = false;
}

void AudioPlayer::pause()
{
    // A play still waiting would otherwise start after the pause.
    cancelPendingPlay();
    if (m_backend)
        m_backend->player.pause();
}

void AudioPlayer::togglePlayPause()
{
    if (m_failed && m_episode) {
        // A copy, because load() takes a reference and the reset empties m_episode. With the field
        // empty, setEpisode() sees a change and announces the same episode again.
        const Episode kept = *m_episode;
        m_episode.reset();
        load(kept);
    } else if (!m_isPlaying && !isPlayPending()) {
        // A pending play counts as playing, so toggling during the wait cancels it.
        play();
    } else {
        pause();
    }
}

void AudioPlayer::stop()
{
    cancelPendingPlay();
    ++m_item;
    // Forgotten first, so that what the backend reports as it lets go
    // changes nothing.
    setEpisode(std::nullopt);
    if (m_backend) {
        m_backend->player.stop();
        m_backend->player.setSource(QUrl());
    }
    setFailed(false);
    setIsPlaying(false);
    setIsLoading(false);
    setDuration(std::nullopt);
    setPosition(0, Clock::now());
    // Told before the withdrawal below, while the controls are still published.
    updateNowPlaying();
    if (m_controls && m_controlsPublished) {
        m_controlsPublished = false;
        m_controls->withdraw();
    }
}

void AudioPlayer::seek(double value)
{
    if (!m_episode || !std::isfinite(value))
        return;
    // The upper limit comes first and 0 last, so an item shorter than the margin still gets a
    // valid position. In 120 s, a seek to 130 goes to 119; in 0.5 s, any seek goes to 0.
    if (m_duration)
        value = std::min(value, *m_duration - endMargin);
    value = std::max(value, 0.0);
    // Shown at once; the queued refresh later replaces it with the backend's own position.
    setPosition(value, Clock::now());
    backend().setPosition(qint64(std::llround(value * 1000)));
    QMetaObject::invokeMethod(this, [this, item = m_item] {
        if (item != m_item)
            return;
        refresh();
        if (m_controls && m_controlsPublished)
            m_controls->seeked();
    }, Qt::QueuedConnection);
}

void AudioPlayer::setRate(float rate)
{
    // A speed of 0 or below would stop the moving position.
    if (!std::isfinite(rate) || rate <= 0)
        return;
    const Instant now = Clock::now();
    // The position reached so far is fixed under the old speed first. With 10 s sampled 4 s ago at
    // speed 1, a change to 2 stores 14; without this the new speed would count for those 4 s too
    // and give 18.
    setPosition(currentPosition(now), now);
    setRateValue(rate);
    if (m_backend)
        m_backend->player.setPlaybackRate(rate);
    updateNowPlaying();
}

void AudioPlayer::cycleRate()
{
    // A speed outside the list, like the last one in it, leads back to the first: 1.25 becomes
    // 1.5, and 2 becomes 1.
    const auto found = std::find(rates.begin(), rates.end(), m_rate);
    setRate(found == rates.end() || found + 1 == rates.end() ? rates.front() : *(found + 1));
}

void AudioPlayer::otherPlayerStarted()
{
    if (m_isPlaying || isPlayPending())
        pause();
}

AudioPlayer::TimeControl AudioPlayer::timeControl() const
{
    // Asked first, because the backend is not yet playing during this wait and would read as
    // paused.
    if (m_playWhenLoaded)
        return TimeControl::waiting;
    if (!m_backend || m_backend->player.playbackState() != QMediaPlayer::PlayingState)
        return TimeControl::paused;
    switch (m_backend->player.mediaStatus()) {
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
        return TimeControl::playing;
    default:
        return TimeControl::waiting;
    }
}

void AudioPlayer::refresh()
{
    // A failed item keeps the state itemFailed() gave it, whatever the backend reports later.
    if (!m_episode || m_failed)
        return;
    const TimeControl status = timeControl();
    setIsPlaying(status != TimeControl::paused);
    setIsLoading(status == TimeControl::waiting);
    const double time = playerTime();
    setPosition(std::isfinite(time) && time >= 0 ? time : 0, Clock::now());
    const double length = m_backend ? seconds(m_backend->player.duration()) : 0;
    if (std::isfinite(length) && length > 0 && m_duration != length) {
        setDuration(length);
        m_lengths.insert(m_episode->audio, length);
    }
    updateNowPlaying();
}

void AudioPlayer::mediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (m_playWhenLoaded && status != QMediaPlayer::LoadingMedia) {
        // Cleared before the backend plays, so that a refresh run by its signals reads the
        // backend's state and not the old wait.
        m_playWhenLoaded = false;
        if (status != QMediaPlayer::InvalidMedia && status != QMediaPlayer::NoMedia)
            backend().play();
    }
    switch (status) {
    case QMediaPlayer::LoadedMedia:
        applyRateToNewItem();
        refresh();
        break;
    case QMediaPlayer::EndOfMedia:
        // Not within the backend's own signal, which stopping would reenter.
        QMetaObject::invokeMethod(this, [this, item = m_item] {
            if (item == m_item)
                stop();
        }, Qt::QueuedConnection);
        break;
    case QMediaPlayer::InvalidMedia:
        itemFailed();
        break;
    default:
        refresh();
    }
}

void AudioPlayer::applyRateToNewItem()
{
    // The backend keeps its rate across items and changes the stream's speed
    // only when the rate it is given differs from the one it holds, while a
    // new stream starts at the normal speed: it is told the normal speed,
    // then the chosen one.
    QMediaPlayer& player = backend();
    player.setPlaybackRate(rates.front());
    player.setPlaybackRate(m_rate);
}

void AudioPlayer::itemFailed()
{
    if (!m_episode)
        return;
    cancelPendingPlay();
    // Set before the pause, whose state change can run refresh(): that returns early for a failed
    // item.
    setFailed(true);
    if (m_backend)
        m_backend->player.pause();
    setIsPlaying(false);
    setIsLoading(false);
    updateNowPlaying();
}

void AudioPlayer::updateNowPlaying()
{
    if (m_controls && m_controlsPublished)
        m_controls->update();
}

void AudioPlayer::setEpisode(const std::optional<Episode>& episode)
{
    if (m_episode == episode)
        return;
    m_episode = episode;
    Q_EMIT episodeChanged();
}

void AudioPlayer::setIsPlaying(bool playing)
{
    // The new value is in place before the signal goes out, so a slot that reads the field sees
    // it.
    if (std::exchange(m_isPlaying, playing) != playing)
        Q_EMIT isPlayingChanged();
}

void AudioPlayer::setIsLoading(bool loading)
{
    if (std::exchange(m_isLoading, loading) != loading)
        Q_EMIT isLoadingChanged();
}

void AudioPlayer::setFailed(bool failed)
{
    if (std::exchange(m_failed, failed) != failed)
        Q_EMIT failedChanged();
}

void AudioPlayer::setDuration(const std::optional<double>& duration)
{
    if (m_duration == duration)
        return;
    m_duration = duration;
    Q_EMIT durationChanged();
}

void AudioPlayer::setPosition(double position, Instant date)
{
    if (m_position == position && m_positionDate == date)
        return;
    m_position = position;
    m_positionDate = date;
    Q_EMIT positionChanged();
}

void AudioPlayer::setRateValue(float rate)
{
    if (std::exchange(m_rate, rate) != rate)
        Q_EMIT rateChanged();
}

}  // namespace verrin
