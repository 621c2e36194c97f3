/*
 * Builds a row with one button that hands the local path of the current address to a replaceable
 * show function.
 */
#include "Verrin/app/desktop/FileLocation.h"

#include "Verrin/app/desktop/DesktopActions.h"
#include "Verrin/editing/LocalFiles.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>

namespace verrin {

FileLocation::FileLocation(const URL& url, QWidget* parent, Show show)
    : QWidget(parent), m_url(url), m_show(std::move(show)), m_button(new QPushButton(tr("Show in File Manager"), this))
{
    // Calling an empty std::function throws, so a default is put in before the button can be
    // clicked.
    if (!m_show)
        m_show = [](const QString& path) { showInFileManager(path); };
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    layout->addStretch();
    m_button->setToolTip(tr("Show this file in the file manager"));
    // Reads m_url at the click, so an address set later through setURL is the one shown.
    connect(m_button, &QPushButton::clicked, this, [this] {
        m_show(QFile::decodeName(localPath(m_url)));
    });
    setURL(url);
}

void FileLocation::setURL(const URL& url)
{
    m_url = url;
    // Only a file of this computer can be shown in its file manager.
    m_button->setEnabled(url.hasScheme(u"file"));
}

QString FileLocation::label()
{
    return tr("Location");
}

}  // namespace verrin
