#pragma once

// The sheet that lists the earlier versions kept of a local page, newest
// first, and opens one in a source window ("View") or puts it back
// ("Restore…", after asking). It reads the versions once, when it is made;
// restoring is the browser model's.

#include "Verrin/browser/SourceRequest.h"
#include "Verrin/editing/FileVersions.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace verrin {

class VersionsSheet : public QDialog {
    Q_OBJECT
public:
    // The page the sheet is opened over.
    struct Page {
        URL url;
        QString windowTitle;
        QString contentType;
    };
    struct Actions {
        // The versions kept of a page; fileVersions() unless set.
        std::function<QList<FileVersion>(const URL&)> versions;
        // Opens a source window; "View" is off without it.
        std::function<void(const SourceRequest&)> show;
        // Puts the version back.
        std::function<void(const FileVersion&)> restore;
    };

    // Newest first; a version without a date counts as the oldest, and
    // versions of equal date keep their order.
    static QList<FileVersion> sorted(QList<FileVersion> versions);
    // What opens a version of `page` holding `text` in a source window.
    static SourceRequest sourceRequest(const FileVersion& version, const QString& text, const Page& page);
    // The first line of a row, and its second (none without a date).
    static QString dateLine(const FileVersion& version);
    static QString relativeLine(const QDateTime& date, const QDateTime& now);

    // `page` none: no page is loaded, and the sheet lists nothing.
    VersionsSheet(std::optional<Page> page, Actions actions, QWidget* parent = nullptr);

    const QList<FileVersion>& versions() const { return m_versions; }
    // The "View" and "Restore…" buttons of each row, in list order.
    const QList<QPushButton*>& viewButtons() const { return m_viewButtons; }
    const QList<QPushButton*>& restoreButtons() const { return m_restoreButtons; }
    // The question asked after "Restore…", while it is open.
    QMessageBox* restoreQuestion() const { return m_question; }

private:
    void addRow(QVBoxLayout* list, const FileVersion& version);
    void showVersion(const FileVersion& version);
    void askToRestore(const FileVersion& version);

    std::optional<Page> m_page;
    Actions m_actions;
    QList<FileVersion> m_versions;
    QList<QPushButton*> m_viewButtons;
    QList<QPushButton*> m_restoreButtons;
    QPointer<QMessageBox> m_question;
};

}  // namespace verrin
