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
    // xdg-email hands the message to the mail program and may wait for it;
    // started on its own, it outlives this program.
    const QString tool = QStandardPaths::findExecutable(emailTool);
    if (!tool.isEmpty() && QProcess::startDetached(tool, emailArguments(link, attachment)))
        co_return;
    QMessageBox::warning(parent, tr("Email Link"), tr("The desktop's email program could not be started."));
}

}  // namespace verrin
