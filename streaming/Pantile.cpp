/*
 * Runs a loop from the viewers to the window and back. A viewer's connection, messages and close
 * come in as queued calls that edit the peer table or inject input. Each tick reads that table,
 * decides whether a grab is due and submits one job to the pipeline, whose result returns to
 * frameDone and goes out to the peers. An event filter marks the grabbed window as changed, so a
 * still window is grabbed only for a key frame, a hello or the keep-alive. The same filter follows
 * pop-up menus, whose items viewers pick by index.
 */
#include "streaming/Pantile.h"

#include "streaming/AccessToken.h"
#include "streaming/StreamClient.h"
#include "streaming/StreamServer.h"
#include "streaming/ViewerMessages.h"
#include "streaming/ViewerRoutes.h"
#include "streaming/WebSocket.h"
#include "streaming/WindowRenderer.h"

#include "base/WriteAtomically.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QThread>
#include <QWidget>

namespace verrin {

namespace {

using Clock = std::chrono::steady_clock;

void logStreaming(const QString& line)
{
    qInfo("Pantile: %s", qUtf8Printable(line));
}

// A window's title as its title bar shows it, without the modified mark's placeholder.
QString shownWindowTitle(const QWidget* window)
{
    return QString(window->windowTitle()).remove(u"[*]"_qs);
}

// A menu or item text without its mnemonic marks and the keys shown after a tab.
QString menuTextShown(QString text)
{
    text.truncate(text.indexOf(u'\t') < 0 ? text.size() : text.indexOf(u'\t'));
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A mark is skipped and the character after it kept, so "&&" gives one "&": "Save &&
        // E&xit" reads "Save & Exit". A mark that ends the text stays.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// Asks the login manager to keep the machine from sleeping when idle, for
// as long as this process holds the descriptor it answers with: streaming
// lasts until the program ends. Without a system bus or login manager
// (a container, a test) the machine is simply not held awake.
void holdOffIdleSleep()
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.login1"_qs, u"/org/freedesktop/login1"_qs,
        u"org.freedesktop.login1.Manager"_qs, u"Inhibit"_qs);
    call << u"idle:sleep"_qs << QGuiApplication::applicationDisplayName() << u"Streaming a window"_qs << u"block"_qs;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [](QDBusPendingCallWatcher* finished) {
        // Copies of the descriptor share one handle that closes with the last of them, so this
        // static one keeps the lock after the reply and its watcher are gone.
        static QDBusUnixFileDescriptor held;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isValid())
            held = reply.value();
        finished->deleteLater();
    });
}

QString processName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

}  // namespace

std::optional<QString> Pantile::start(quint16 port)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    // Made on first use and kept for the life of the process.
    static Pantile* shared = nullptr;
    if (!shared) {
        QDir().mkpath(streamingFolder());
        const std::optional<QString> token = loadOrMakeAccessToken(streamingFolder());
        if (!token) {
            logStreaming(u"no secure random source for the access token"_qs);
            return std::nullopt;
        }
        shared = new Pantile(*token);
    }
    return shared->listen(port);
}

Pantile::Pantile(QString token)
    : m_token(std::move(token))
    , m_pipeline(this, [this](FramePipeline::Result result) { frameDone(std::move(result)); })
{
    m_timer.setInterval(frameInterval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Pantile::tick);
}

Pantile::~Pantile() = default;

