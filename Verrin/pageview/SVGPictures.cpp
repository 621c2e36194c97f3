/*
 * Runs one player per animated SVG picture and passes its frames to the picture source and the
 * viewport. At each call, follow marks the known pictures unseen, then refreshes those still on
 * screen and starts players for new ones. A player works through the callbacks built in host,
 * which read the shared Playing record for place and visibility. The records stay until stopAll,
 * so a picture that scrolls back resumes with the player it had.
 */
#include "Verrin/pageview/SVGPictures.h"

#include "Verrin/pageview/MovingPictures.h"

#include "Verrin/rendering/PictureSource.h"

#include <QWidget>

#include <algorithm>

namespace verrin {

SVGPictures::SVGPictures(QWidget& viewport, std::function<QPointF(QPointF)> toViewport)
    : QObject(&viewport), m_viewport(&viewport), m_toViewport(std::move(toViewport))
{
}

SVGPictures::~SVGPictures() = default;

void SVGPictures::follow(const std::vector<PageLayout::PlacedPicture>& onScreen, PictureSource* pictures)
{
    // Everything counts as unseen first, so pictures absent from the list need no search of their
    // own, and a call without a source leaves them all unseen.
    for (const std::shared_ptr<Playing>& playing : std::as_const(m_players))
        playing->onScreen = false;
    if (!pictures)
        return;
    for (const PageLayout::PlacedPicture& placed : onScreen) {
        if (const std::shared_ptr<Playing> playing = m_players.value(placed.attachment.get())) {
            playing->rect = placed.rect;
            playing->onScreen = true;
        } else {
            start(placed, pictures);
        }
    }
}

void SVGPictures::start(const PageLayout::PlacedPicture& placed, PictureSource* pictures)
{
    const std::shared_ptr<const SVGImage> image = pictures->state(*placed.attachment).vector;
    // A picture without a vector image gets no entry in m_players, so the next follow that lists
    // it tries again.
    if (!image || !m_viewport)
        return;
    // The record is made with a null player because host needs the record before the player can
    // start.
    auto playing = std::make_shared<Playing>(Playing{placed.attachment, image, placed.rect, true, nullptr});
    playing->player = std::make_unique<SVGPlayer>();
    playing->player->play(image, host(playing, pictures));
    m_players.insert(placed.attachment.get(), std::move(playing));
}

SVGPlayer::Host SVGPictures::host(const std::shared_ptr<Playing>& playing, PictureSource* pictures)
{
    // The record owns the player that is given these callbacks; a strong pointer here could make
    // the two keep each other alive. The source is captured as a bare pointer and has to outlive
    // the playing.
    std::weak_ptr<Playing> weak = playing;
    return {
        [this, weak] {
            const std::shared_ptr<Playing> shown = weak.lock();
            const double ratio = m_viewport ? m_viewport->devicePixelRatioF() : 2;
            if (!shown)
                return 2.0;
            const double width = shown->image->size().width();
            // Device pixels per SVG unit, not below the screen's ratio: at ratio 2, an image 100
            // wide shown at 250 gives 5, and shown at 50 gives 2. An image narrower than 1 is
            // scaled as if it were 1 wide.
            return (width < 1 ? shown->rect.width() : std::max(shown->rect.width() / width, 1.0)) * ratio;
        },
        [this, weak]() -> std::optional<bool> {
            const std::shared_ptr<Playing> shown = weak.lock();
            // An empty answer means the record or the viewport is gone, as distinct from false for
            // a picture merely out of sight.
            if (!shown || !m_viewport)
                return std::nullopt;
            const QWidget* window = m_viewport->window();
            return shown->onScreen && m_viewport->isVisible() && !(window && window->isMinimized());
        },
        [this] { return m_viewport && m_viewport->palette().color(QPalette::Window).lightness() < 128; },
        [this, weak, pictures](const QImage& frame) {
            const std::shared_ptr<Playing> shown = weak.lock();
            if (!shown || !m_viewport)
                return;
            showPictureFrame(*m_viewport, m_toViewport, *pictures, *shown->attachment, shown->rect, frame);
            Q_EMIT frameShown();
        }};
}

int SVGPictures::redraws() const
{
    int count = 0;
    // Sums the players held now, so the count is back at zero after stopAll.
    for (const std::shared_ptr<Playing>& playing : std::as_const(m_players))
        count += playing->player->redraws();
    return count;
}

void SVGPictures::stopAll(PictureSource* pictures)
{
    for (const std::shared_ptr<Playing>& playing : std::as_const(m_players)) {
        // Stopping comes before the null image, so that a frame from the running player does not
        // replace it again.
        playing->player->stop();
        if (pictures)
            pictures->showFrame(*playing->attachment, QImage());
    }
    m_players.clear();
}

}  // namespace verrin
