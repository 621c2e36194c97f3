#pragma once

// One language version of a page, as offered in the page's language menu.

#include "base/URL.h"

#include <QString>

namespace verrin {

struct LanguageVariant {
    // The "hreflang" value exactly as the server wrote it; never empty.
    QString language;
    // Absolute.
    URL url;

    friend bool operator==(const LanguageVariant&, const LanguageVariant&) = default;
};

// Combines the language first, then the address.
size_t qHash(const LanguageVariant& variant, size_t seed = 0);

}  // namespace verrin
