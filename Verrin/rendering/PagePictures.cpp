/*
 * Answers what can be drawn for an attachment right now, from maps keyed by the attachment's
 * address. The outcome of this view's own load comes first, or else what the cache already holds;
 * a frame on show and a video's aspect are then laid over a copy, so the stored outcome stays as
 * the load left it.
 */
#include "Verrin/rendering/PagePictures.h"

namespace verrin {

PictureState PagePictures::state(const RemoteImageAttachment& attachment)
{
    PictureState state = posterOrPicture(attachment);
    if (const auto aspect = m_aspects.constFind(&attachment); aspect != m_aspects.constEnd())
        state.aspect = *aspect;
    return state;
}

void PagePictures::setVideoAspect(const std::shared_ptr<const RemoteImageAttachment>& attachment, double aspect)
{
    m_attachments.insert(attachment.get(), attachment);
    m_aspects.insert(attachment.get(), aspect);
}

PictureState PagePictures::posterOrPicture(const RemoteImageAttachment& attachment)
{
    if (!attachment.url)
        return {QImage(), true, nullptr, nullptr, std::nullopt, nullptr};
    PictureState state;
    // What the cache holds is not kept in m_states, so until a load has ended the cache is asked
    // again at each call.
    if (const auto found = m_states.constFind(&attachment); found != m_states.constEnd())
        state = *found;
    else if (!m_cache)
        return {};
    else if (auto image = m_cache->cachedImage(*attachment.url, attachment.pageOrigin))
        state = {*image, false, m_cache->cachedVector(*attachment.url, attachment.pageOrigin),
                 m_cache->cachedAnimation(*attachment.url, attachment.pageOrigin), std::nullopt,
                 m_cache->cachedRaster(*attachment.url, attachment.pageOrigin)};
    // A frame is passed over while the state found has neither animation nor vector.
    if (const auto frame = m_frames.constFind(&attachment); frame != m_frames.constEnd() && (state.animation || state.vector))
        state.image = *frame;
    return state;
}

void PagePictures::showFrame(const RemoteImageAttachment& attachment, const QImage& frame)
{
    if (frame.isNull())
        m_frames.remove(&attachment);
    else
        m_frames.insert(&attachment, frame);
}

void PagePictures::load(const std::shared_ptr<const RemoteImageAttachment>& attachment, std::function<void()> finished)
{
    const RemoteImageAttachment* key = attachment.get();
    if (!attachment->url || !m_cache || m_states.contains(key) || m_loading.contains(key))
        return;
    // Marked before the cache is asked, so that a callback running within the call would still
    // find the mark to remove.
    m_loading.insert(key);
    m_attachments.insert(key, attachment);
    std::weak_ptr<bool> alive = m_alive;
    m_cache->load(*attachment->url, attachment->pageOrigin,
                  [this, alive, key, finished = std::move(finished)](std::optional<QImage> image) {
                      // m_alive goes with this object, so a load that ends later returns here
                      // before it touches a member or `key`.
                      if (alive.expired())
                          return;
                      m_loading.remove(key);
                      // The cache has just kept the picture, unless it is too large to keep.
                      const auto vector = m_cache ? m_cache->cachedVector(*key->url, key->pageOrigin) : nullptr;
                      const auto animation = m_cache ? m_cache->cachedAnimation(*key->url, key->pageOrigin) : nullptr;
                      const auto raster = m_cache ? m_cache->cachedRaster(*key->url, key->pageOrigin) : nullptr;
                      m_states.insert(key, image ? PictureState{*image, false, vector, animation, std::nullopt, raster}
                                                 : PictureState{QImage(), true, nullptr, nullptr, std::nullopt, nullptr});
                      // Runs last, so that a state() call made from it already gets the outcome.
                      finished();
                  });
}

}  // namespace verrin
