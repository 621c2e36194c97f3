/*
 * Hashes the two fields that equality compares, so equal variants hash alike.
 */
#include "Verrin/loading/pages/LanguageVariant.h"

#include <QHashFunctions>

namespace verrin {

size_t qHash(const LanguageVariant& variant, size_t seed)
{
    return qHashMulti(seed, variant.language, variant.url);
}

}  // namespace verrin
