#include "Verrin/app/DesktopBrowser.h"

#include "Verrin/app/DefaultApplications.h"

namespace verrin {

bool DesktopBrowser::open(const URL& address)
{
    return openElsewhere(address);
}

}  // namespace verrin
