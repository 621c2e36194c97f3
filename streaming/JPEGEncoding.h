#pragma once

// The picture format for viewers without an H.264 decoder.

#include <QByteArray>
#include <QImage>

#include <optional>

namespace verrin {

// The quality the viewers' pictures are written at.
constexpr double streamJPEGQuality = 0.65;

// `frame` as one JPEG file at `quality` (0 to 1) with Qt's JPEG writer;
// none when it cannot be written. Touches no shared state.
std::optional<QByteArray> encodeJPEG(const QImage& frame, double quality);

}  // namespace verrin
