#pragma once

// The services of a model that is given only its settings: the defaults for
// everything else.

#include "Verrin/browser/BrowserServices.h"

namespace verrin::test {

inline BrowserServices settingsOnlyServices(Settings& settings)
{
    BrowserServices services;
    services.settings = &settings;
    return BrowserServices::completed(services);
}

}  // namespace verrin::test