std::optional<QString> Pantile::listen(quint16 port)
{
    // Set only after a successful listen, so it also marks that the server runs.
    if (m_url)
        return m_url;
    auto server = std::make_unique<StreamServer>(m_token);
    // Requests and messages are answered in a later pass of the loop, never
    // inside the server's reading: an injected key may run a dialog's loop.
    server->setHTTPHandler([this](const HTTPRequest& request, StreamServer::Respond respond) {
        QMetaObject::invokeMethod(
            this, [this, request, respond = std::move(respond)] { respond(m_routes->answer(request)); },
            Qt::QueuedConnection);
    });
    server->setConnectHandler([this](const std::shared_ptr<StreamClient>& client, const HTTPRequest&) {
        client->setMessageHandler([this](const std::shared_ptr<StreamClient>& sender, const QString& text) {
            QMetaObject::invokeMethod(this, [this, sender, text] { handleMessage(sender, text); }, Qt::QueuedConnection);
        });
        client->setCloseHandler([this](const std::shared_ptr<StreamClient>& closed) {
            QMetaObject::invokeMethod(this, [this, closed] { peerLeft(closed); }, Qt::QueuedConnection);
        });
        // Queued before the client reads anything, so the join runs ahead of the client's first
        // message and its close.
        QMetaObject::invokeMethod(this, [this, client] { join(client); }, Qt::QueuedConnection);
    });
    try {
        server->listen(port);
    } catch (const StreamServer::ListenError& error) {
        logStreaming(u"cannot listen on port "_qs + QString::number(port) + u": "_qs + error.localizedDescription());
        return std::nullopt;
    }
    m_server = std::move(server);
    // Requests are answered through the queue, so none can reach m_routes before it is set here.
    m_routes = std::make_unique<ViewerRoutes>(m_token, *this);
    qApp->installEventFilter(this);
    holdOffIdleSleep();
    // The port listened on, which the system picked when asked for 0.
    const QString origin = u"http://127.0.0.1:"_qs + QString::number(m_server->port()) + u'/';
    m_url = origin + u"?k="_qs + m_token;
    logStreaming(origin);
    (void)writeAtomically(m_url->toUtf8(), streamingFolder() + u"/url.txt"_qs);
    return m_url;
}

void Pantile::join(const std::shared_ptr<StreamClient>& client)
{
    // Starts out pending: the peer gets window and menu messages at once, but no frames until its
    // hello picks a mode.
    Peer peer;
    peer.client = client;
    m_peers.insert(client->id(), peer);
    if (!m_timer.isActive())
        m_timer.start();
}

void Pantile::peerLeft(const std::shared_ptr<StreamClient>& client)
{
    m_peers.remove(client->id());
    if (m_peers.isEmpty())
        m_timer.stop();
}

void Pantile::handleMessage(const std::shared_ptr<StreamClient>& client, const QString& text)
{
    const std::optional<ViewerMessage> message = decodeViewerMessage(text);
    if (!message)
        return;
    const auto peer = m_peers.find(client->id());
    if (const auto* hello = std::get_if<HelloMessage>(&*message)) {
        if (peer != m_peers.end()) {
            peer->mode = hello->wantsH264() ? Mode::h264 : Mode::jpeg;
            peer->needsKeyframe = true;
        }
        if (const std::optional<int> side = hello->frameSide())
            m_maxSide = *side;
        // Emptied so that the next tick announces the window again for the viewer that said hello;
        // the others get the message once more too. The flag below lets an unchanged window be
        // grabbed.
        m_lastWindowInfo.clear();
        m_forgetPrevious = true;
        return;
    }
    const InputMessage& input = std::get<InputMessage>(*message);
    if (input.t == u"keyframe") {
        if (peer != m_peers.end())
            peer->needsKeyframe = true;
    } else if (input.t == u"menuPick") {
        // The number is the item's index as menuDidOpen sent it. Menu messages are caught before
        // the window lookup: the injector would only raise the window for them.
        pickMenuItem(input.n);
    } else if (input.t == u"menuCancel") {
        pickMenuItem(std::nullopt);
    } else if (QWidget* window = WindowRenderer::targetWindow()) {
        m_injector.inject(input, window);
        // Sends what the input has already changed without waiting up to 33 ms for the timer. The
        // window is looked up again, since the input may have closed it.
        tick();
    }
}

