#pragma once

// The leading picture of a paragraph that stands at the right edge of the
// page while the paragraph's text runs down its left side. The layout engine
// places the paragraph's lines around it.

#include "Verrin/rendering/RemoteImageAttachment.h"

#include <memory>

namespace verrin {

class FloatPicture {
public:
    FloatPicture(std::shared_ptr<const RemoteImageAttachment> attachment, double gap)
        : attachment(std::move(attachment)), gap(gap)
    {
    }

    const std::shared_ptr<const RemoteImageAttachment> attachment;  // the paragraph's first character
    const double gap;  // between the picture and the text beside and below it
};

}  // namespace verrin
