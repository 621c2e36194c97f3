/*
 * Scales size and baseline by one factor, so a picture keeps its shape.
 */
#include "Verrin/rendering/PrintAttachment.h"

#include <algorithm>

namespace verrin {

QRectF PrintAttachment::bounds(double room) const
{
    // Room 300 for a width of 600 gives 0.5.
    const double scale = std::min(std::max(room, 1.0) / std::max(size.width(), 1.0), 1.0);
    return {0, baseline * scale, size.width() * scale, size.height() * scale};
}

}  // namespace verrin
