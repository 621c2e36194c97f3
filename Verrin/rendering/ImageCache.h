#pragma once

// The process-wide cache of page pictures: one fetch per address at a time,
// however many attachments show it; decoding on a worker thread; at most
// 256 MiB of decoded pixels kept, the least recently used dropped first.
// SVG pictures are kept as pictures, to be drawn again at the size they are
// shown at, with a raster of their own size for what needs one now, and
// their sharper drawings at the sizes pages show them at are kept beside.
// A bearer token goes only with pictures on the page's own origin. All of
// it lives on the GUI thread.

#include "Verrin/rendering/SharpRasters.h"
#include "base/PictureFormats.h"
#include "base/URL.h"
#include "base/motion/AnimatedFrames.h"
#include "svg/SVGImage.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace verrin {

class PageSession;

class ImageCache : public QObject {
    Q_OBJECT
public:
    // The pixels kept, 4 bytes each, so the cache cannot take all memory.
    static constexpr qint64 costLimit = 256LL * 1024 * 1024;
    // A longer body is no picture worth waiting for.
    static constexpr qint64 maxBody = maxPictureBytes;
    // A picture that would decode to more pixels is refused unread.
    static constexpr qint64 maxPixels = maxPicturePixels;
    // Pixels per unit of an SVG picture's first raster, sharp on screens of
    // up to two device pixels per pixel at zoom 1.
    static constexpr double vectorRasterScale = 2;
    // The decoder's own bound, in MiB, above what maxPixels needs.
    static constexpr int decoderAllocationLimit = pictureDecoderAllocationLimit;
    static constexpr std::chrono::seconds requestTimeout{60};
    // Whether SVG pictures in pages draw with the fonts they embed: the build
    // option VNSVGEmbeddedFonts, off unless a build turns it on.
    static constexpr bool allowsEmbeddedSVGFonts = VERRIN_SVG_EMBEDDED_FONTS;

    // The user's token for an origin key, when signed in there.
    using TokenSource = std::function<std::optional<QString>(const QString& origin)>;
    using Finished = std::function<void(std::optional<QImage>)>;

    // SVG pictures are read with `svgFonts`, the build's choice unless a test asks otherwise.
    ImageCache(PageSession& session, PageSession& tokenSession,
               SVGImage::EmbeddedFonts svgFonts = allowsEmbeddedSVGFonts ? SVGImage::EmbeddedFonts::allowed
                                                                         : SVGImage::EmbeddedFonts::ignored);
    ~ImageCache() override;
    static ImageCache& shared();

    void setTokenSource(TokenSource tokens) { m_tokens = std::move(tokens); }
    // Pictures stored before this instant are stale: fetched again with revalidation.
    void setReloadTime(std::chrono::steady_clock::time_point time) { m_reloadTime = time; }

    // Starts or joins the load of `url` for a page of `pageOrigin`;
    // `finished` runs on the GUI thread with the picture or none.
    void load(const URL& url, const std::optional<QString>& pageOrigin, Finished finished);
    // The fresh cached picture of `url`, or none.
    std::optional<QImage> cachedImage(const URL& url, const std::optional<QString>& pageOrigin) const;
    // The SVG picture `url` holds when its fresh cached picture is one, else null.
    std::shared_ptr<const SVGImage> cachedVector(const URL& url, const std::optional<QString>& pageOrigin) const;
    // The frames of `url` when its fresh cached picture moves, else null.
    std::shared_ptr<const AnimatedFrames> cachedAnimation(const URL& url, const std::optional<QString>& pageOrigin) const;
    // The raster picture `url` holds when its fresh cached picture is one, else null.
    std::shared_ptr<const QImage> cachedRaster(const URL& url, const std::optional<QString>& pageOrigin) const;
    bool isLoading(const URL& url) const { return m_inflight.contains(url.toString()); }
    // Forgets every picture kept in memory (after a sign-out: pictures
    // loaded with a token must not be shown to the signed-out user).
    void clear() { m_cache.clear(); }
    // Returns when no load is in flight (or when the cache goes).
    QCoro::Task<void> waitForLoads();
    // The copies of the pictures this cache holds at the sizes pages show them at.
    SharpRasters& sharpRasters() { return m_sharpRasters; }

    // The cost of a picture in the cache: its pixels, 4 bytes each.
    static qint64 cost(const QImage& image);
    struct Picture {
        // For an SVG picture, drawn at vectorRasterScale, its device pixel
        // ratio the scale it was drawn at.
        QImage image;
        std::shared_ptr<const SVGImage> vector;  // null for raster pictures
        // The frames of a picture that moves; `image` is its first.
        std::shared_ptr<const AnimatedFrames> animation;
        // A raster picture's `image`, shared by the copies averaged down
        // from it to the sizes it is shown at; null for SVG pictures.
        std::shared_ptr<const QImage> raster;
    };
    // Its pixels, and the bytes a moving picture's frames are decoded from.
    static qint64 cost(const Picture& picture);
    // The picture in `body` (one of the web's raster formats or SVG, read
    // with `svgFonts`), or none for no picture or one past the bounds. A
    // still raster picture more than `widest` pixels wide (the most it can
    // be shown across, when known) is decoded that wide, keeping its
    // natural size through its device pixel ratio.
    static std::optional<Picture> decode(const QByteArray& body, SVGImage::EmbeddedFonts svgFonts,
                                         std::optional<int> widest = std::nullopt);
    // Pictures up to this wide keep all their pixels whatever the screens:
    // enough to print a page at 300 dots per inch, and for a sharper screen
    // connected later.
    static constexpr int keptWidth = 4096;
    // The most device pixels a page can show a picture across: a line is
    // never wider than its window, nor a window than the widest screen;
    // never less than keptWidth. None without a screen.
    static std::optional<int> shownWidth();

private:
    struct Entry {
        Picture picture;
        std::chrono::steady_clock::time_point time;
    };
    const Entry* freshEntry(const URL& url, const std::optional<QString>& pageOrigin) const;
    QCoro::Task<void> fetch(URL url, std::optional<QString> pageOrigin);
    bool refusesFile(const URL& url, const std::optional<QString>& pageOrigin) const;
    void wakeWaiters();
    // Tells the waiters for `key` of its picture, a few milliseconds' worth
    // a turn of the event loop.
    void deliver(const QString& key, const std::optional<QImage>& image);

    PageSession* m_session;
    PageSession* m_tokenSession;
    SVGImage::EmbeddedFonts m_svgFonts;
    TokenSource m_tokens;
    std::optional<std::chrono::steady_clock::time_point> m_reloadTime;
    QCache<QString, Entry> m_cache;
    // The waiters of each address being fetched, or told of its picture.
    QHash<QString, std::deque<Finished>> m_inflight;
    // Coroutines in waitForLoads. Resumed directly rather than through a
    // queued signal, which may deliver a second emission to an awaiter
    // already gone when several loads end in one turn of the event loop.
    std::vector<std::coroutine_handle<>> m_waiters;
    SharpRasters m_sharpRasters;
};

}  // namespace verrin
