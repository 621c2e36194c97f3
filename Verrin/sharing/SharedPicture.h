#pragma once

// The picture of a shared page, fetched only when a share target takes it
// (an email's attachment, the clipboard's image) and made into a PNG no
// larger than a share needs. Every failure gives nothing: the page is then
// shared without its picture.

#include "base/URL.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace verrin {

class PageSession;

struct SharedPicture {
    // A share waits for its picture no longer than this.
    static constexpr std::chrono::milliseconds requestTimeout = std::chrono::seconds(10);
    // Far beyond any picture a page names for itself, announced or received.
    static constexpr qint64 maxBodyBytes = 10 * 1024 * 1024;
    // Checked from the file's header before any pixel is decoded, so that a
    // small file cannot make us decode a vast picture.
    static constexpr qint64 maxSourcePixels = 50'000'000;
    // The longest side of the PNG handed over: plenty for a preview.
    static constexpr int thumbnailSide = 1200;
    // The largest picture decoded at 4 bytes a pixel, in QImageReader's
    // megabytes; fetchPNG raises the process's decoder limit to it.
    static constexpr int decoderAllocationLimit = 200;

    URL url;

    // The PNG of the picture at `url` (http or https only), asked for through
    // `session` under the shared redirect guard; nothing on any failure or
    // once `timeout` has passed.
    static QCoro::Task<std::optional<QByteArray>> fetchPNG(
        URL url, PageSession& session, std::chrono::milliseconds timeout = requestTimeout);
};

// `data`'s first picture, upright as its orientation says, scaled down so its
// longer side is at most `longestSide`, as a PNG; nothing for data that is no
// web picture or whose header gives more than SharedPicture::maxSourcePixels.
// Qt's decoders must be allowed SharedPicture::decoderAllocationLimit.
std::optional<QByteArray> pngThumbnail(const QByteArray& data, int longestSide);

}  // namespace verrin
