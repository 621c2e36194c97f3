/*
 * Keeps the shared update connections alive and turns their messages into callbacks. watch() finds
 * or makes the Socket for an address and adds a watcher; releasing the returned handle queues
 * stopWatching(), which removes the watcher and drops a socket left without any. A Socket
 * connects, tells the server its watchers' keys once open, and after a connection ends sleeps
 * before connecting again. Outgoing keys and incoming addresses both pass through watchKey(), and
 * a callback is found only because the two texts match.
 */
#include "Verrin/site/SiteUpdates.h"

#include "Verrin/site/UpdateChannel.h"
#include "base/UnicodeText.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace verrin {

// One connection to one socket address and the watchers it serves. Between
// connections it waits out the back-off; stop() ends it for good.
class SiteUpdates::Socket : public QObject {
public:
    Socket(URL address, const Environment& environment) : m_address(std::move(address)), m_environment(environment) {}
    ~Socket() override { stop(); }

    void add(QUuid id, QList<QString> keys, std::function<void()> onUpdate)
    {
        m_watchers.append({id, std::move(keys), std::move(onUpdate)});
        // On an open connection the new keys are told at once. While one is being made or waited
        // for, nothing is done here, since tell() covers every watcher once the connection opens.
        if (m_isOpen)
            tell();
        else if (!m_channel && !m_waiting)
            connectNow();
    }

    // Removes the watcher; whether any is left.
    bool remove(QUuid id)
    {
        m_watchers.removeIf([&](const Watcher& watcher) { return watcher.id == id; });
        return !m_watchers.isEmpty();
    }

    void stop()
    {
        // Set before closing, so that neither an end reported by the channel nor a reconnection
        // still asleep starts a new connection.
        m_stopped = true;
        if (m_channel)
            m_channel->close();
        m_channel.reset();
        m_isOpen = false;
    }

private:
    struct Watcher {
        QUuid id;
        QList<QString> keys;
        std::function<void()> onUpdate;
    };

    void connectNow()
    {
        m_waiting = false;
        // A new connection starts with no keys told, so every key has to be sent again.
        m_told.clear();
        m_started = m_environment.now();
        m_channel = m_environment.connect(m_address);
        UpdateChannel* channel = m_channel.get();
        connect(channel, &UpdateChannel::opened, this, [this] {
            m_isOpen = true;
            tell();
        });
        connect(channel, &UpdateChannel::textReceived, this, &Socket::handle);
        // Queued, so the channel has finished emitting its signal before connectionEnded() gives
        // it up.
        connect(channel, &UpdateChannel::ended, this, &Socket::connectionEnded, Qt::QueuedConnection);
    }

    // Sends "watch" for every key not yet told on this connection. A key
    // whose send failed counts as told; the next connection tells it again.
    void tell()
    {
        for (const Watcher& watcher : m_watchers)
            for (const QString& key : watcher.keys) {
                // Two watchers of the same page cause a single "watch" message.
                if (m_told.contains(key))
                    continue;
                m_told.insert(key);
                if (!m_channel->send(u"watch "_qs + key))
                    return;
            }
    }

    void handle(const QString& text)
    {
        const std::optional<QString> key = updateAddress(text);
        if (!key)
            return;
        // A callback may add watchers: call those of the moment.
        const QList<Watcher> watchers = m_watchers;
        for (const Watcher& watcher : watchers)
            if (watcher.keys.contains(*key))
                watcher.onUpdate();
    }

    void connectionEnded()
    {
        // The queued call may arrive after stop() has already dropped the channel.
        if (m_stopped || !m_channel)
            return;
        // The channel is destroyed later by the event loop rather than at once by the unique_ptr.
        // `m_channel` is null from here on, and `m_waiting` below keeps add() from connecting
        // early.
        m_channel.release()->deleteLater();
        m_isOpen = false;
        // With the default back-off, short connections lead to waits of 2, 4, 8 seconds and so on
        // before stretching. One that lasted over a minute starts again at 2.
        m_attempts = m_environment.now() - m_started > longConnection ? 1 : m_attempts + 1;
        // Multiplying by the factor gives a fractional duration, hence the cast: 8 s stretched by
        // 1.25 is 10 s.
        const auto delay = std::chrono::duration_cast<Duration>(
            m_environment.backoff(m_attempts) * m_environment.stretch());
        m_waiting = true;
        reconnectAfter(QPointer<Socket>(this), delay);
    }

