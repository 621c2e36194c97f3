#pragma once

// Plays the moving pictures (animated GIF, WebP, PNG) of a page view while
// they are on screen, unless the desktop asks for less motion: each frame
// goes to the view's pictures and the picture's place is drawn again. A
// picture that leaves the screen stops and shows its first frame.

#include "Verrin/rendering/PageLayout.h"
#include "base/motion/AnimatedFrames.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace verrin {

class PictureSource;

// Hands `frame` of the picture of `attachment`, which stands at `rect` in the
// document, to `pictures` and has `viewport` draw that place again.
void showPictureFrame(QWidget& viewport, const std::function<QPointF(QPointF)>& toViewport, PictureSource& pictures,
                      const RemoteImageAttachment& attachment, const QRectF& rect, const QImage& frame);

class MovingPictures : public QObject {
    Q_OBJECT
public:
    // `toViewport` maps document coordinates to the viewport's.
    MovingPictures(QWidget& viewport, std::function<QPointF(QPointF)> toViewport);
    ~MovingPictures() override;

    // Plays the pictures `onScreen` and stops every other.
    void follow(const std::vector<PageLayout::PlacedPicture>& onScreen, PictureSource* pictures);
    // Stops all of them, each back at its still (when `pictures` still lives).
    void stopAll(PictureSource* pictures);
    int playingCount() const { return int(m_playing.size()); }

Q_SIGNALS:
    // A frame of a moving picture was handed to the view's pictures.
    void frameShown();

private:
    struct Playing {
        std::shared_ptr<const RemoteImageAttachment> attachment;
        QRectF rect;
        std::unique_ptr<AnimatedFrames::Playback> playback;
    };
    void start(const PageLayout::PlacedPicture& placed, PictureSource* pictures);

    QPointer<QWidget> m_viewport;
    std::function<QPointF(QPointF)> m_toViewport;
    QHash<const RemoteImageAttachment*, std::shared_ptr<Playing>> m_playing;
};

}  // namespace verrin
