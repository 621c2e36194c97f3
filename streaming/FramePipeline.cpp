#include "streaming/FramePipeline.h"

#include "streaming/JPEGEncoding.h"
#include "streaming/StreamClient.h"
#include "streaming/ViewerMessages.h"
#include "streaming/WebSocket.h"

namespace verrin {

FramePipeline::FramePipeline(QObject* context, Done done)
    : m_context(context)
    , m_done(std::move(done))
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
}

void FramePipeline::submit(Job job)
{
    m_busy = true;
    {
        const std::lock_guard lock(m_mutex);
        m_job = std::move(job);
    }
    m_wake.notify_one();
}

void FramePipeline::run()
{
    for (;;) {
        std::optional<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || m_job; });
            if (m_stopping)
                return;
            job.swap(m_job);
        }
        Result result = work(std::move(*job));
        QMetaObject::invokeMethod(
            m_context,
            [this, result = std::move(result)]() mutable {
                m_busy = false;
                m_done(std::move(result));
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
    if (!frame || !(job.wantKey || frame->changed || job.stale))
        return {};
    Result result;
    result.produced = true;
    if (job.h264)
        result.h264 = m_encoder.encode(frame->image, ++m_frameIndex, job.wantKey);
    // A key frame asked for alone gives picture viewers nothing new.
    if ((frame->changed || job.stale) && !job.jpegClients.isEmpty()) {
        if (const std::optional<QByteArray> jpeg = encodeJPEG(frame->image, streamJPEGQuality)) {
            const QByteArray message = WebSocket::encodeFrame(WebSocket::Opcode::binary, mediaFrame(MediaType::jpeg, *jpeg));
            for (const std::shared_ptr<StreamClient>& client : job.jpegClients) {
                client->sendFrame(message, StreamClient::Counted::yes);
                result.jpegSent.append(client->id());
            }
        }
    }
    return result;
}

}  // namespace verrin
