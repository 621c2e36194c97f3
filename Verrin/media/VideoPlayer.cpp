/*
 * Loads and plays one video through Qt Multimedia and turns its frames into images off the GUI
 * thread. frameArrived leaves the newest frame in m_waiting, convertWaiting takes it on the pool's
 * single thread and puts the image in m_frame, and a queued call then tells the views. m_lock
 * guards what these threads share. Nothing plays before load has accepted an address.
 */
#include "Verrin/media/VideoPlayer.h"

#include <QMediaMetaData>
#include <QMutexLocker>
#include <QVideoFrame>

#include <utility>

namespace verrin {

VideoPlayer::VideoPlayer(QObject* parent) : QObject(parent)
{
    m_converter.setMaxThreadCount(1);
    m_player.setAudioOutput(&m_audio);
    m_player.setVideoSink(&m_sink);
    // Direct, so frameArrived runs on the thread that emits the frame instead of queueing each one
    // to the GUI thread; it may therefore touch only atomic members and those under m_lock.
    connect(&m_sink, &QVideoSink::videoFrameChanged, this, &VideoPlayer::frameArrived, Qt::DirectConnection);
    connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState)
            Q_EMIT started();
        Q_EMIT stateChanged();
    });
    connect(&m_player, &QMediaPlayer::metaDataChanged, this, &VideoPlayer::learnSizeFromMetadata);
    connect(&m_player, &QMediaPlayer::positionChanged, this, &VideoPlayer::stateChanged);
    connect(&m_player, &QMediaPlayer::durationChanged, this, &VideoPlayer::stateChanged);
    connect(&m_audio, &QAudioOutput::mutedChanged, this, &VideoPlayer::stateChanged);
}

VideoPlayer::~VideoPlayer()
{
    // Cut first, so that later frames start no conversion; the wait at the end is needed because a
    // conversion already in the pool still uses this object's lock and images.
    disconnect(&m_sink, nullptr, this, nullptr);
    m_player.stop();
    m_converter.waitForDone();
}

bool VideoPlayer::mayPlay(const URL& video, const std::optional<QString>& pageOrigin)
{
    if (video.hasScheme(u"http") || video.hasScheme(u"https"))
        return true;
    // A page from the web must not reach into the user's files.
    return video.hasScheme(u"file") && pageOrigin == QStringLiteral("file://");
}

void VideoPlayer::load(const URL& video, const std::optional<QString>& pageOrigin)
{
    if (m_loaded)
        return;
    // Set for a refused video too, so the first call decides for good and a later one with another
    // address changes nothing.
    m_loaded = true;
    m_refused = !mayPlay(video, pageOrigin);
    if (!m_refused)
        m_player.setSource(toQUrl(video));
}

void VideoPlayer::play()
{
    if (!m_refused && m_loaded)
        m_player.play();
}

void VideoPlayer::pause()
{
    if (m_player.playbackState() == QMediaPlayer::PlayingState)
        m_player.pause();
}

void VideoPlayer::togglePlayPause()
{
    if (isPlaying())
        pause();
    else
        play();
}

void VideoPlayer::seek(double seconds)
{
    m_player.setPosition(qint64(std::max(seconds, 0.0) * 1000));
}

void VideoPlayer::setMuted(bool muted)
{
    m_audio.setMuted(muted);
}

double VideoPlayer::position() const
{
    return double(m_player.position()) / 1000;
}

double VideoPlayer::duration() const
{
    return double(std::max<qint64>(m_player.duration(), 0)) / 1000;
}

QImage VideoPlayer::frame() const
{
    QMutexLocker locked(&m_lock);
    return m_frame;
}

QSize VideoPlayer::videoSize() const
{
    QMutexLocker locked(&m_lock);
    return m_size;
}

void VideoPlayer::watch()
{
    ++m_watchers;
}

void VideoPlayer::unwatch()
{
    // Must pair with watch. Clearing m_waiting as well lets a running convertWaiting find nothing
    // more and end.
    if (--m_watchers == 0) {
        QMutexLocker locked(&m_lock);
        m_frame = {};
        m_waiting = {};
    }
}

namespace {

// The size of `frame` as shown: a frame to be turned a quarter (a phone's
// portrait video) is shown with its sides swapped, as its image is made.
QSize shownSize(const QVideoFrame& frame)
{
    const QVideoFrame::RotationAngle angle = frame.rotationAngle();
    const bool quarterTurn = angle == QVideoFrame::Rotation90 || angle == QVideoFrame::Rotation270;
    return quarterTurn ? frame.size().transposed() : frame.size();
}

}  // namespace

void VideoPlayer::learnSizeFromMetadata()
{
    const QSize size = m_player.metaData().value(QMediaMetaData::Resolution).toSize();
    if (size.isEmpty())
        return;
    {
        QMutexLocker locked(&m_lock);
        // A frame's size wins for good: the metadata's lacks the turn and would lay a portrait
        // video on its side again.
        if (m_sizeFromFrame || size == m_size)
            return;
        m_size = size;
    }
    // Emitted after the lock is released, since a slot that calls videoSize would otherwise wait
    // for m_lock on the thread that holds it.
    Q_EMIT videoSizeChanged();
}

void VideoPlayer::frameArrived(const QVideoFrame& frame)
{
    if (!frame.isValid())
        return;
    const QSize size = shownSize(frame);
    bool sizeChanged = false;
    bool startConverting = false;
    {
        QMutexLocker locked(&m_lock);
        sizeChanged = size != m_size;
        m_size = size;
        m_sizeFromFrame = true;
        if (m_watchers.load() > 0) {
            // A frame still waiting is passed over for the newer one.
            m_waiting = frame;
            // Only a frame that finds no conversion under way starts one. If frames 2 and 3 arrive
            // while 1 is converted, 3 replaces 2 and the running loop takes it next.
            startConverting = !std::exchange(m_converting, true);
        }
    }
    if (sizeChanged && !m_sizeQueued.exchange(true))
        QMetaObject::invokeMethod(this, [this] {
            m_sizeQueued = false;
            Q_EMIT videoSizeChanged();
        }, Qt::QueuedConnection);
    if (startConverting)
        m_converter.start([this] { convertWaiting(); });
}

void VideoPlayer::convertWaiting()
{
    for (;;) {
        QVideoFrame frame;
        {
            QMutexLocker locked(&m_lock);
            // Checked and cleared under the lock that frameArrived holds to store a frame, so a
            // new frame is either seen here or starts a new task.
            if (!m_waiting.isValid()) {
                m_converting = false;
                return;
            }
            frame = std::exchange(m_waiting, QVideoFrame());
        }
        // The slow step, done without the lock so that frame() need not wait for it.
        QImage image = frame.toImage();
        bool kept = false;
        {
            QMutexLocker locked(&m_lock);
            // Once no view watches, unwatch has let the last image go.
            kept = m_watchers.load() > 0;
            if (kept)
                m_frame = std::move(image);
        }
        if (kept && !m_noticeQueued.exchange(true))
            QMetaObject::invokeMethod(this, [this] {
                m_noticeQueued = false;
                Q_EMIT frameChanged();
            }, Qt::QueuedConnection);
    }
}

}  // namespace verrin
