#pragma once

// Draws a picture attachment in its place in the text: the picture once it
// has arrived, a spinner on a faint ground while it loads, a warning and its
// description when it cannot be shown; a video as black with its poster.

#include "Verrin/rendering/PictureSource.h"
#include "Verrin/rendering/Theme.h"

#include <QPainter>

namespace verrin {

// The device pixels `rect` covers on the painter's device: the size an SVG
// picture is drawn at to be sharp there, at every zoom and pixel ratio.
QSize devicePixels(const QPainter& painter, const QRectF& rect);

// The note a picture that cannot be shown carries.
QString pictureFailureNote(const RemoteImageAttachment& attachment);

// Shows `state`'s raster scaled into `rect` once the picture has arrived.
// `spinnerPhase` (0 to 1) is how far the loading spinner has turned.
void paintPicture(QPainter& painter, const QRectF& rect, const RemoteImageAttachment& attachment,
                  const PictureState& state, const Theme& theme, double spinnerPhase);

}  // namespace verrin
