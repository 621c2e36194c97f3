/*
 * Worker loop behind a locked queue: post() appends and wakes run(), which takes jobs from the
 * front until the queue is empty and the destructor has set m_ending.
 */
#include "Verrin/history/WorkerThread.h"

namespace verrin {

// m_thread is declared last, so the mutex, queue and flag exist before run() touches them.
WorkerThread::WorkerThread()
    : m_thread(&WorkerThread::run, this)
{
}

WorkerThread::~WorkerThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_posted.notify_one();
    m_thread.join();
}

void WorkerThread::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_posted.notify_one();
}

void WorkerThread::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_posted.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
            // Empty here means m_ending is set, so jobs still queued run first.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs unlocked, so a job may itself post().
        job();
    }
}

}  // namespace verrin
