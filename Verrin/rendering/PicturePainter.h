#pragma once

// Draws a picture attachment in its place in the text: the picture once it
// has arrived, a spinner on a faint ground while it loads, a warning and its
// description when it cannot be shown.

#include "Verrin/rendering/PictureSource.h"
#include "Verrin/rendering/Theme.h"

#include <QPainter>

namespace verrin {

// The note a picture that cannot be shown carries.
QString pictureFailureNote(const RemoteImageAttachment& attachment);

// `spinnerPhase` (0 to 1) is how far the loading spinner has turned.
void paintPicture(QPainter& painter, const QRectF& rect, const RemoteImageAttachment& attachment,
                  const PictureState& state, const Theme& theme, double spinnerPhase);

}  // namespace verrin
