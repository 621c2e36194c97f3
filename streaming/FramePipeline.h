#pragma once

// The part of streaming that runs off the GUI thread: it takes one grabbed
// window picture at a time, scales it into a frame, tests it against the
// last one, encodes it as H.264 once for every H.264 viewer and as JPEG once
// for the picture viewers that are due, sends the pictures, and hands the
// H.264 output back to the controller's thread.
//
// It holds at most one picture: the controller grabs the next one only when
// the last is done, so a slow encoding or a slow viewer gives fewer frames,
// never a queue that grows.

#include "streaming/H264Encoder.h"
#include "streaming/WindowRenderer.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QUuid>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace verrin {

class StreamClient;

class FramePipeline {
public:
    struct Job {
        QImage composite;
        int maxSide = WindowRenderer::defaultMaxSide;
        // The frame counts as changed (a viewer said hello).
        bool forgetPrevious = false;
        // A key frame is wanted: the frame is made and encoded as one.
        bool wantKey = false;
        // Long since the last frame: it is made even when nothing changed.
        bool stale = false;
        // Some viewer takes H.264.
        bool h264 = false;
        // Picture viewers that are due, sent the frame when it is made.
        QList<std::shared_ptr<StreamClient>> jpegClients;
    };
    struct Result {
        // A frame was made (changed, stale or a key frame wanted).
        bool produced = false;
        std::optional<H264Encoder::Output> h264;
        // The picture viewers that were sent one.
        QList<QUuid> jpegSent;
    };
    // Called on `context`'s thread with each job's result.
    using Done = std::function<void(Result)>;

    FramePipeline(QObject* context, Done done);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // On `context`'s thread: whether a job is still being worked on.
    bool isBusy() const { return m_busy; }
    // On `context`'s thread, while not busy.
    void submit(Job job);

private:
    void run();
    Result work(Job job);

    QObject* m_context;
    Done m_done;
    bool m_busy = false;
    // The worker's own: only it renders and encodes.
    WindowRenderer m_renderer;
    H264Encoder m_encoder;
    qint64 m_frameIndex = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_job;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace verrin
