#pragma once

// A thread of its own that runs jobs one at a time, in the order they were
// posted. The history store keeps its database on one, so that no SQLite
// call ever runs on the GUI thread and the connection has a single user.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace verrin {

class WorkerThread {
public:
    WorkerThread();
    // Runs the jobs still waiting, then ends the thread.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Any thread may post.
    void post(std::function<void()> job);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_jobs;
    bool m_ending = false;
    std::thread m_thread;
};

}  // namespace verrin
