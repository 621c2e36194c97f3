/*
 * Forwards feed-reader lookups and address hand-overs to free functions, and sets the clipboard's
 * text itself.
 */
#include "Verrin/app/desktop/DesktopFollow.h"

#include "Verrin/app/desktop/DefaultApplications.h"

#include <QClipboard>
#include <QGuiApplication>

namespace verrin {

QStringList DesktopFollow::feedReaderApps()
{
    return feedReaderApplications();
}

bool DesktopFollow::hasAppToOpen(const URL& address)
{
    // The qualifier reaches the free function; the bare name would find this method and recurse
    // without end.
    return verrin::hasAppToOpen(address);
}

bool DesktopFollow::open(const URL& address, const std::optional<QString>& app)
{
    return app ? openWithApplication(address, *app) : openElsewhere(address);
}

void DesktopFollow::copy(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

}  // namespace verrin
