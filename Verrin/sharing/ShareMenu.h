#pragma once

// The share menu, the desktop's stand-in for a share sheet: "Copy Link"
// (the address with its title for the clipboard's formats that carry one),
// "Copy Link as Markdown" and, where the desktop has xdg-email, "Email
// Link…", which tells in an alert when xdg-email finds no mail program or
// the mail program fails. Each item shares what `link` gives at the moment
// it is chosen; the page's picture is fetched only by the items that hand
// it over (the clipboard's image, the email's attachment).

#include "Verrin/sharing/SharedLink.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

#include <functional>
#include <optional>

namespace verrin {

class ShareMenu : public QMenu {
    Q_OBJECT
public:
    // The PNG of a page's picture, or nothing (SharedPicture::fetchPNG).
    using PictureFetch = std::function<QCoro::Task<std::optional<QByteArray>>(const URL& picture)>;

    ShareMenu(std::function<SharedLink()> link, PictureFetch picture, QWidget* parent = nullptr);

    QAction* copyLinkAction() const { return m_copyLink; }
    QAction* copyMarkdownAction() const { return m_copyMarkdown; }
    QAction* emailAction() const { return m_email; }

private:
    // The email item is offered only while the desktop has xdg-email.
    void offerEmail();
    void copyLink();
    // Adds the picture to the link on the clipboard, unless something else
    // was copied meanwhile.
    QCoro::Task<> addPicture(SharedLink link, QPointer<QMimeData> copied);
    QCoro::Task<> email();
    // Runs xdg-email; a failure is told in an alert over `parent`.
    static void runEmailTool(const QStringList& arguments, QPointer<QWidget> parent);
    static void tellEmailFailed(QWidget* parent, const QString& text);

    std::function<SharedLink()> m_link;
    PictureFetch m_picture;
    QAction* m_copyLink;
    QAction* m_copyMarkdown;
    QAction* m_email;
};

}  // namespace verrin
