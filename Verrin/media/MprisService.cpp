/*
 * Shows the audio player on D-Bus through the MPRIS interfaces, so that the desktop can display
 * and drive it. Two adaptors on one child object answer callers: commands go to AudioPlayer, and
 * state is read from it when asked. The other way, the player calls publish(), update(), seeked()
 * and withdraw(). update() compares the current properties with m_told, the last ones recorded,
 * and sends those that differ; outside the span from publish() to withdraw() no signal is sent.
 */
#include "Verrin/media/MprisService.h"

#include "Verrin/media/AudioPlayer.h"
#include "base/ApplicationDataFolder.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// MPRIS counts positions and lengths in microseconds, the player in seconds.
constexpr double microseconds = 1'000'000;
// The size of the icon handed to the desktop as the episode's artwork.
constexpr int artworkSize = 256;

// org.mpris.MediaPlayer2: who the player is. It cannot be raised or quit
// from outside and keeps no track list.
class RootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ no)
    Q_PROPERTY(bool CanRaise READ no)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)

public:
    explicit RootAdaptor(QObject* object) : QDBusAbstractAdaptor(object) {}
    bool no() const { return false; }
    QString identity() const { return QStringLiteral("Verrin"); }
    QString desktopEntry() const { return QStringLiteral("verrin"); }
    QStringList none() const { return {}; }

public Q_SLOTS:
    // The interface requires both methods; with CanRaise and CanQuit false they do nothing.
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player: the commands and what plays.
class PlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ loaded)
    Q_PROPERTY(bool CanGoPrevious READ loaded)
    Q_PROPERTY(bool CanPlay READ loaded)
    Q_PROPERTY(bool CanPause READ loaded)
    Q_PROPERTY(bool CanSeek READ loaded)
    Q_PROPERTY(bool CanControl READ yes)

public:
    PlayerAdaptor(MprisService& service, QObject* object) : QDBusAbstractAdaptor(object), m_service(service) {}

    QString playbackStatus() const { return m_service.playbackStatus(); }
    double rate() const { return player().rate(); }
    void setRate(double rate)
    {
        // The bus carries a double and the list holds floats. The listed speeds are exact in both,
        // so 1.25 matches after the conversion; a speed such as 1.1 is ignored.
        const auto& rates = AudioPlayer::rates;
        if (std::find(rates.begin(), rates.end(), float(rate)) != rates.end())
            player().setRate(float(rate));
    }
    QVariantMap metadata() const { return m_service.metadata(); }
    double volume() const { return 1.0; }
    qlonglong position() const { return m_service.position(); }
    double minimumRate() const { return AudioPlayer::rates.front(); }
    double maximumRate() const { return AudioPlayer::rates.back(); }
    bool yes() const { return true; }
    // Next and previous are skips within the episode, so they too are possible whenever one is
    // loaded.
    bool loaded() const { return player().episode().has_value(); }

public Q_SLOTS:
    // The keyboard's next and previous keys skip, as the bar's buttons do.
    void Next() { player().seek(player().playerTime() + AudioPlayer::skipForward); }
    // At 10 s this asks for -5, which seek() raises to 0.
    void Previous() { player().seek(player().playerTime() - AudioPlayer::skipBack); }
    void Play() { player().play(); }
    void Pause() { player().pause(); }
    void PlayPause() { player().togglePlayPause(); }
    void Stop() { player().stop(); }
    // By the offset asked, in microseconds; seek keeps it within the item.
    void Seek(qlonglong offset) { player().seek(player().playerTime() + double(offset) / microseconds); }
    void SetPosition(const QDBusObjectPath& track, qlonglong position)
    {
        // A position for a track no longer loaded is stale.
        if (track == m_service.trackId())
            player().seek(double(position) / microseconds);
    }
    // No address schemes or file types are offered above, so there is nothing to open.
    void OpenUri(const QString&) {}

Q_SIGNALS:
    // Declared as part of the interface; MprisService::seeked() builds and sends the message
    // itself.
    void Seeked(qlonglong position);

private:
    AudioPlayer& player() const { return m_service.player(); }
    MprisService& m_service;
};

// The program's icon as a file the desktop can read, or none without one.
std::optional<QString> artworkFile()
{
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        return std::nullopt;
    const QString path = QDir(appDataFolder()).filePath(QStringLiteral("now-playing.png"));
    // Saving the picture does not create the folder.
    QDir().mkpath(appDataFolder());
    if (!icon.pixmap(artworkSize, artworkSize).save(path, "PNG"))
        return std::nullopt;
    return QUrl::fromLocalFile(path).toString();
}

}  // namespace

