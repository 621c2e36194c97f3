#include "streaming/FramePipeline.h"

#include "streaming/JPEGEncoding.h"
#include "streaming/ViewerMessages.h"
#include "streaming/WebSocket.h"

namespace verrin {

FramePipeline::FramePipeline(QObject* context, Done done)
    : m_context(context)
    , m_done(std::make_shared<Done>(std::move(done)))
    , m_thread([this] { run(); })
{
}

FramePipeline::~FramePipeline()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    // Results already queued to the context find no one to call.
    m_done.reset();
}

void FramePipeline::submit(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_waiting) {
            job.wantKey = job.wantKey || m_waiting->wantKey;
            job.forgetPrevious = job.forgetPrevious || m_waiting->forgetPrevious;
            for (const QUuid& client : std::as_const(m_waiting->jpegClients))
                if (!job.jpegClients.contains(client))
                    job.jpegClients.append(client);
        }
        m_waiting = std::move(job);
    }
    m_wake.notify_one();
}

void FramePipeline::run()
{
    for (;;) {
        std::optional<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || m_waiting; });
            if (m_stopping)
                return;
            job.swap(m_waiting);
        }
        Result result = work(std::move(*job));
        // Queued to the context, whose events run in the order they were
        // posted: results arrive in the order of their grabs.
        QMetaObject::invokeMethod(
            m_context,
            [done = std::weak_ptr(m_done), result = std::move(result)]() mutable {
                if (const std::shared_ptr<Done> alive = done.lock())
                    (*alive)(std::move(result));
            },
            Qt::QueuedConnection);
    }
}

FramePipeline::Result FramePipeline::work(Job job)
{
    m_renderer.setMaxSide(job.maxSide);
    if (job.forgetPrevious)
        m_renderer.forgetPrevious();
    const std::optional<WindowRenderer::Frame> frame = m_renderer.renderFrame(job.composite);
    // The grab is let go of at once, before the encoding.
    job.composite = QImage();
    Result result;
    result.grabbedAt = job.grabbedAt;
    result.wantedKey = job.wantKey;
    if (!frame || !(job.wantKey || frame->changed || job.stale))
        return result;
    result.produced = true;
    if (job.h264)
        result.h264 = m_encoder.encode(frame->image, ++m_frameIndex, job.wantKey);
    // A key frame asked for alone gives picture viewers nothing new.
    if ((frame->changed || job.stale) && !job.jpegClients.isEmpty()) {
        if (const std::optional<QByteArray> jpeg = encodeJPEG(frame->image, streamJPEGQuality)) {
            result.jpeg = WebSocket::encodeFrame(WebSocket::Opcode::binary, mediaFrame(MediaType::jpeg, *jpeg));
            result.jpegClients = std::move(job.jpegClients);
        }
    }
    return result;
}

}  // namespace verrin
