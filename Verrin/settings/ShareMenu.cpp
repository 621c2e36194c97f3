/*
 * Fills a menu with three ways to hand on a link. Each handler calls m_link itself, so no link is
 * kept from when the menu was made. The search for the email tool runs at construction, before
 * each showing and once more when the item is chosen.
 */
#include "Verrin/settings/ShareMenu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

namespace verrin {
namespace {

const QString emailTool = QStringLiteral("xdg-email");

}  // namespace

ShareMenu::ShareMenu(std::function<SharedLink()> link, QWidget* parent)
    : QMenu(parent)
    , m_link(std::move(link))
    , m_copyLink(addAction(tr("Copy Link")))
    , m_copyMarkdown(addAction(tr("Copy Link as Markdown")))
    , m_email(addAction(tr("Email Link…")))
{
    // The clipboard takes ownership of the data, hence release().
    connect(m_copyLink, &QAction::triggered, this,
        [this] { QGuiApplication::clipboard()->setMimeData(linkClipboardData(m_link()).release()); });
    connect(m_copyMarkdown, &QAction::triggered, this,
        [this] { QGuiApplication::clipboard()->setText(linkAsMarkdown(m_link())); });
    connect(m_email, &QAction::triggered, this, &ShareMenu::email);
    connect(this, &QMenu::aboutToShow, this, &ShareMenu::offerEmail);
    offerEmail();
}

void ShareMenu::offerEmail()
{
    m_email->setVisible(!QStandardPaths::findExecutable(emailTool).isEmpty());
}

void ShareMenu::email()
{
    // xdg-email hands the message to the mail program and may wait for it;
    // started on its own, it outlives this program.
    const QString tool = QStandardPaths::findExecutable(emailTool);
    // A tool removed since the menu was shown gives an empty path and ends in the same warning as
    // a failed start.
    if (!tool.isEmpty() && QProcess::startDetached(tool, emailArguments(m_link())))
        return;
    QMessageBox::warning(parentWidget(), tr("Email Link"), tr("The desktop's email program could not be started."));
}

}  // namespace verrin