void Pantile::tick()
{
    if (m_peers.isEmpty())
        return;
    QWidget* window = WindowRenderer::targetWindow();
    if (!window)
        return;
    announceWindow(window);
    const Clock::time_point now = Clock::now();
    FramePipeline::Job job;
    for (const Peer& peer : std::as_const(m_peers)) {
        if (peer.mode == Mode::h264) {
            job.h264 = true;
            job.wantKey = job.wantKey || (peer.needsKeyframe && !m_keyFrameOnItsWay);
        } else if (peer.mode == Mode::jpeg && (!peer.lastJPEG || now - *peer.lastJPEG > jpegInterval)
            && peer.client->framesInFlight() <= jpegBacklogLimit) {
            // With two pictures still on their way the viewer is passed over, but its lastJPEG
            // stays put, so it is due on the first tick after one has left.
            job.jpegClients.append(peer.client->id());
        }
    }
    // Viewers that have not said hello, or pictures not due, cause no grab.
    if (!job.h264 && job.jpegClients.isEmpty())
        return;
    // Counted from the grab behind the last frame produced. A window that never yielded one is
    // stale from the start, and stays so until frameDone records a time.
    job.stale = !m_lastFrameAt || now - *m_lastFrameAt > keepAliveInterval;
    // A change noted while no picture was due is not lost: its flag stays up until the next grab.
    // A grabbed window that was deleted reads as null here and so counts as changed.
    const bool changed = m_windowChanged || window != m_grabbedWindow || m_forgetPrevious;
    if (!(changed || job.wantKey || job.stale))
        return;
    job.composite = grab(window);
    if (job.composite.isNull())
        return;
    job.grabbedAt = now;
    job.maxSide = m_maxSide;
    // Taken only now that there is a picture: after a failed grab the flag stays set and the next
    // ticks try again.
    job.forgetPrevious = std::exchange(m_forgetPrevious, false);
    m_keyFrameOnItsWay = m_keyFrameOnItsWay || job.wantKey;
    // A picture is started for them now, so the next ticks leave them out
    // while it is being made.
    for (const QUuid& id : std::as_const(job.jpegClients))
        m_peers.find(id)->lastJPEG = now;
    m_pipeline.submit(std::move(job));
}

QImage Pantile::grab(QWidget* window)
{
    m_grabbing = true;
    QImage picture = WindowRenderer::compositeWindow(window);
    m_grabbing = false;
    m_grabbedWindow = window;
    m_windowChanged = false;
    return picture;
}

void Pantile::frameDone(FramePipeline::Result result)
{
    if (result.produced)
        m_lastFrameAt = result.grabbedAt;
    // Cleared even when no frame was produced, since otherwise viewers waiting for a key frame
    // would never get another requested.
    if (result.wantedKey)
        m_keyFrameOnItsWay = false;
    // Sent here, not on the pipeline's thread, so that only viewers still
    // watching and still asking for pictures get one.
    for (const QUuid& id : std::as_const(result.jpegClients)) {
        // A viewer may have left or switched to H.264 while the picture was made. The bytes go out
        // as they are, so result.jpeg must already be a whole WebSocket frame.
        const auto peer = m_peers.find(id);
        if (peer != m_peers.end() && peer->mode == Mode::jpeg)
            peer->client->sendFrame(*result.jpeg, StreamClient::Counted::yes);
    }
    if (result.h264)
        handleEncoded(*result.h264);
}

void Pantile::handleEncoded(const H264Encoder::Output& output)
{
    // Compared with the last one so that a changed configuration goes to every H.264 viewer that
    // gets this key frame, not only to those that waited for one.
    const bool newConfig = output.isKeyframe && output.avcC && output.avcC != m_lastConfig;
    if (newConfig)
        m_lastConfig = output.avcC;
    const auto frame = [&output](MediaType type) {
        return WebSocket::encodeFrame(WebSocket::Opcode::binary, mediaFrame(type, output.data));
    };
    const QByteArray encoded = frame(output.isKeyframe ? MediaType::keyFrame : MediaType::deltaFrame);
    for (Peer& peer : m_peers) {
        if (peer.mode != Mode::h264)
            continue;
        if (peer.needsKeyframe && !output.isKeyframe)
            continue;
        // With five frames on their way the viewer misses this delta. Later deltas build on it and
        // would be useless, so the flag holds them back and has a coming tick ask for a key frame.
        if (!output.isKeyframe && peer.client->framesInFlight() >= deltaBacklogLimit) {
            peer.needsKeyframe = true;
            continue;
        }
        // Goes ahead of the frame, since the decoder must be set up first. Both calls queue on the
        // client's thread, which keeps this order.
        if (newConfig || peer.needsKeyframe)
            sendConfig(*peer.client, output);
        if (output.isKeyframe)
            peer.needsKeyframe = false;
        peer.client->sendFrame(encoded, StreamClient::Counted::yes);
    }
}

void Pantile::sendConfig(StreamClient& client, const H264Encoder::Output& output) const
{
    // An output may come without its own record; the last one seen then stands in, while the size
    // is this output's.
    const std::optional<QByteArray> record = output.avcC ? output.avcC : m_lastConfig;
    if (record)
        client.sendText(configMessage(*record, output.width, output.height));
}

