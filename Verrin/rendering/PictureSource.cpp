#include "Verrin/rendering/PictureSource.h"

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

// A picture never gets less room than this to fit into, however narrow its line.
constexpr double minimumPictureRoom = 40;
// A floated picture takes this share of its line.
constexpr double floatedShare = 0.4;

}  // namespace

QRectF pictureBounds(const RemoteImageAttachment& attachment, const PictureState& state, double width)
{
    if (attachment.video)
        return videoBounds(attachment, state, width);
    if (attachment.floated)
        width = std::round(width * floatedShare);
    width = std::max(width, minimumPictureRoom);
    std::optional<QSizeF> natural;
    if (!state.image.isNull())
        natural = state.image.deviceIndependentSize();
    else if (!state.failed)
        natural = attachment.knownSize;
    if (natural && natural->width() > 0 && natural->height() > 0) {
        const double factor = std::min(width / natural->width(), attachment.zoom);
        return {0, 0, std::round(natural->width() * factor), std::round(natural->height() * factor)};
    }
    if (!state.failed)
        return {0, 0, std::min(width, 480.0), 160};
    return {0, -6, std::min(width, 280.0), 30};
}

QRectF videoBounds(const RemoteImageAttachment&, const PictureState& state, double width)
{
    // An extremely tall video or poster is shown at most this much higher than wide.
    constexpr double narrowestRatio = 0.2;
    const double shown = std::round(std::max(width, videoMinimumWidth));
    double ratio = 16.0 / 9.0;
    if (state.aspect && std::isfinite(*state.aspect) && *state.aspect > 0)
        ratio = std::max(*state.aspect, narrowestRatio);
    else if (!state.image.isNull()) {
        const QSizeF poster = state.image.deviceIndependentSize();
        ratio = std::max(poster.width() / std::max(poster.height(), 1.0), narrowestRatio);
    }
    return {0, 0, shown, std::round(shown / ratio)};
}

}  // namespace verrin
