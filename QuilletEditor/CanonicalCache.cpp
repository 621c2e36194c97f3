/*
 * Creates the shared cache on the first call; later calls return it.
 */
#include "QuilletEditor/CanonicalCache.h"

namespace verrin {

CanonicalCache& CanonicalCache::shared()
{
    static CanonicalCache cache;
    return cache;
}

}  // namespace verrin
