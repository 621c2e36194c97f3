#pragma once

// What following a site's feed needs of the desktop: its feed readers,
// whether some application opens an address, handing an address to an
// application, and the clipboard. The application implements it over the
// .desktop files; tests fake it.

#include "base/URL.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace verrin {

class FollowDesktop {
public:
    virtual ~FollowDesktop() = default;
    // The .desktop files of the applications that follow feeds, the
    // desktop's choice for "feed:" links first, this program left out.
    virtual QStringList feedReaderApps() = 0;
    virtual bool hasAppToOpen(const URL& address) = 0;
    // Hands `address` to the application of the .desktop file `app`, or to
    // the desktop's choice for it; false when that failed.
    virtual bool open(const URL& address, const std::optional<QString>& app) = 0;
    virtual void copy(const QString& text) = 0;
};

}  // namespace verrin
