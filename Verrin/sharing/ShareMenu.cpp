#include "Verrin/sharing/ShareMenu.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace verrin {
namespace {

const QString emailTool = QStringLiteral("xdg-email");
// xdg-email's exit code when it finds no mail program to hand the message to.
constexpr int noMailProgramExit = 3;

std::optional<URL> pictureOf(const SharedLink& link)
{
    return link.preview ? link.preview->picture : std::nullopt;
}

// The picture as a file for the mail program, in a folder only this user
// may enter, removed when the program ends.
std::optional<QString> attachmentFile(const QByteArray& png)
{
    static QTemporaryDir folder(QDir::tempPath() + u"/verrin-share-XXXXXX"_qs);
    if (!folder.isValid())
        return std::nullopt;
    QTemporaryFile file(folder.filePath(u"picture-XXXXXX.png"_qs));
    file.setAutoRemove(false);
    if (!file.open() || file.write(png) != png.size() || !file.flush())
        return std::nullopt;
    return file.fileName();
}

}  // namespace

ShareMenu::ShareMenu(std::function<SharedLink()> link, PictureFetch picture, QWidget* parent)
    : QMenu(parent)
    , m_link(std::move(link))
    , m_picture(std::move(picture))
    , m_copyLink(addAction(tr("Copy Link")))
    , m_copyMarkdown(addAction(tr("Copy Link as Markdown")))
    , m_email(addAction(tr("Email Link…")))
{
    connect(m_copyLink, &QAction::triggered, this, &ShareMenu::copyLink);
    connect(m_copyMarkdown, &QAction::triggered, this,
        [this] { QGuiApplication::clipboard()->setText(linkAsMarkdown(m_link())); });
    connect(m_email, &QAction::triggered, this, [this] { email(); });
    connect(this, &QMenu::aboutToShow, this, &ShareMenu::offerEmail);
    offerEmail();
}

void ShareMenu::offerEmail()
{
    m_email->setVisible(!QStandardPaths::findExecutable(emailTool).isEmpty());
}

void ShareMenu::copyLink()
{
    // The link goes at once; its picture follows when it comes.
    const SharedLink link = m_link();
    std::unique_ptr<QMimeData> data = linkClipboardData(link);
    const QPointer<QMimeData> copied = data.get();
    QGuiApplication::clipboard()->setMimeData(data.release());
    if (pictureOf(link))
        addPicture(link, copied);
}

QCoro::Task<> ShareMenu::addPicture(SharedLink link, QPointer<QMimeData> copied)
{
    const PictureFetch fetch = m_picture;
    const URL picture = *pictureOf(link);
    const std::optional<QByteArray> png = co_await fetch(picture);
    // The clipboard drops what it held when something else is copied.
    if (!png || !copied || QGuiApplication::clipboard()->mimeData() != copied)
        co_return;
    std::unique_ptr<QMimeData> data = linkClipboardData(link);
    data->setData(u"image/png"_qs, *png);
    QGuiApplication::clipboard()->setMimeData(data.release());
}

QCoro::Task<> ShareMenu::email()
{
    const SharedLink link = m_link();
    const PictureFetch fetch = m_picture;
    const QPointer<QWidget> parent = parentWidget();
    std::optional<QString> attachment;
    if (const std::optional<URL> picture = pictureOf(link)) {
        const std::optional<QByteArray> png = co_await fetch(*picture);
        if (png)
            attachment = attachmentFile(*png);
    }
    runEmailTool(emailArguments(link, attachment), parent);
    co_return;
}

void ShareMenu::runEmailTool(const QStringList& arguments, QPointer<QWidget> parent)
{
    // xdg-email hands the message to the mail program and may wait for it
    // (it may be the mail program itself, for a while): the process is not
    // owned, so that closing a tab or quitting does not end it. It writes to
    // the program's own standard output and error, so nothing waits on a
    // pipe once the program has ended.
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(process, &QProcess::errorOccurred, process, [process, parent](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        tellEmailFailed(parent, tr("The desktop's email program could not be started."));
    });
    connect(process, &QProcess::finished, process, [process, parent](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status == QProcess::NormalExit && code == 0)
            return;
        tellEmailFailed(parent, status == QProcess::NormalExit && code == noMailProgramExit
                ? tr("No mail program is set up on this computer. Choose one in the desktop's settings for "
                     "default applications, then try again.")
                : tr("The mail program could not open a message for this link."));
    });
    process->start(QStandardPaths::findExecutable(emailTool), arguments);
}

void ShareMenu::tellEmailFailed(QWidget* parent, const QString& text)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("Email Link"), text, QMessageBox::Ok, parent);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

}  // namespace verrin
