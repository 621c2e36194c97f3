#include "Verrin/app/application/ToolkitSettings.h"

#include "base/ApplicationDataFolder.h"
#include "base/PrivateFiles.h"

#include <QSettings>

namespace verrin {
namespace {

// The organisation name Qt's own widgets keep their settings under.
const QString toolkitOrganization = QStringLiteral("QtProject");

}  // namespace

void keepToolkitSettingsPrivate()
{
    const QString folder = appConfigFolder();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    // Qt rewrites the file through a new one that takes the old one's
    // permissions, so an empty private file made now keeps them.
    if (makePrivateFolder(folder))
        makePrivateFile(QSettings(QSettings::UserScope, toolkitOrganization).fileName(), MissingFile::create);
}

}  // namespace verrin
