/*
 * Passes each address to openElsewhere and returns its result unchanged.
 */
#include "Verrin/app/desktop/DesktopBrowser.h"

#include "Verrin/app/desktop/DefaultApplications.h"

namespace verrin {

bool DesktopBrowser::open(const URL& address)
{
    return openElsewhere(address);
}

}  // namespace verrin
