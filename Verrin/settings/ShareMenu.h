#pragma once

// The share menu, the desktop's stand-in for a share sheet: "Copy Link"
// (the address with its title for the clipboard's formats that carry one),
// "Copy Link as Markdown" and, where the desktop has xdg-email, "Email
// Link…". Each item shares what `link` gives at the moment it is chosen.

#include "Verrin/settings/SharedLink.h"

#include <QMenu>

#include <functional>

namespace verrin {

class ShareMenu : public QMenu {
    Q_OBJECT
public:
    explicit ShareMenu(std::function<SharedLink()> link, QWidget* parent = nullptr);

    QAction* copyLinkAction() const { return m_copyLink; }
    QAction* copyMarkdownAction() const { return m_copyMarkdown; }
    QAction* emailAction() const { return m_email; }

private:
    // The email item is offered only while the desktop has xdg-email.
    void offerEmail();
    void email();

    std::function<SharedLink()> m_link;
    QAction* m_copyLink;
    QAction* m_copyMarkdown;
    QAction* m_email;
};

}  // namespace verrin
