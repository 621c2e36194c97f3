/*
 * Keeps a video widget over the video pictures a page has on screen and tells the playback
 * registry which window each is in. follow() stores the placed pictures and queues followLatest(),
 * which reuses, makes and drops boxes and feeds a learned video size back into the layout. Each
 * box turns its show, hide and destruction into moveTo(), where entering and leaving are reported.
 * Boxes are keyed by attachment address, and each entry shares ownership of its attachment, so an
 * address cannot be reused while it is a key.
 */
#include "Verrin/mediaviews/VideoBoxes.h"

#include "Verrin/mediaviews/PictureInPictureWindow.h"
#include "Verrin/mediaviews/VideoSurface.h"
#include "Verrin/rendering/PictureSource.h"

#include <QEvent>
#include <QHideEvent>
#include <QPainterPath>
#include <QRegion>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace verrin {

VideoPlayback::Film filmOf(const RemoteImageAttachment& attachment)
{
    return {attachment.page, attachment.video.value_or(URL()), attachment.alt, attachment.pageOrigin};
}

VideoBox::VideoBox(std::shared_ptr<const RemoteImageAttachment> attachment, VideoPlayback& playback, QWidget* parent)
    : QWidget(parent)
    , m_attachment(std::move(attachment))
    , m_playback(&playback)
    , m_film(filmOf(*m_attachment))
    , m_surface(new VideoSurface(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_surface);
    m_surface->setPlayer(playback.obtainPlayer(m_film));
    setAccessibleName(m_attachment->alt);
    const QString title = m_attachment->title.value_or(QString());
    setToolTip(title.isEmpty() ? m_attachment->alt : title);
    connect(m_surface, &VideoSurface::pictureInPictureRequested, this, [this] {
        if (m_playback)
            PictureInPictureWindow::open(m_surface->player(), *m_playback, m_film, m_lastWindow.data());
    });
    connect(m_surface, &VideoSurface::fullScreenRequested, this,
            [this] { PictureInPictureWindow::showFullScreen(m_surface->player()); });
}

VideoBox::~VideoBox()
{
    // When the base destructor hides the widget, the hideEvent override no longer applies, so the
    // leave is reported here. A box already hidden has no window and reports nothing.
    moveTo(nullptr);
}

void VideoBox::setPoster(const QImage& poster)
{
    m_surface->setPoster(poster);
}

void VideoBox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window minimised or covered keeps its videos in place.
    if (!event->spontaneous())
        moveTo(window());
}

void VideoBox::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        moveTo(nullptr);
}

void VideoBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    constexpr double cornerRadius = 6;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // The mask clips the child surface too, which is what rounds the video's corners. It is a
    // fixed region, so it has to be made again for each new size.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

bool VideoBox::eventFilter(QObject* watched, QEvent* event)
{
    // A window that accepts its close hides at once, its boxes with it: they
    // are told apart from boxes merely hidden until the next turn.
    if (event->type() == QEvent::Close && watched == m_shownIn) {
        // A hide in the same turn now makes moveTo() forget the film instead of leaving the
        // window. If the window refuses to close, the timer clears the flag and a later hide
        // counts as an ordinary leave.
        m_windowClosing = true;
        QTimer::singleShot(0, this, [this] { m_windowClosing = false; });
    }
    // The filter only observes; the window must still receive its own close event.
    return false;
}

void VideoBox::moveTo(QObject* window)
{
    // Hiding and then destroying a box both end up here, and this check makes them one report.
    if (window == m_shownIn || !m_playback)
        return;
    if (m_shownIn) {
        m_shownIn->removeEventFilter(this);
        if (m_windowClosing)
            m_playback->forget(m_film);
        else
            m_playback->leaveWindow(m_film, m_shownIn);
    }
    m_shownIn = window;
    if (!window)
        return;
    // Not cleared on leaving, so it still names a window after m_shownIn has become null.
    m_lastWindow = window;
    // Back in a window, the box shows the docked player again.
    m_surface->setPlayer(m_playback->obtainPlayer(m_film));
    m_playback->enterWindow(m_film);
    window->installEventFilter(this);
}

