#pragma once

// Following feeds on this desktop: the feed readers of its .desktop files,
// addresses handed to an application from its Exec= line (an argument list,
// never a shell), and the clipboard.

#include "Verrin/browser/FollowDesktop.h"

namespace verrin {

class DesktopFollow final : public FollowDesktop {
public:
    QStringList feedReaderApps() override;
    bool hasAppToOpen(const URL& address) override;
    bool open(const URL& address, const std::optional<QString>& app) override;
    void copy(const QString& text) override;
};

}  // namespace verrin
