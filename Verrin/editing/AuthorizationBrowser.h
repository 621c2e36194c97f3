#pragma once

// Where a sign-in shows the authorization page: the desktop's web browser in
// the program, a stand-in in tests. The answer comes back separately, as a
// "verrin://oauth/callback" address handed to AuthManager::takeCallback().

#include "base/URL.h"

namespace verrin {

class AuthorizationBrowser {
public:
    virtual ~AuthorizationBrowser() = default;
    // Opens `address`; false when no browser took it.
    virtual bool open(const URL& address) = 0;
};

}  // namespace verrin
