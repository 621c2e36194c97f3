#pragma once

// The rich editor's one source of network traffic: the pictures of its
// picture and video blocks, loaded by address. Bounded like the page's own
// pictures: web formats only, a cap on bytes and on pixels, and a picture
// file on this computer only for a page on this computer, and only when it
// is a plain file. Files are read and pictures decoded on worker threads,
// never on the GUI thread. A picture that cannot be had, for whatever
// reason, is reported as none. Pictures loaded are kept by address, no
// larger than the editor shows them, so a row made again shows its picture
// at once. Where the host gives its own loader (the configuration's
// loadPicture), pictures come through it instead of the network and files.

#include "QuilletEditor/BoundedCache.h"
#include "QuilletEditor/MarkdownEditorConfiguration.h"

#include "base/PictureFormats.h"
#include "base/URL.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace verrin {

class PictureLoader : public QObject {
    Q_OBJECT
public:
    // A larger answer or file is no picture for a column of text, and would be read whole into memory.
    static constexpr qint64 maxBytes = maxPictureBytes;
    // Decoded pixels past this would take gigabytes for one block.
    static constexpr qint64 maxPixels = maxPicturePixels;
    // A server that sends nothing for this long is given up on.
    static constexpr int transferTimeoutMs = 60'000;
    // The pictures kept, 4 bytes a pixel: a page's worth of rows, not all memory.
    static constexpr qsizetype keptBytes = 64LL * 1024 * 1024;
    // A picture is kept no larger than this, which fills a row on a screen
    // 3840 pixels wide and its 320 pixels of height twice over: a 7000 by
    // 7000 picture would otherwise take 196 MB and be scaled at every paint.
    static constexpr QSize largestKept{3840, 640};

    using Loaded = std::function<void(const std::optional<QImage>&)>;
    using HostLoad = decltype(MarkdownEditorConfiguration::loadPicture);

    // Loads through `host` when it is set, else itself.
    explicit PictureLoader(HostLoad host, QObject* parent = nullptr);

    // Loads `address` (absolute) for a page at `page`; `loaded` runs once,
    // on this thread and on a later turn of the event loop, unless the
    // loader goes first. A load of an address already under way is joined.
    void load(const URL& address, const std::optional<URL>& page, Loaded loaded);
    // The picture kept for `address` from an earlier load, for a page at `page`.
    std::optional<QImage> kept(const URL& address, const std::optional<URL>& page);
    // Decodes `data`, the picture the editor holds for `address` (pasted or
    // inserted), as load() loads one; kept under both.
    void loadData(const QString& address, const QByteArray& data, Loaded decoded);
    std::optional<QImage> keptData(const QString& address, const QByteArray& data);

    // The picture in `bytes`, when they hold one in a web format within the bounds.
    static std::optional<QImage> decode(const QByteArray& bytes);
    // `image` scaled down to fit in largestKept, or as it is when it fits.
    static QImage fitted(const QImage& image);

private:
    static bool refuses(const URL& address, const std::optional<URL>& page);
    static QString keyOfData(const QString& address, const QByteArray& data);
    void answerLater(Loaded loaded, const std::optional<QImage>& image);
    // Answers `loaded` from what is kept for `key`, or has it wait for the
    // load of `key`; true when that load is still to start.
    bool join(const QString& key, Loaded loaded);
    void start(const URL& address, const std::optional<URL>& page);
    void fetch(const URL& address);
    // Finishes the load of `key` with what `work` makes of it on a worker thread.
    void finishOnWorker(const QString& key, std::function<std::optional<QImage>()> work);
    void finish(const QString& key, const std::optional<QImage>& image);
    QNetworkAccessManager* network();

    HostLoad m_host;
    QPointer<QNetworkAccessManager> m_network;
    BoundedCache<QString, QImage> m_kept{keptBytes};
    // The callers waiting for each address under way.
    QHash<QString, std::vector<Loaded>> m_waiting;
};

}  // namespace verrin
