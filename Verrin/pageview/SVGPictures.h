#pragma once

// Plays the animated SVG pictures of a page view: one SVGPlayer per picture
// the view has shown, its frames handed to the view's pictures and the
// picture's place drawn again. A picture scrolled away, in a hidden tab or a
// minimised window keeps its player, which only checks now and then whether
// it is seen again; the players go with the page's pictures.

#include "Verrin/media/SVGPlayer.h"
#include "Verrin/rendering/PageLayout.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace verrin {

class PictureSource;

class SVGPictures : public QObject {
    Q_OBJECT
public:
    // `toViewport` maps document coordinates to the viewport's.
    SVGPictures(QWidget& viewport, std::function<QPointF(QPointF)> toViewport);
    ~SVGPictures() override;

    // `onScreen` are the animated SVG pictures on screen now: each gets a
    // player unless it has one, and every other player's picture is unseen.
    void follow(const std::vector<PageLayout::PlacedPicture>& onScreen, PictureSource* pictures);
    // Stops every player, each picture back at its own raster.
    void stopAll(PictureSource* pictures);
    int playerCount() const { return int(m_players.size()); }
    // Redraws of all players so far, for tests and measuring.
    int redraws() const;

Q_SIGNALS:
    // A frame of an animated SVG picture was handed to the view's pictures.
    void frameShown();

private:
    struct Playing {
        std::shared_ptr<const RemoteImageAttachment> attachment;
        std::shared_ptr<const SVGImage> image;
        QRectF rect;
        bool onScreen = true;
        std::unique_ptr<SVGPlayer> player;
    };
    void start(const PageLayout::PlacedPicture& placed, PictureSource* pictures);
    SVGPlayer::Host host(const std::shared_ptr<Playing>& playing, PictureSource* pictures);

    QPointer<QWidget> m_viewport;
    std::function<QPointF(QPointF)> m_toViewport;
    QHash<const RemoteImageAttachment*, std::shared_ptr<Playing>> m_players;
};

}  // namespace verrin
