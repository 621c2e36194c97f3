#include "Verrin/rendering/PageThreads.h"

namespace verrin {

QThreadPool& pageThreads()
{
    // Never destroyed: a page may still be freed on it as the program ends.
    static QThreadPool* pool = new QThreadPool;
    return *pool;
}

}  // namespace verrin
