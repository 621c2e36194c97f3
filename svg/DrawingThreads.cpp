#include "svg/DrawingThreads.h"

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

}  // namespace verrin::svg
