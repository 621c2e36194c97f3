/*
 * Chains the hashes of the four icon addresses, each seeding the next, with an absent one hashed
 * as false so its position counts.
 */
#include "Verrin/loading/pages/IconLinks.h"

namespace verrin {

namespace {

size_t hashOptional(const std::optional<URL>& url, size_t seed)
{
    using ::qHash;
    return url ? qHash(*url, seed) : qHash(false, seed);
}

}  // namespace

size_t qHash(const IconLinks& links, size_t seed)
{
    for (const std::optional<URL>* url : {&links.touch, &links.icon, &links.shortcut, &links.tile})
        seed = hashOptional(*url, seed);
    return seed;
}

}  // namespace verrin