MprisService::MprisService(AudioPlayer& player, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_player(player)
    , m_bus(std::move(bus))
    , m_object(new QObject(this))
{
    // ExportAdaptors finds adaptors among the children of the registered object, so m_object must
    // be their parent; it also deletes them.
    new RootAdaptor(m_object);
    new PlayerAdaptor(*this, m_object);
    // The count rises with each new episode and is not set back by a stop, so the same audio
    // loaded again gets a new track path. It runs while unpublished too.
    connect(&m_player, &AudioPlayer::episodeChanged, this, [this] {
        if (m_player.episode())
            ++m_track;
    });
}

MprisService::~MprisService()
{
    // m_object is still alive here; as a child it is deleted only after this body has run.
    withdraw();
}

void MprisService::publish()
{
    if (m_published)
        return;
    // The picture is written once, at the first publish. A failure is remembered as well, and
    // metadata() then leaves the artwork out.
    if (!m_artUrl)
        m_artUrl = artworkFile().value_or(QString());
    // The object comes before the name, so that a client that sees the name appear finds the
    // object already there.
    m_published = m_bus.registerObject(objectPath, m_object, QDBusConnection::ExportAdaptors);
    if (!m_published)
        return;
    m_bus.registerService(serviceName);
    // Clients read the first values themselves, so these are only recorded as the base for later
    // changes.
    m_told = playerProperties();
}

void MprisService::withdraw()
{
    // The flag falls as it is tested, so a second withdrawal, as from the destructor after a stop,
    // does nothing.
    if (!std::exchange(m_published, false))
        return;
    m_bus.unregisterService(serviceName);
    m_bus.unregisterObject(objectPath);
    m_told.clear();
}

void MprisService::update()
{
    if (m_published)
        tellChanges();
}

void MprisService::seeked()
{
    if (!m_published)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, playerInterface, QStringLiteral("Seeked"));
    signal << position();
    m_bus.send(signal);
}

QString MprisService::playbackStatus() const
{
    if (!m_player.episode())
        return QStringLiteral("Stopped");
    // An episode still loading counts as playing, because isPlaying() is true during the wait; a
    // failed one reads as paused.
    return m_player.isPlaying() ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QDBusObjectPath MprisService::trackId() const
{
    // SetPosition compares against this path, so a request made for an earlier episode no longer
    // matches.
    return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/verrin/track/%1").arg(m_track));
}

QVariantMap MprisService::metadata() const
{
    const std::optional<Episode>& episode = m_player.episode();
    // MPRIS reserves this path for having no track.
    if (!episode)
        return {{QStringLiteral("mpris:trackid"),
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
    // The artist must be a list even for a single name, as the metadata format asks.
    QVariantMap map{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())},
        {QStringLiteral("xesam:title"), episode->title},
        {QStringLiteral("xesam:artist"), QStringList{episode->show}},
    };
    // Left out until the length is known; 2.5 s is written as 2500000.
    if (const std::optional<double>& duration = m_player.duration())
        map.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(*duration * microseconds)));
    if (m_artUrl && !m_artUrl->isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), *m_artUrl);
    return map;
}

qint64 MprisService::position() const
{
    return std::llround(m_player.currentPosition() * microseconds);
}

QVariantMap MprisService::playerProperties() const
{
    const bool loaded = m_player.episode().has_value();
    // Position is not among these: it changes all the time while playing, and MPRIS has clients
    // work it out from the speed and ask for it, with Seeked for jumps.
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Rate"), double(m_player.rate())},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanPlay"), loaded},
        {QStringLiteral("CanPause"), loaded},
        {QStringLiteral("CanSeek"), loaded},
        {QStringLiteral("CanGoNext"), loaded},
        {QStringLiteral("CanGoPrevious"), loaded},
    };
}

void MprisService::tellChanges()
{
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it) {
        // A pause, for example, changes PlaybackStatus alone, so only that is sent. A name not yet
        // in m_told yields an invalid value and so counts as changed.
        if (m_told.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    m_told = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The last argument lists properties that changed without their value being given; it is empty
    // because the new values are sent along.
    signal << playerInterface << changed << QStringList();
    m_bus.send(signal);
}

}  // namespace verrin

#include "MprisService.moc"
