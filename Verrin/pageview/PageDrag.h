#pragma once

// What a page hands to other programs when a link or a picture is dragged
// out of it or copied: the desktop's types, text/uri-list and text/plain
// for an address, image/png for a picture.

#include "base/URL.h"

#include <QImage>

#include <memory>
#include <optional>

class QMimeData;

namespace verrin {

// The address as text/uri-list and as text/plain.
std::unique_ptr<QMimeData> linkMimeData(const URL& address);
// The picture as image/png, with its address when it has one.
std::unique_ptr<QMimeData> pictureMimeData(const QImage& image, const std::optional<URL>& address);

}  // namespace verrin
