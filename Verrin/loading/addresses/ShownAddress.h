#pragma once

// An address as it is shown and kept (the address field, bookmarks, shared
// links): without the user name and password it may carry. Only the request
// itself uses them, as the user gave them.

#include "base/URL.h"

namespace verrin {

inline URL withoutUserInfo(URL address)
{
    address.user.reset();
    address.password.reset();
    return address;
}

}  // namespace verrin
