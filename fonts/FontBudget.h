#pragma once

// The work budget of one font read: every reader charges what it does, so a
// hostile font (billions of cmap code points, composite chains, charstring
// loops) stops early. Charges are never refunded; the caller reads `spent`
// after the read, also after a failure.

#include "fonts/FontFailure.h"

#include <cstdint>

namespace verrin {

struct FontBudget {
    std::int64_t spent = 0;
    std::int64_t limit = 0;

    // Adds `amount`, then fails with tooLarge once `spent` exceeds `limit`.
    void charge(std::int64_t amount)
    {
        spent += amount;
        if (spent > limit)
            throw FontFailure::tooLarge("work budget exhausted");
    }
};

}  // namespace verrin
