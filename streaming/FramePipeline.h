#pragma once

// The part of streaming that runs off the GUI thread: it takes the grabbed
// window pictures one at a time, scales each into a frame, tests it against
// the last one, and encodes it as H.264 once for every H.264 viewer and as
// JPEG once for the picture viewers that are due. The results come back to
// the controller's thread in the order the pictures were grabbed; the
// controller sends them from there, to the viewers it still has.
//
// A pipeline, not a sequence: the controller grabs the next picture while
// the last one is being encoded. It holds at most one picture waiting; a
// newer one takes its place, so a slow encoding gives fewer and fresher
// frames, never a queue that grows.

#include "streaming/H264Encoder.h"
#include "streaming/WindowRenderer.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace verrin {

class FramePipeline {
public:
    struct Job {
        QImage composite;
        // When the picture was grabbed; given back with its result.
        std::chrono::steady_clock::time_point grabbedAt;
        int maxSide = WindowRenderer::defaultMaxSide;
        // The frame counts as changed (a viewer said hello).
        bool forgetPrevious = false;
        // A key frame is wanted: the frame is made and encoded as one.
        bool wantKey = false;
        // Long since the last frame: it is made even when nothing changed.
        bool stale = false;
        // Some viewer takes H.264.
        bool h264 = false;
        // Picture viewers that are due, to be sent the picture when it is made.
        QList<QUuid> jpegClients;
    };
    struct Result {
        std::chrono::steady_clock::time_point grabbedAt;
        // The job asked for a key frame (its own wish, or one it took over).
        bool wantedKey = false;
        // A frame was made (changed, stale or a key frame wanted).
        bool produced = false;
        std::optional<H264Encoder::Output> h264;
        // The picture as a binary WebSocket frame, for `jpegClients`.
        std::optional<QByteArray> jpeg;
        QList<QUuid> jpegClients;
    };
    // Called on `context`'s thread with each job's result.
    using Done = std::function<void(Result)>;

    FramePipeline(QObject* context, Done done);
    // Work not yet done is dropped; no result comes after this.
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // On `context`'s thread, at any time. A job still waiting is dropped
    // for this newer one, which takes over its wish for a key frame and for
    // a frame that counts as changed, and its picture viewers.
    void submit(Job job);

private:
    void run();
    Result work(Job job);

    QObject* m_context;
    // Let go of at destruction, so that results still queued are dropped.
    std::shared_ptr<Done> m_done;
    // The worker's own: only it renders and encodes.
    WindowRenderer m_renderer;
    H264Encoder m_encoder;
    qint64 m_frameIndex = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_waiting;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace verrin
