#pragma once

// The rich editor's one source of network traffic: the pictures of its
// picture and video blocks, loaded by address. Bounded like the page's own
// pictures: web formats only, a cap on bytes and on pixels, and a picture
// file on this computer only for a page on this computer. A picture that
// cannot be had, for whatever reason, is reported as none.

#include "base/URL.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace verrin {

class PictureLoader : public QObject {
    Q_OBJECT
public:
    // A larger answer is no picture for a column of text, and would be read whole into memory.
    static constexpr qint64 maxBytes = 32LL * 1024 * 1024;
    // Decoded pixels past this would take gigabytes for one block.
    static constexpr qint64 maxPixels = 100'000'000;
    // A server that sends nothing for this long is given up on.
    static constexpr int transferTimeoutMs = 60'000;

    using Loaded = std::function<void(const std::optional<QImage>&)>;

    explicit PictureLoader(QObject* parent = nullptr);

    // Loads `address` (absolute) for a page at `page`; `loaded` runs once,
    // on this thread, unless the loader goes first.
    void load(const URL& address, const std::optional<URL>& page, Loaded loaded);

    // The picture in `bytes`, when they hold one in a web format within the bounds.
    static std::optional<QImage> decode(const QByteArray& bytes);

private:
    QNetworkAccessManager* network();

    QPointer<QNetworkAccessManager> m_network;
};

}  // namespace verrin
