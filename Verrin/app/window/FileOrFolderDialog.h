#pragma once

// The dialog of "Open File…": picks one Markdown or text file, or a folder
// of notes (the "Choose Folder" button takes the highlighted folder, else
// the folder shown).

#include "base/URL.h"

#include <QFileDialog>

#include <optional>

namespace verrin {

class FileOrFolderDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit FileOrFolderDialog(QWidget* parent = nullptr);

    // The chosen file or folder as a file address, once the dialog was
    // accepted; none before and after a cancel.
    std::optional<URL> chosen() const;

    // Takes the highlighted folder, else the shown one, and closes.
    void chooseFolder();

private:
    QString m_highlighted;
    QString m_folder;
};

// Runs the dialog modally and gives the chosen address.
std::optional<URL> chooseFileOrFolder(QWidget* parent);

}  // namespace verrin
