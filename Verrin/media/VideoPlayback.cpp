/*
 * Keeps one player per film key, so that playback can outlive the window that showed the film.
 * obtainPlayer() hands the player out, enterWindow() and leaveWindow() count the windows showing
 * it, and settle(), run after a delay, decides whether a player that no window shows is docked,
 * kept or dropped. A docked player sits in m_docked and out of m_players, so takeBack() must run
 * before a lookup there.
 */
#include "Verrin/media/VideoPlayback.h"

#include "Verrin/media/AudioPlayer.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace verrin {

VideoPlayback::VideoPlayback(QObject* parent) : QObject(parent), m_waiter(afterSettleDelay(this))
{
}

VideoPlayback::Waiter VideoPlayback::afterSettleDelay(QObject* context)
{
    QPointer<QObject> alive(context);
    // The step is dropped once the context is gone; leaveWindow() relies on this, as its step uses
    // `this`.
    return [alive](std::function<void()> step) {
        if (alive)
            QTimer::singleShot(settleDelay, alive.data(), std::move(step));
    };
}

VideoPlayback::~VideoPlayback() = default;

VideoPlayback& VideoPlayback::shared()
{
    // Goes with the application, before the media backend does.
    static VideoPlayback* const playback = [] {
        auto* made = new VideoPlayback(QCoreApplication::instance());
        made->setStartedHook([] { AudioPlayer::shared().otherPlayerStarted(); });
        return made;
    }();
    return *playback;
}

std::optional<int> VideoPlayback::shownCount(const Key& key) const
{
    const auto found = m_shown.constFind(key);
    return found == m_shown.constEnd() ? std::nullopt : std::optional<int>(*found);
}

std::shared_ptr<VideoPlayer> VideoPlayback::obtainPlayer(const Film& film)
{
    const Key key = film.key();
    if (takeBack(key))
        return m_players.value(key);
    if (const auto found = m_players.constFind(key); found != m_players.constEnd())
        return *found;
    return makePlayer(film);
}

std::shared_ptr<VideoPlayer> VideoPlayback::makePlayer(const Film& film)
{
    auto player = std::make_shared<VideoPlayer>();
    connect(player.get(), &VideoPlayer::started, this, [this] {
        if (m_started)
            m_started();
    });
    m_players.insert(film.key(), player);
    player->load(film.video, film.pageOrigin);
    return player;
}

bool VideoPlayback::takeBack(const Key& key)
{
    if (!m_docked || m_docked->key != key)
        return false;
    // Inserted before the dock lets go, so a reference remains throughout and playback is not cut
    // off.
    m_players.insert(key, m_docked->player);
    m_docked.reset();
    Q_EMIT dockedChanged();
    return true;
}

void VideoPlayback::enterWindow(const Film& film)
{
    const Key key = film.key();
    m_shown[key] = m_shown.value(key, 0) + 1;
    takeBack(key);
}

void VideoPlayback::leaveWindow(const Film& film, QObject* window)
{
    const Key key = film.key();
    m_shown[key] = std::max(0, m_shown.value(key, 1) - 1);
    QPointer<QObject> left(window);
    // A film that enters another window within the delay goes from 1 to 0 and back to 1, and
    // settle() then leaves it alone. `left` turns null if the window goes meanwhile.
    m_waiter([this, key, title = film.title, left] { settle(key, title, left); });
}

void VideoPlayback::settle(const Key& key, const QString& title, const QPointer<QObject>& window)
{
    if (m_shown.value(key, 0) != 0)
        return;
    const std::shared_ptr<VideoPlayer> player = m_players.value(key);
    // A player in picture in picture is left alone; pictureInPictureStopped() docks it later if it
    // still plays unshown.
    if (!player || m_pictureInPicture.contains(player.get()))
        return;
    if (player->isPlaying()) {
        dock(key, title, window.data());
        return;
    }
    // This player counts too. When the limit is reached, it is the one just left that goes, not an
    // older one.
    const auto unshown = std::count_if(m_players.keyBegin(), m_players.keyEnd(),
                                       [this](const Key& each) { return m_shown.value(each, 0) == 0; });
    if (!player->hasProgress() || unshown >= unshownLimit)
        drop(key);
}

void VideoPlayback::dock(const Key& key, const QString& title, QObject* window)
{
    // Held here first, since drop() may release the last other reference.
    std::shared_ptr<VideoPlayer> player = m_players.value(key);
    drop(key);
    if (m_docked)
        m_docked->player->pause();
    m_docked = Docked{std::move(player), key, title, window};
    Q_EMIT dockedChanged();
}

void VideoPlayback::drop(const Key& key)
{
    m_players.remove(key);
    m_shown.remove(key);
}

void VideoPlayback::pictureInPictureStopped(const Film& film, QObject* window)
{
    const Key key = film.key();
    if (m_shown.value(key, 0) != 0)
        return;
    const std::shared_ptr<VideoPlayer> player = m_players.value(key);
    if (player && player->isPlaying())
        dock(key, film.title, window);
}

void VideoPlayback::closeDocked()
{
    if (!m_docked)
        return;
    // Paused before letting go, as others may still hold the player and it would play on.
    m_docked->player->pause();
    m_docked.reset();
    Q_EMIT dockedChanged();
}

void VideoPlayback::forget(const Film& film)
{
    const Key key = film.key();
    if (const std::shared_ptr<VideoPlayer> player = m_players.value(key))
        player->pause();
    drop(key);
}

void VideoPlayback::pauseAll()
{
    for (const std::shared_ptr<VideoPlayer>& player : std::as_const(m_players))
        player->pause();
    // The docked player is not in m_players and needs its own pause.
    if (m_docked)
        m_docked->player->pause();
}

void VideoPlayback::addPictureInPicture(const VideoPlayer* player)
{
    if (player && !m_pictureInPicture.contains(player)) {
        m_pictureInPicture.insert(player);
        Q_EMIT pictureInPictureChanged();
    }
}

void VideoPlayback::removePictureInPicture(const VideoPlayer* player)
{
    // remove() tells whether the player was there, so the signal comes only on a real change.
    if (m_pictureInPicture.remove(player))
        Q_EMIT pictureInPictureChanged();
}

}  // namespace verrin
