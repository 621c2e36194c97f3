#pragma once

// The one place that owns the players of the videos shown in pages. A video
// block never makes its own player: it asks for the player of its video
// here and reports when its box enters or leaves a window, when the window
// closes and when picture in picture ends. One player serves each video of
// each page, so a block laid out again, scrolled away or shown twice plays
// on where it was. A playing video whose blocks have all been out of every
// window for settleDelay is docked: it plays on in the mini player until it
// is closed, its page takes it back, or another video docks.
//
// Observable: `docked` and `pictureInPicture` notify; the players and the
// counts of boxes in windows are bookkeeping that notifies nobody. Audio and
// video never play together: a player starting pauses page audio
// (`setStartedHook`), and page audio pauses every video (pauseAll). Lives on
// the GUI thread.

#include "Verrin/media/VideoPausing.h"
#include "Verrin/media/VideoPlayer.h"
#include "base/URL.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace verrin {

class VideoPlayback : public QObject, public VideoPausing {
    Q_OBJECT
public:
    // How long a playing video may be out of every window before it docks.
    static constexpr std::chrono::milliseconds settleDelay{300};
    // A paused video with progress is kept while fewer than this many are unshown.
    static constexpr int unshownLimit = 5;

    struct Key {
        std::optional<URL> page;
        URL video;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.page.has_value(), key.page ? qHash(*key.page) : 0, key.video);
        }
    };

    // What the registry reads of a video block.
    struct Film {
        std::optional<URL> page;
        URL video;
        QString title;  // the block's alternative text, never empty
        std::optional<QString> pageOrigin;
        Key key() const { return {page, video}; }
    };

    struct Docked {
        std::shared_ptr<VideoPlayer> player;
        Key key;
        QString title;
        // The window the block was last shown in; the mini player shows only
        // there (everywhere when none).
        QPointer<QObject> window;
    };

    // Runs `step` once settleDelay has passed; tests drive their own clock.
    using Waiter = std::function<void(std::function<void()> step)>;
    // The real clock's waiter, on the event loop of `context`.
    static Waiter afterSettleDelay(QObject* context);

    explicit VideoPlayback(QObject* parent = nullptr);
    ~VideoPlayback() override;

    // The program's registry, made on first use; page audio pauses it and is
    // paused by it.
    static VideoPlayback& shared();

    void setWaiter(Waiter waiter) { m_waiter = std::move(waiter); }
    // Runs whenever one of the players starts playing.
    void setStartedHook(std::function<void()> hook) { m_started = std::move(hook); }

    std::shared_ptr<VideoPlayer> obtainPlayer(const Film& film);
    void enterWindow(const Film& film);
    void leaveWindow(const Film& film, QObject* window);
    void pictureInPictureStopped(const Film& film, QObject* window);
    void closeDocked();
    void forget(const Film& film);
    void pauseAll() override;

    void addPictureInPicture(const VideoPlayer* player);
    void removePictureInPicture(const VideoPlayer* player);

    const std::optional<Docked>& docked() const { return m_docked; }
    const QSet<const VideoPlayer*>& pictureInPicture() const { return m_pictureInPicture; }
    bool isInPictureInPicture(const VideoPlayer* player) const { return m_pictureInPicture.contains(player); }

    // The bookkeeping, for tests that check it.
    std::shared_ptr<VideoPlayer> player(const Key& key) const { return m_players.value(key); }
    std::optional<int> shownCount(const Key& key) const;

Q_SIGNALS:
    void dockedChanged();
    void pictureInPictureChanged();

private:
    std::shared_ptr<VideoPlayer> makePlayer(const Film& film);
    void settle(const Key& key, const QString& title, const QPointer<QObject>& window);
    void dock(const Key& key, const QString& title, QObject* window);
    // Takes the docked player of `key` back into the players.
    bool takeBack(const Key& key);
    void drop(const Key& key);

    std::optional<Docked> m_docked;
    QSet<const VideoPlayer*> m_pictureInPicture;
    QHash<Key, std::shared_ptr<VideoPlayer>> m_players;
    QHash<Key, int> m_shown;
    Waiter m_waiter;
    std::function<void()> m_started;
};

}  // namespace verrin
