/*
 * Supplies the single update service, made at the first call of shared(), and its explanation for
 * the user.
 */
#include "Verrin/settings/UpdateService.h"

#include <QCoreApplication>

namespace verrin {

SystemPackageUpdates& SystemPackageUpdates::shared()
{
    static SystemPackageUpdates updates;
    return updates;
}

QString SystemPackageUpdates::summary() const
{
    // Translated in the context of the pane that shows it.
    return QCoreApplication::translate("UpdateSettings",
        "Verrin is installed and updated by your system's packages: updates come with the system's own, "
        "and Verrin downloads and installs nothing by itself.");
}

}  // namespace verrin