void Pantile::announceWindow(QWidget* window)
{
    const QString text = windowMessage(shownWindowTitle(window), window->width(), window->height(), processName());
    if (text == m_lastWindowInfo)
        return;
    m_lastWindowInfo = text;
    sendToAll(text);
}

void Pantile::sendToAll(const QString& text) const
{
    for (const Peer& peer : m_peers)
        peer.client->sendText(text);
}

// Sees the events of the application's thread before their receivers do and passes each on: the
// base class returns false, so none is swallowed.
bool Pantile::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            if (type == QEvent::Show)
                menuDidOpen(menu);
            else
                menuDidClose();
        }
    }
    noteChange(watched, type);
    return QObject::eventFilter(watched, event);
}

void Pantile::noteChange(QObject* watched, QEvent::Type type)
{
    if (m_windowChanged || m_grabbing || !m_grabbedWindow)
        return;
    if (type != QEvent::Paint && type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move)
        return;
    if (!watched->isWidgetType())
        return;
    const QWidget* widget = static_cast<QWidget*>(watched);
    m_windowChanged = WindowRenderer::belongsTo(widget->window(), m_grabbedWindow);
}

void Pantile::menuDidOpen(QMenu* menu)
{
    if (m_peers.isEmpty() || !WindowRenderer::isMirroredMenu(menu))
        return;
    m_trackingMenu = menu;
    QList<MenuItemInfo> items;
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        const QAction* action = actions[i];
        // The index counts separators and hidden actions too, so it matches the position in
        // menu->actions() that pickMenuItem reads back: New, a separator and Quit are sent as 0, 1
        // and 2.
        items.append({i, menuTextShown(action->text()), action->isEnabled(), action->isSeparator(),
            action->isCheckable() && action->isChecked(), action->menu() != nullptr});
    }
    sendToAll(menuMessage(menuTextShown(menu->title()), items));
}

void Pantile::menuDidClose()
{
    m_trackingMenu.clear();
    sendToAll(menuClosedMessage());
}

void Pantile::pickMenuItem(std::optional<qint64> index)
{
    // The item's action may take the menu away.
    const QPointer<QMenu> menu = m_trackingMenu;
    if (!menu)
        return;
    const QList<QAction*> actions = menu->actions();
    // No index, a negative one or one past the end gives no item, and the menu is then just
    // closed. The list is read afresh, since it may have changed since it was sent.
    QAction* item = index && *index >= 0 && *index < actions.size() ? actions[*index] : nullptr;
    if (item && item->isEnabled() && item->isVisible() && !item->isSeparator() && !item->menu()) {
        // Chosen through the menu itself, as a click would, so that a menu
        // run by exec answers with the item.
        menu->setActiveAction(item);
        QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &choose);
    }
    // The action may have deleted the menu, which makes the pointer null. One still open, after a
    // cancel or a refused item, is hidden, and its Hide event leads to menuDidClose.
    if (menu && menu->isVisible())
        menu->hide();
}

QString Pantile::appName() const
{
    return QGuiApplication::applicationDisplayName();
}

QIcon Pantile::appIcon() const
{
    return QApplication::windowIcon();
}

std::optional<ViewerHost::Window> Pantile::streamedWindow() const
{
    const QWidget* window = WindowRenderer::targetWindow();
    if (!window)
        return std::nullopt;
    // The widget that has the focus or would get it when the window is activated, so it is known
    // even while another window is active.
    const QWidget* focus = window->focusWidget();
    return Window{shownWindowTitle(window), double(window->width()), double(window->height()),
        focus ? std::optional(QString::fromLatin1(focus->metaObject()->className())) : std::nullopt};
}

std::optional<QByteArray> Pantile::snapshotPNG()
{
    return WindowRenderer::snapshotPNG();
}

bool Pantile::isActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

std::optional<QString> Pantile::activeWindowTitle() const
{
    const QWidget* active = QApplication::activeWindow();
    return active ? std::optional(shownWindowTitle(active)) : std::nullopt;
}

bool Pantile::inject(const InputMessage& message)
{
    QWidget* window = WindowRenderer::targetWindow();
    if (!window)
        return false;
    // No menu picks and no immediate tick here, unlike handleMessage: what the input changed shows
    // at a later tick.
    m_injector.inject(message, window);
    return true;
}

}  // namespace verrin
