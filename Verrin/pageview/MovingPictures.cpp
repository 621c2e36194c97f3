/*
 * Matches the running animations to the pictures on screen. Each call of follow() compares the
 * wanted pictures with m_playing: those in both get their new place, those gone are stopped, and
 * new ones go through start(). From then on the playback's callback drives the picture, handing
 * its frames to the source and asking for a repaint.
 */
#include "Verrin/pageview/MovingPictures.h"

#include "Verrin/rendering/PictureSource.h"
#include "base/motion/DesktopMotion.h"

#include <QWidget>

#include <cmath>

namespace verrin {

void showPictureFrame(QWidget& viewport, const std::function<QPointF(QPointF)>& toViewport, PictureSource& pictures,
                      const RemoteImageAttachment& attachment, const QRectF& rect, const QImage& frame)
{
    pictures.showFrame(attachment, frame);
    // Only the corner is mapped; the size is kept. Rounding goes outward, so a span from 10.4 to
    // 30.6 repaints 10 to 31.
    viewport.update(QRectF(toViewport(rect.topLeft()), rect.size()).toAlignedRect());
}

MovingPictures::MovingPictures(QWidget& viewport, std::function<QPointF(QPointF)> toViewport)
    : QObject(&viewport), m_viewport(&viewport), m_toViewport(std::move(toViewport))
{
}

MovingPictures::~MovingPictures() = default;

void MovingPictures::follow(const std::vector<PageLayout::PlacedPicture>& onScreen, PictureSource* pictures)
{
    QHash<const RemoteImageAttachment*, const PageLayout::PlacedPicture*> wanted;
    // Under reduced motion or without a source nothing is wanted, so the loop below stops whatever
    // is playing.
    if (pictures && !DesktopMotion::shared().reduced())
        for (const PageLayout::PlacedPicture& placed : onScreen)
            wanted.insert(placed.attachment.get(), &placed);
    for (auto it = m_playing.begin(); it != m_playing.end();) {
        if (const PageLayout::PlacedPicture* placed = wanted.value(it.key())) {
            (*it)->rect = placed->rect;
            ++it;
            continue;
        }
        if (pictures)
            pictures->showFrame(*(*it)->attachment, QImage());
        it = m_playing.erase(it);
    }
    for (const PageLayout::PlacedPicture* placed : std::as_const(wanted))
        if (!m_playing.contains(placed->attachment.get()))
            start(*placed, pictures);
}

void MovingPictures::start(const PageLayout::PlacedPicture& placed, PictureSource* pictures)
{
    const std::shared_ptr<const AnimatedFrames> frames = pictures->state(*placed.attachment).animation;
    // Nothing is recorded here, so a later follow() tries the picture again.
    if (!frames || !m_viewport)
        return;
    // Frames as sharp as the picture's place on screen, never larger than their own.
    const double ratio = m_viewport->devicePixelRatioF();
    const int largest = int(std::ceil(std::max(placed.rect.width(), placed.rect.height()) * ratio));
    auto playing = std::make_shared<Playing>(Playing{placed.attachment, placed.rect, nullptr});
    std::weak_ptr<Playing> weak = playing;
    // The entry owns its playback, so the callback holds the entry only weakly and cannot keep it
    // alive. `pictures` is a plain pointer and must live as long as frames can arrive.
    playing->playback = frames->play(largest, [this, weak, pictures](const QImage& frame) {
        const std::shared_ptr<Playing> shown = weak.lock();
        if (!shown || !m_viewport)
            return;
        showPictureFrame(*m_viewport, m_toViewport, *pictures, *shown->attachment, shown->rect, frame);
        Q_EMIT frameShown();
    });
    m_playing.insert(placed.attachment.get(), std::move(playing));
}

void MovingPictures::stopAll(PictureSource* pictures)
{
    for (const std::shared_ptr<Playing>& playing : std::as_const(m_playing))
        if (pictures)
            pictures->showFrame(*playing->attachment, QImage());
    m_playing.clear();
}

}  // namespace verrin
