#pragma once

// Which addresses are never written to the history: those that carry a
// user name or password, or a parameter whose name looks like it holds a
// secret (a token, key, code, session, signature ...), in the query or in
// the fragment, where implicit OAuth answers put "#access_token=...".

#include "base/URL.h"

namespace verrin {

bool isPrivateAddress(const URL& address);

}  // namespace verrin
