#pragma once

// Sign-in pages open in the desktop's web browser, the application it uses
// for "https" addresses.

#include "Verrin/editing/AuthorizationBrowser.h"

namespace verrin {

class DesktopBrowser final : public AuthorizationBrowser {
public:
    bool open(const URL& address) override;
};

}  // namespace verrin
