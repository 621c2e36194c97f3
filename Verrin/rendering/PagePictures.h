#pragma once

// The pictures of one page view, backed by an image cache: a picture is
// asked for once per attachment; one that failed stays failed for this
// view, and a new rendering of the page asks the cache again.

#include "Verrin/rendering/ImageCache.h"
#include "Verrin/rendering/PictureSource.h"

#include <QHash>
#include <QSet>
#include <QPointer>

namespace verrin {

class PagePictures : public PictureSource {
public:
    explicit PagePictures(ImageCache& cache) : m_cache(&cache) {}

    PictureState state(const RemoteImageAttachment& attachment) override;
    void load(const std::shared_ptr<const RemoteImageAttachment>& attachment, std::function<void()> finished) override;
    void showFrame(const RemoteImageAttachment& attachment, const QImage& frame) override;
    bool showsFrame(const RemoteImageAttachment& attachment) const override { return m_frames.contains(&attachment); }
    SharpRasters* sharpRasters() override { return m_cache ? &m_cache->sharpRasters() : nullptr; }
    void setVideoAspect(const std::shared_ptr<const RemoteImageAttachment>& attachment, double aspect) override;

private:
    PictureState posterOrPicture(const RemoteImageAttachment& attachment);

    QPointer<ImageCache> m_cache;
    QHash<const RemoteImageAttachment*, PictureState> m_states;
    QHash<const RemoteImageAttachment*, QImage> m_frames;  // of moving pictures, the frame on show
    QHash<const RemoteImageAttachment*, double> m_aspects;   // of videos, learned by their players
    QSet<const RemoteImageAttachment*> m_loading;
    // Kept so the addresses above stay those of live attachments.
    QHash<const RemoteImageAttachment*, std::shared_ptr<const RemoteImageAttachment>> m_attachments;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace verrin
