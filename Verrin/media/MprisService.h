#pragma once

// The system's media controls over MPRIS: the audio player published on the
// session bus as "org.mpris.MediaPlayer2.verrin" with the interfaces
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at
// "/org/mpris/MediaPlayer2". The desktop's media keys and panels send Play,
// Pause, PlayPause, Seek (by the offset they give), Next and Previous (the
// skips of the bar: 30 seconds forward, 15 back), SetPosition and set Rate
// (one of the player's speeds); every move stays within the item, as the
// player's seek keeps it. They read Metadata (title, show, length, the
// program's icon), PlaybackStatus, Position and Rate, and hear of changes
// through PropertiesChanged and Seeked. Without a session bus nothing is
// published and audio plays all the same.

#include "Verrin/media/MediaControls.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <optional>

namespace verrin {

class AudioPlayer;

class MprisService final : public QObject, public MediaControls {
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.verrin");
    static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");

    MprisService(AudioPlayer& player, QDBusConnection bus, QObject* parent = nullptr);
    ~MprisService() override;

    void publish() override;
    void withdraw() override;
    void update() override;
    void seeked() override;

    bool isPublished() const { return m_published; }
    AudioPlayer& player() const { return m_player; }

    // What the Player interface shows now.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    // The id of the loaded episode's track; a new one with every load.
    QDBusObjectPath trackId() const;
    // The player's position in microseconds.
    qint64 position() const;

private:
    // The properties last told, so that PropertiesChanged names only changes.
    QVariantMap playerProperties() const;
    void tellChanges();

    AudioPlayer& m_player;
    QDBusConnection m_bus;
    QObject* m_object = nullptr;
    bool m_published = false;
    QVariantMap m_told;
    quint64 m_track = 0;
    std::optional<QString> m_artUrl;
};

}  // namespace verrin