    static QCoro::Task<> reconnectAfter(QPointer<Socket> self, Duration delay)
    {
        // Copied into the coroutine's own frame, because the socket and its service may be
        // destroyed while it sleeps.
        const auto sleep = self->m_environment.sleep;
        co_await sleep(delay);
        if (self && !self->m_stopped)
            self->connectNow();
    }

    URL m_address;
    // Refers to the service's member, which is declared before the sockets there and so is
    // destroyed after them.
    const Environment& m_environment;
    QList<Watcher> m_watchers;
    std::unique_ptr<UpdateChannel> m_channel;
    QSet<QString> m_told;
    bool m_isOpen = false;
    bool m_waiting = false;
    bool m_stopped = false;
    qint64 m_attempts = 0;
    Instant m_started{};
};

SiteUpdates::SiteUpdates(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
}

SiteUpdates::~SiteUpdates() = default;

std::shared_ptr<PageWatch> SiteUpdates::watch(
    const QList<URL>& addresses, const URL& socket, std::function<void()> onUpdate)
{
    const QUuid id = QUuid::createUuid();
    // The watch may outlive the service; its end is handled in a later turn.
    auto watch = std::make_shared<PageWatch>(id, [service = QPointer<SiteUpdates>(this)](QUuid watched) {
        QTimer::singleShot(0, service, [service, watched] {
            if (service)
                service->stopWatching(watched);
        });
    });
    const QString socketKey = watchKey(socket);
    // A missing key inserts a null pointer, which is filled in right away.
    std::shared_ptr<Socket>& entry = m_sockets[socketKey];
    if (!entry)
        entry = std::make_shared<Socket>(socket, m_environment);
    QList<QString> keys;
    // Addresses that differ only in their fragment give one key.
    for (const URL& address : addresses)
        if (const QString key = watchKey(address); !keys.contains(key))
            keys.append(key);
    entry->add(id, std::move(keys), std::move(onUpdate));
    return watch;
}

void SiteUpdates::stopWatching(QUuid id)
{
    // The id doesn't tell which socket holds the watcher, so all are asked. Those serving other
    // watchers answer true and stay.
    for (auto it = m_sockets.begin(); it != m_sockets.end();) {
        if (it.value()->remove(id)) {
            ++it;
            continue;
        }
        it.value()->stop();
        it = m_sockets.erase(it);
    }
}

void SiteUpdates::closeAll()
{
    for (const std::shared_ptr<Socket>& socket : std::as_const(m_sockets))
        socket->stop();
    m_sockets.clear();
}

SiteUpdates::Duration SiteUpdates::defaultBackoff(qint64 attempt)
{
    constexpr std::chrono::seconds longest{300};
    // Attempt 1 gives 2 s, 8 gives 256 s, and 9 gives 512 s, which is cut to 300. Limiting the
    // exponent also keeps the shift within 64 bits for high attempt counts.
    const qint64 exponent = std::min<qint64>(std::max<qint64>(attempt, 1), 9);
    return std::min<Duration>(std::chrono::seconds(qint64(1) << exponent), longest);
}

double SiteUpdates::randomStretch()
{
    constexpr quint64 steps = quint64(1) << 53;
    // The upper end is exclusive, so one is added to let the full 1.5 occur. Drawing 0 gives 1.0
    // and half the steps gives 1.25.
    const quint64 drawn = QRandomGenerator::global()->bounded(steps + 1);
    return 1.0 + 0.5 * double(drawn) / double(steps);
}

QString watchKey(const URL& address)
{
    return address.withoutFragment().toString();
}

std::optional<QString> updateAddress(QStringView text)
{
    constexpr QStringView word = u"update";
    // Refusing the bare word also ensures that there is a first character to look at below.
    if (!text.startsWith(word) || text.size() == word.size())
        return std::nullopt;
    // Converted to whole code points, so that no surrogate half is tested as a character.
    const QList<uint> rest = text.mid(word.size()).toUcs4();
    // Refuses longer words such as "updated".
    if (!isWhiteSpace(char32_t(rest.first())))
        return std::nullopt;
    const auto start = std::find_if(rest.begin(), rest.end(), [](uint c) { return !isWhiteSpace(char32_t(c)); });
    const auto end = std::find_if(start, rest.end(), [](uint c) { return isWhiteSpace(char32_t(c)); });
    // Nothing but white space followed the word; `start` must not be dereferenced then.
    if (start == end)
        return std::nullopt;
    const QString token = QString::fromUcs4(reinterpret_cast<const char32_t*>(&*start), end - start);
    const std::optional<URL> address = URL::parse(token);
    if (!address || !address->scheme)
        return std::nullopt;
    const QString scheme = address->scheme->toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return watchKey(*address);
}

}  // namespace verrin
