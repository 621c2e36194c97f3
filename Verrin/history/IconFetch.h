#pragma once

// Finding the icon of one site origin: its cache file first, then a fixed
// order of candidate addresses (those the page declared and the two
// conventional ones), each asked once with a short deadline, through the
// page session (no cookies, "Accept: image/*", redirects only within the
// site). A body must look like a bitmap image file and be small; the best
// picture in it becomes a 64-pixel PNG thumbnail, written whole and
// atomically to the cache file. A definite miss leaves an empty cache file.
//
// The requests go out from the GUI thread, where the session lives; reading
// and writing the cache file and decoding run on worker threads.

#include "Verrin/history/IconGeneration.h"
#include "Verrin/loading/pages/IconLinks.h"
#include "base/URL.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <chrono>
#include <memory>
#include <stop_token>
#include <vector>

namespace verrin {

class PageSession;

// A body larger than this is not an icon; it bounds what one request reads.
constexpr qint64 maxIconBytes = 2 * 1024 * 1024;
// A shorter body holds no usable picture (a 1-pixel tracking GIF is 43 bytes).
constexpr qint64 minIconBytes = 64;
// How long one candidate may take, so that a silent site cannot hold icon
// fetches for long.
constexpr std::chrono::milliseconds iconRequestDeadline = std::chrono::seconds(5);
// The side that the first candidates must reach: a touch or tile icon.
constexpr int largeIconSide = 128;
// After a definite miss an origin is not asked again for a week (unless a
// page declares an icon not tried before)...
constexpr std::chrono::seconds missQuietPeriod = std::chrono::hours(24 * 7);
// ...and after no proper answer, for a minute.
constexpr std::chrono::seconds noAnswerQuietPeriod = std::chrono::seconds(60);

// The outcome of one fetch.
struct IconFound {
    enum class Kind {
        icon,      // `image` is the icon
        none,      // the origin has no usable icon
        noAnswer,  // the site did not answer properly: try again soon
    };
    Kind kind = Kind::none;
    QImage image;
};

// The outcome of one request.
struct IconDownload {
    enum class Kind {
        picture,      // `body` looks like a bitmap image file of a fitting size
        none,         // a definite answer without a usable picture
        serverError,  // 429 or 5xx
        noAnswer,     // a transport failure, or the deadline passed
    };
    Kind kind = Kind::none;
    QByteArray body;
};

struct IconCandidate {
    URL url;
    // The chosen picture's shorter side must reach this.
    int minimumSide = 0;
    friend bool operator==(const IconCandidate&, const IconCandidate&) = default;
};

// tile, touch and icon at 128 pixels, "/apple-touch-icon.png" at 128, then
// touch and icon at any size, "/favicon.ico" and the shortcut icon; absent
// addresses left out.
std::vector<IconCandidate> iconCandidates(const QString& origin, const IconLinks& links);

// The cache file name of an origin: ASCII letters, digits, "." and "-" kept,
// every other character "_", and ".icon" appended.
QString iconFileName(const QString& origin);

// Asks for one candidate: at most `deadline`, or until `stop`.
QCoro::Task<IconDownload> downloadIcon(URL url, PageSession& session, std::chrono::milliseconds deadline,
    std::stop_token stop);

struct IconFetchRequest {
    QString origin;
    // The declared addresses to try (any may be absent).
    IconLinks links;
    // The cache folder.
    QString folder;
    PageSession* session = nullptr;
    std::shared_ptr<IconGeneration> generation;
    // The counter's value when the fetch was asked for.
    int startGeneration = 0;
    QDateTime now;
    std::chrono::milliseconds deadline = iconRequestDeadline;
    std::stop_token stop;
};

// One pass for one origin; never throws.
QCoro::Task<IconFound> fetchIcon(IconFetchRequest request);

}  // namespace verrin
