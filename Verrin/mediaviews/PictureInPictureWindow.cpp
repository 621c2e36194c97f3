/*
 * Floats a video's player in a small window, or shows it over the whole screen. The constructor
 * registers the player with the playback registry, and both closing and destruction end in stop(),
 * which takes it out once and, if a film was given, reports the stop for it. The surface only
 * emits requests: here its picture in picture button closes the window and its full screen button
 * opens a second surface. That second surface shares the player but leaves the registry alone.
 */
#include "Verrin/mediaviews/PictureInPictureWindow.h"

#include "Verrin/mediaviews/VideoSurface.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace verrin {

PictureInPictureWindow::PictureInPictureWindow(std::shared_ptr<VideoPlayer> player, VideoPlayback& playback,
                                               std::optional<VideoPlayback::Film> film, QObject* lastWindow)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , m_player(std::move(player))
    , m_playback(&playback)
    , m_film(std::move(film))
    , m_lastWindow(lastWindow)
    , m_surface(new VideoSurface(this))
{
    setWindowTitle(m_film ? m_film->title : tr("Picture in Picture"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_surface);
    m_surface->setPlayer(m_player);
    // Its button here takes the video out of picture in picture.
    m_surface->pictureInPictureButton()->setToolTip(tr("Exit Picture in Picture"));
    m_surface->pictureInPictureButton()->setAccessibleName(tr("Exit Picture in Picture"));
    connect(m_surface, &VideoSurface::pictureInPictureRequested, this, &QWidget::close);
    connect(m_surface, &VideoSurface::fullScreenRequested, this, [this] { showFullScreen(m_player); });
    resize(openingSize);
    playback.addPictureInPicture(m_player.get());
}

PictureInPictureWindow::~PictureInPictureWindow()
{
    // After a normal close this does nothing, since closeEvent has already stopped; it covers a
    // window deleted without being closed.
    stop();
}

PictureInPictureWindow* PictureInPictureWindow::open(std::shared_ptr<VideoPlayer> player, VideoPlayback& playback,
                                                     std::optional<VideoPlayback::Film> film, QObject* lastWindow)
{
    auto* window = new PictureInPictureWindow(std::move(player), playback, std::move(film), lastWindow);
    // Set here and not in the constructor, so a window constructed directly is not deleted by its
    // own close.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // In the bottom right corner of the screen, clear of its edges.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        constexpr int margin = 24;
        const QRect room = screen->availableGeometry();
        // With 1920 by 1040 available from 0,0, right() is 1919 and bottom() 1039, so the window
        // opens at 1575,835.
        window->move(room.right() - openingSize.width() - margin, room.bottom() - openingSize.height() - margin);
    }
    window->show();
    return window;
}

QWidget* PictureInPictureWindow::showFullScreen(std::shared_ptr<VideoPlayer> player)
{
    // It has no parent, as only a top-level widget can fill the screen; closing it is what frees
    // it.
    auto* surface = new VideoSurface;
    surface->setAttribute(Qt::WA_DeleteOnClose);
    surface->setWindowTitle(tr("Video"));
    surface->setPlayer(std::move(player));
    surface->setPictureInPictureOffered(false);
    surface->fullScreenButton()->setToolTip(tr("Exit Full Screen"));
    connect(surface, &VideoSurface::fullScreenRequested, surface, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), surface);
    connect(escape, &QShortcut::activated, surface, &QWidget::close);
    surface->QWidget::showFullScreen();
    return surface;
}

void PictureInPictureWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    stop();
}

void PictureInPictureWindow::mousePressEvent(QMouseEvent* event)
{
    // The native window handle is null until the window has been created. The drag itself is left
    // to the window system, so no move events are handled here.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
}

void PictureInPictureWindow::stop()
{
    if (m_stopped || !m_playback)
        return;
    // Set before the registry is called, so that a close or deletion caused by those calls cannot
    // report twice.
    m_stopped = true;
    m_playback->removePictureInPicture(m_player.get());
    if (m_film)
        m_playback->pictureInPictureStopped(*m_film, m_lastWindow.data());
}

}  // namespace verrin
