#pragma once

// The window streaming controller: it owns the loopback server, keeps the
// connected viewers (its peers) and what each asked for, grabs the window
// to stream up to 30 times a second while someone watches, has each frame
// encoded as H.264 or JPEG, sends frames and control messages, applies the
// input the viewers send back, and mirrors the program's pop-up and context
// menus to them so that their items can be chosen in the viewer.
//
// Nothing in the program starts it: a host that wants streaming calls
// start once, on the GUI thread, and shows the address it returns only to
// its user (the address carries the access token). Everything of the
// controller lives on the GUI thread; scaling and encoding run in its
// FramePipeline.

#include "streaming/FramePipeline.h"
#include "streaming/InputInjector.h"
#include "streaming/ViewerHost.h"

#include <QHash>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

class QMenu;
class QWidget;

namespace verrin {

class StreamClient;
class StreamServer;
class ViewerRoutes;
struct HTTPRequest;

class Pantile : public QObject, public ViewerHost {
public:
    // Frames are grabbed at most this often while someone watches.
    static constexpr std::chrono::milliseconds frameInterval{33};
    // A picture viewer gets at most 15 pictures a second.
    static constexpr std::chrono::microseconds jpegInterval{66'667};
    // An unchanged window is sent again this often.
    static constexpr std::chrono::seconds keepAliveInterval{1};
    // An H.264 viewer with this many frames still on their way loses its
    // deltas until a key frame, which goes out whatever its backlog.
    static constexpr qint64 deltaBacklogLimit = 5;
    // A picture viewer is sent the next picture only with at most this many on their way.
    static constexpr qint64 jpegBacklogLimit = 1;

    enum class Mode { pending, h264, jpeg };

    // Listens on 127.0.0.1 at `port` (0: one the system picks) and returns
    // the viewer address with the access token, also kept in "url.txt" next
    // to the token. A second call after one that succeeded returns the same
    // address; one after a failure tries again. None when nothing can listen.
    // GUI thread only.
    static std::optional<QString> start(quint16 port);

    // What the viewer's routes ask of the program.
    QString appName() const override;
    QIcon appIcon() const override;
    std::optional<Window> streamedWindow() const override;
    std::optional<QByteArray> snapshotPNG() override;
    int viewerCount() const override { return int(m_peers.size()); }
    bool isActive() const override;
    std::optional<QString> activeWindowTitle() const override;
    bool inject(const InputMessage& message) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Peer {
        std::shared_ptr<StreamClient> client;
        Mode mode = Mode::pending;
        bool needsKeyframe = true;
        std::optional<std::chrono::steady_clock::time_point> lastJPEG;
    };

    explicit Pantile(QString token);
    ~Pantile() override;

    std::optional<QString> listen(quint16 port);
    void join(const std::shared_ptr<StreamClient>& client);
    void peerLeft(const std::shared_ptr<StreamClient>& client);
    void handleMessage(const std::shared_ptr<StreamClient>& client, const QString& text);
    void tick();
    // The picture of the streamed window with what is drawn over it, taken
    // now; null when it cannot be grabbed.
    QImage grab(QWidget* window);
    void frameDone(FramePipeline::Result result);
    // A paint, show, hide or move that the streamed window's frames may show.
    void noteChange(QObject* watched, QEvent::Type type);
    void handleEncoded(const H264Encoder::Output& output);
    void sendConfig(StreamClient& client, const H264Encoder::Output& output) const;
    void announceWindow(QWidget* window);
    void menuDidOpen(QMenu* menu);
    void menuDidClose();
    void pickMenuItem(std::optional<qint64> index);
    void sendToAll(const QString& text) const;

    QString m_token;
    std::optional<QString> m_url;
    std::unique_ptr<StreamServer> m_server;
    std::unique_ptr<ViewerRoutes> m_routes;
    InputInjector m_injector;
    QHash<QUuid, Peer> m_peers;
    QTimer m_timer;
    std::optional<std::chrono::steady_clock::time_point> m_lastFrameAt;
    // The window of the last grab, and whether it or what is drawn over it
    // was painted, shown, hidden or moved since: only then is it grabbed
    // again (or when a frame is needed anyway).
    QPointer<QWidget> m_grabbedWindow;
    bool m_windowChanged = true;
    // While grabbing: the grab's own paint events are no change.
    bool m_grabbing = false;
    // A frame asked to be a key frame is in the pipeline: the viewers that
    // wait for one get it, and no other is asked for meanwhile.
    bool m_keyFrameOnItsWay = false;
    std::optional<QByteArray> m_lastConfig;
    QString m_lastWindowInfo;
    // The longest frame side: the last hello that named one sets it for every viewer.
    int m_maxSide = WindowRenderer::defaultMaxSide;
    bool m_forgetPrevious = false;
    QPointer<QMenu> m_trackingMenu;
    FramePipeline m_pipeline;
};

}  // namespace verrin
