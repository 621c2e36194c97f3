#pragma once

// What a page layout knows of its pictures: the picture of an attachment
// once it has arrived, whether it failed, and a way to ask for it. The page
// view gives the layout one backed by the shared image cache; a layout
// without one shows every picture as still loading.

#include "Verrin/rendering/RemoteImageAttachment.h"
#include "base/motion/AnimatedFrames.h"
#include "svg/SVGImage.h"

#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace verrin {

class SharpRasters;

struct PictureState {
    QImage image;  // null until the picture arrives
    bool failed = false;
    // An SVG picture, drawn again at the size it is shown at; `image` is
    // then its raster at its own size.
    std::shared_ptr<const SVGImage> vector;
    // A picture that moves; `image` is then the frame on show.
    std::shared_ptr<const AnimatedFrames> animation;
    // A video's display aspect ratio (width over height), once its player
    // has learned it; `image` is then its poster.
    std::optional<double> aspect;
    // A raster picture as decoded, shown smaller through copies averaged
    // down from it; `image` is the same pixels unless a frame is on show.
    std::shared_ptr<const QImage> raster;
};

class PictureSource {
public:
    virtual ~PictureSource() = default;
    virtual PictureState state(const RemoteImageAttachment& attachment) = 0;
    // Starts the attachment's load unless it has arrived or failed;
    // `finished` runs on the GUI thread when a started load ends.
    virtual void load(const std::shared_ptr<const RemoteImageAttachment>& attachment,
                      std::function<void()> finished) = 0;
    // Shows `frame` of a moving picture (an animated GIF, WebP or PNG, or an
    // animated SVG picture) in place of the one before; a null
    // frame goes back to the still picture. A source that keeps no frames
    // shows its pictures still.
    virtual void showFrame(const RemoteImageAttachment&, const QImage&) {}
    // Whether a frame shown that way stands in for the picture now.
    virtual bool showsFrame(const RemoteImageAttachment&) const { return false; }
    // Where SVG pictures are drawn again at the sizes they are shown at;
    // none shows each at its own raster, scaled.
    virtual SharpRasters* sharpRasters() { return nullptr; }
    // Keeps the aspect ratio a video's player learned, for its later layouts.
    virtual void setVideoAspect(const std::shared_ptr<const RemoteImageAttachment>&, double) {}
};

// Where an attachment stands in its line for an available width, in line
// coordinates (y up from the baseline): the picture at zoom times its
// natural size but never wider than the line, a placeholder while loading,
// a strip when it failed.
QRectF pictureBounds(const RemoteImageAttachment& attachment, const PictureState& state, double width);

// Where a video stands for an available width: as wide as the line (never
// below videoMinimumWidth), as high as its aspect ratio asks: the video's
// own, else its poster's, else 16:9; never more than five times as high as
// wide.
inline constexpr double videoMinimumWidth = 80;
QRectF videoBounds(const RemoteImageAttachment& attachment, const PictureState& state, double width);

}  // namespace verrin
