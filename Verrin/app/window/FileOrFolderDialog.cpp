/*
 * A file dialog that can also return a folder. While it is open it remembers the highlighted path;
 * the extra button turns that path, or the folder shown, into the choice and closes the dialog.
 * The result is read afterwards as a file URL.
 */
#include "Verrin/app/window/FileOrFolderDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>

namespace verrin {

FileOrFolderDialog::FileOrFolderDialog(QWidget* parent)
    : QFileDialog(parent)
{
    // Qt's own dialog, so that it can take a folder as well as a file.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowTitle(tr("Choose a Markdown file or a folder of notes."));
    setNameFilters({tr("Markdown files (*.md *.markdown)"), tr("Text files (*.txt *.text)"), tr("All files (*)")});
    connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) { m_highlighted = path; });
    // The button box is a child widget only of Qt's own dialog, so the option above must be set
    // before this search.
    if (auto* buttons = findChild<QDialogButtonBox*>()) {
        QPushButton* folder = buttons->addButton(tr("Choose Folder"), QDialogButtonBox::ActionRole);
        connect(folder, &QPushButton::clicked, this, &FileOrFolderDialog::chooseFolder);
    }
}

void FileOrFolderDialog::chooseFolder()
{
    const QFileInfo highlighted(m_highlighted);
    // The highlight may be left over from a folder shown earlier: with /notes/a remembered and
    // /work now shown, the parents differ and /work is taken.
    const bool inShownFolder = highlighted.isDir() && highlighted.absoluteDir() == directory();
    m_folder = inShownFolder ? highlighted.absoluteFilePath() : directory().absolutePath();
    done(QDialog::Accepted);
}

std::optional<URL> FileOrFolderDialog::chosen() const
{
    if (result() != QDialog::Accepted)
        return std::nullopt;
    const QString path = m_folder.isEmpty() ? selectedFiles().value(0) : m_folder;
    if (path.isEmpty())
        return std::nullopt;
    return urlFromQUrl(QUrl::fromLocalFile(path));
}

std::optional<URL> chooseFileOrFolder(QWidget* parent)
{
    FileOrFolderDialog dialog(parent);
    dialog.exec();
    return dialog.chosen();
}

}  // namespace verrin
