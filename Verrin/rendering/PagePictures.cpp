#include "Verrin/rendering/PagePictures.h"

namespace verrin {

PictureState PagePictures::state(const RemoteImageAttachment& attachment)
{
    if (!attachment.url)
        return {QImage(), true, nullptr};
    if (const auto found = m_states.constFind(&attachment); found != m_states.constEnd())
        return *found;
    if (m_cache)
        if (auto image = m_cache->cachedImage(*attachment.url, attachment.pageOrigin))
            return {*image, false, m_cache->cachedVector(*attachment.url, attachment.pageOrigin)};
    return {};
}

void PagePictures::load(const std::shared_ptr<const RemoteImageAttachment>& attachment, std::function<void()> finished)
{
    const RemoteImageAttachment* key = attachment.get();
    if (!attachment->url || !m_cache || m_attachments.contains(key))
        return;
    m_attachments.insert(key, attachment);
    std::weak_ptr<bool> alive = m_alive;
    m_cache->load(*attachment->url, attachment->pageOrigin,
                  [this, alive, key, finished = std::move(finished)](std::optional<QImage> image) {
                      if (alive.expired())
                          return;
                      // The cache has just kept the picture, unless it is too large to keep.
                      const auto vector = m_cache ? m_cache->cachedVector(*key->url, key->pageOrigin) : nullptr;
                      m_states.insert(key, image ? PictureState{*image, false, vector} : PictureState{QImage(), true, nullptr});
                      finished();
                  });
}

}  // namespace verrin