VideoBoxes::VideoBoxes(QWidget& viewport, std::function<QPointF(QPointF)> toViewport)
    : QObject(&viewport), m_viewport(&viewport), m_toViewport(std::move(toViewport))
{
}

VideoBoxes::~VideoBoxes()
{
    clear();
}

void VideoBoxes::follow(const std::vector<PageLayout::PlacedPicture>& onScreen, PictureSource* pictures,
                        PageLayout* layout)
{
    // Three calls in one turn queue a single followLatest(), which works from the third call's
    // list.
    const bool queued = m_latest.has_value();
    // The layout is guarded by a QPointer, but pictures is a plain pointer: it must live until the
    // queued call runs, or clear() must come first.
    m_latest = Followed{onScreen, pictures, layout};
    if (!queued)
        QMetaObject::invokeMethod(this, &VideoBoxes::followLatest, Qt::QueuedConnection);
}

void VideoBoxes::followLatest()
{
    // A call queued before clear() still arrives, and finds nothing to do.
    if (!m_latest || !m_viewport)
        return;
    // The slot is emptied before any box is touched, so a follow() made during this work queues a
    // turn of its own.
    const Followed latest = *std::exchange(m_latest, std::nullopt);
    QHash<const RemoteImageAttachment*, Boxed> kept;
    for (const PageLayout::PlacedPicture& placed : latest.onScreen) {
        if (!placed.attachment->video)
            continue;
        // Taking a box out leaves behind only those no longer on screen. With boxes A and B and
        // videos B and C on screen, B is reused, C is made, and A stays in m_boxes to be deleted
        // below.
        Boxed boxed = m_boxes.take(placed.attachment.get());
        if (!boxed.box) {
            boxed = {placed.attachment, new VideoBox(placed.attachment, playback(), m_viewport)};
            connect(&boxed.box->surface(), &VideoSurface::videoSizeChanged, m_viewport, qOverload<>(&QWidget::update));
            // The repaint brings another follow(), which gives learnAspect() its chance to do what
            // it put off while the control was held.
            connect(&boxed.box->surface(), &VideoSurface::controlReleased, m_viewport, qOverload<>(&QWidget::update));
        }
        if (latest.pictures)
            boxed.box->setPoster(latest.pictures->state(*placed.attachment).image);
        // Rounds outwards so the box covers the whole picture: a left edge at 10.4 and a width of
        // 99.2 become 10 and 100.
        boxed.box->setGeometry(QRectF(m_toViewport(placed.rect.topLeft()), placed.rect.size()).toAlignedRect());
        if (!boxed.box->isVisible()) {
            boxed.box->show();
            boxed.box->raise();
        }
        learnAspect(boxed, latest.pictures, latest.layout.data());
        kept.insert(placed.attachment.get(), boxed);
    }
    removeBoxes();
    m_boxes = std::move(kept);
}

void VideoBoxes::learnAspect(const Boxed& boxed, PictureSource* pictures, PageLayout* layout)
{
    const std::shared_ptr<VideoPlayer>& player = boxed.box->surface().player();
    const QSize size = player ? player->videoSize() : QSize();
    // The page keeps still under a pointer that holds a control down.
    if (!pictures || !layout || size.isEmpty() || boxed.box->surface().controlHeld())
        return;
    // The same two integers give the same quotient, so an exact comparison is enough. It keeps the
    // page from being laid out again at every follow().
    const double aspect = double(size.width()) / size.height();
    if (pictures->state(*boxed.attachment).aspect == aspect)
        return;
    pictures->setVideoAspect(boxed.attachment, aspect);
    layout->relayoutPicture(boxed.attachment.get());
}

void VideoBoxes::clear()
{
    m_latest.reset();
    removeBoxes();
}

void VideoBoxes::removeBoxes()
{
    // Each deletion reports its box's leave through the destructor. The entries dangle from then
    // on, so the hash is emptied right after.
    for (const Boxed& gone : std::as_const(m_boxes))
        delete gone.box;
    m_boxes.clear();
}

QList<VideoBox*> VideoBoxes::boxes() const
{
    QList<VideoBox*> boxes;
    for (const Boxed& boxed : m_boxes)
        boxes.append(boxed.box);
    return boxes;
}

}  // namespace verrin
