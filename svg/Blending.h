#pragma once

// The blend modes of CSS compositing, per pixel: the separable modes, the
// non-separable ones (hue, saturation, color, luminosity) and plus-lighter.

#include "svg/Style.h"

#include <QImage>
#include <QPoint>

namespace verrin::svg {

// Replaces every pixel of `layer` (premultiplied) by the result of blending
// it, with its alpha times `alpha`, over the pixel of `backdrop` at the same
// place (`layer`'s top-left lies at `offset` in `backdrop`), so that the
// layer can then be copied onto the backdrop as it stands.
void blendOnto(QImage& layer, const QImage& backdrop, QPoint offset, double alpha, Style::BlendMode mode);

}  // namespace verrin::svg
