#include "Verrin/rendering/PageThreads.h"

#include <QCoreApplication>

namespace verrin {

QThreadPool& pageThreads()
{
    // The pages' work ends with the application, as the work of Qt's global
    // threads does: a page freed after Qt's fonts went would reach for them.
    // The pool itself stays, so that nothing started later finds it gone.
    static QThreadPool* pool = [] {
        qAddPostRoutine([] { pool->waitForDone(); });
        return new QThreadPool;
    }();
    return *pool;
}

}  // namespace verrin
