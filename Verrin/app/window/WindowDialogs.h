#pragma once

// Carries out the sheets and questions a browser model asks its window for:
// the new page, versions and link address sheets, whether to publish before
// leaving, and whether to undo or redo a publication. Each is shown while
// its model property is set and puts the property back when it closes; a
// property cleared by the model closes what it shows. Every dialog is modal
// to its window only, never to the application, and opened without a
// nested event loop.
//
// A source the model asks to show, and a version kept aside after a redo
// that could not be done, open in windows of their own; the kept version
// is let go of only once its window has been on screen.

#include "Verrin/app/editor/LinkAddressSheet.h"
#include "Verrin/app/editor/NewPageSheet.h"
#include "Verrin/app/editor/SourceWindow.h"
#include "Verrin/app/editor/VersionsSheet.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>

namespace verrin {

class BrowserModel;

class WindowDialogs : public QObject {
    Q_OBJECT
public:
    // `window` is the widget the dialogs are attached to.
    WindowDialogs(BrowserModel& model, QWidget& window);

    NewPageSheet* newPageSheet() const { return m_newPage; }
    VersionsSheet* versionsSheet() const { return m_versions; }
    LinkAddressSheet* linkSheet() const { return m_link; }
    QMessageBox* leaveQuestion() const { return m_leave; }
    QMessageBox* publicationQuestion() const { return m_publication; }
    // The window of the last kept version shown, while it is open.
    SourceWindow* keptVersionWindow() const { return m_keptVersion; }

private:
    void showNewPageSheet();
    void showVersionsSheet();
    void showLinkSheet();
    void askAboutLeaving();
    void askAboutPublicationChange();
    void showKeptVersion();
    void showSource();
    // Opens `dialog` modal to the window and keeps it in `slot` while it is
    // open; `closed` runs when it closes.
    template<typename Dialog>
    void present(QPointer<Dialog>& slot, Dialog* dialog, std::function<void()> closed);

    BrowserModel& m_model;
    QWidget& m_window;
    QPointer<NewPageSheet> m_newPage;
    QPointer<VersionsSheet> m_versions;
    QPointer<LinkAddressSheet> m_link;
    QPointer<QMessageBox> m_leave;
    QPointer<QMessageBox> m_publication;
    QPointer<SourceWindow> m_keptVersion;
};

}  // namespace verrin
