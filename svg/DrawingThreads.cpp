/*
 * Owns the shared pool of large-stack threads and splits a range of work across it and the calling
 * thread.
 */
#include "svg/DrawingThreads.h"

#include <algorithm>
#include <latch>

namespace verrin::svg {

QThreadPool& drawingThreads()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setStackSize(drawingStackBytes);
        return made;
    }();
    return *pool;
}

void runInBands(int count, int bands, const std::function<void(int from, int to)>& work)
{
    bands = std::clamp(bands, 1, std::max(count, 1));
    // Widened to 64 bits against overflow; 10 items in 3 bands split at 0, 3, 6 and 10.
    const auto edge = [&](int band) { return int(qint64(count) * band / bands); };
    std::latch done(bands - 1);
    for (int band = 1; band < bands; ++band) {
        const auto task = [&, band] {
            work(edge(band), edge(band + 1));
            done.count_down();
        };
        if (!drawingThreads().tryStart(task))
            task();
    }
    work(0, edge(1));
    done.wait();
}

}  // namespace verrin::svg
