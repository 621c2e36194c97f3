/*
 * Turns changes of the model's properties into dialogs and source windows. For a dialog the path
 * is a loop: the set property opens it through present, closing it runs the callback given there,
 * and the callback updates the model, whose signal may call the same method again. Each of those
 * methods therefore looks first for a cleared property and then for a dialog already open, which
 * keeps it to one dialog of its kind. The source and kept version windows skip present and are
 * tied to no slot that blocks a second one.
 */
#include "Verrin/app/window/WindowDialogs.h"

#include "Verrin/app/editor/LinkAddressSheet.h"
#include "Verrin/app/editor/NewPageSheet.h"
#include "Verrin/app/editor/SourceWindow.h"
#include "Verrin/app/editor/VersionsSheet.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/PageLinking.h"
#include "Verrin/editing/PublicationMessages.h"

#include <QMessageBox>
#include <QPushButton>

#include <QCoro/QCoroTask>

namespace verrin {
namespace {

// reject() emits finished, so the callback given to present runs just as it does when the user
// cancels. A dialog that is already hidden and waiting for deletion is left alone, or it would
// finish twice.
void closeDialog(QDialog* dialog)
{
    if (dialog && dialog->isVisible())
        dialog->reject();
}

}  // namespace

WindowDialogs::WindowDialogs(BrowserModel& model, QWidget& window) : QObject(&window), m_model(model), m_window(window)
{
    // Only changes are listened to: a property already set at this point opens nothing until its
    // signal comes.
    connect(&model, &BrowserModel::isCreatingPageChanged, this, &WindowDialogs::showNewPageSheet);
    connect(&model, &BrowserModel::isShowingVersionsChanged, this, &WindowDialogs::showVersionsSheet);
    connect(&model, &BrowserModel::linkingWordsChanged, this, &WindowDialogs::showLinkSheet);
    connect(&model, &BrowserModel::pendingLeaveChanged, this, &WindowDialogs::askAboutLeaving);
    connect(&model, &BrowserModel::pendingPublicationChangeChanged, this, &WindowDialogs::askAboutPublicationChange);
    connect(&model, &BrowserModel::keptVersionToShowChanged, this, &WindowDialogs::showKeptVersion);
    connect(&model, &BrowserModel::sourceToShowChanged, this, &WindowDialogs::showSource);
}

template<typename Dialog>
void WindowDialogs::present(QPointer<Dialog>& slot, Dialog* dialog, std::function<void()> closed)
{
    slot = dialog;
    // Qt deletes the dialog through the event loop, not on the spot, so the callbacks can still
    // read it while finished is being handled, as the questions do with clickedButton().
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The slot is captured by reference and must therefore be a member of this object. With this
    // as the connection's context, the handler is dropped together with the object that holds the
    // slot.
    connect(dialog, &QDialog::finished, this, [&slot, closed = std::move(closed)] {
        // Emptied before the callback runs. If the callback leads to the property being set anew,
        // the method that shows the dialog would otherwise find the old one and return.
        slot = nullptr;
        closed();
    });
    dialog->open();
}

void WindowDialogs::showNewPageSheet()
{
    if (!m_model.isCreatingPage()) {
        closeDialog(m_newPage);
        return;
    }
    // A repeated signal leaves the open sheet, and what was typed into it, as it is.
    if (m_newPage)
        return;
    const std::optional<LoadedPage>& page = m_model.page();
    // The address, title and whether PUT is among the page's allowed methods are taken now;
    // without a page the address is empty and the last value false.
    NewPageSheet::Page shown{page ? std::optional(page->url) : std::nullopt, m_model.windowTitle(),
        page && page->allow.contains(u"PUT"_qs)};
    auto* sheet = new NewPageSheet(
        shown, [model = &m_model](const QString& path, bool link) { model->createPage(path, link); }, &m_window);
    present(m_newPage, sheet, [this] { m_model.setIsCreatingPage(false); });
}

void WindowDialogs::showVersionsSheet()
{
    if (!m_model.isShowingVersions()) {
        closeDialog(m_versions);
        return;
    }
    if (m_versions)
        return;
    const std::optional<LoadedPage>& page = m_model.page();
    std::optional<VersionsSheet::Page> shown;
    if (page)
        shown = VersionsSheet::Page{page->url, m_model.windowTitle(), page->contentType};
    VersionsSheet::Actions actions;
    // The address passed by the sheet is not used; the list is whatever the model's fileVersions
    // gives.
    actions.versions = [model = &m_model](const URL&) { return model->fileVersions(); };
    // Opens no window itself: setting the property brings the request back through
    // sourceToShowChanged to showSource.
    actions.show = [model = &m_model](const SourceRequest& request) { model->setSourceToShow(request); };
    actions.restore = [model = &m_model](const FileVersion& version) { model->restoreVersion(version); };
    present(m_versions, new VersionsSheet(shown, std::move(actions), &m_window),
        [this] { m_model.setIsShowingVersions(false); });
}

void WindowDialogs::showLinkSheet()
{
    // Tests for a missing value, not for empty text: an empty string still opens the sheet.
    if (!m_model.linkingWords()) {
        closeDialog(m_link);
        return;
    }
    if (m_link)
        return;
    const std::optional<LoadedPage>& page = m_model.page();
    auto* sheet = new LinkAddressSheet(*m_model.linkingWords(), page ? std::optional(page->url) : std::nullopt,
        [model = &m_model](const QString& words, const URL& address) { linkToMark(*model, words, address); },
        &m_window);
    present(m_link, sheet, [this] { m_model.setLinkingWords(std::nullopt); });
}

void WindowDialogs::askAboutLeaving()
{
    if (!m_model.pendingLeave()) {
        closeDialog(m_leave);
        return;
    }
    if (m_leave)
        return;
    auto* box = new QMessageBox(QMessageBox::Question,
        tr("Publish your changes to \u201C%1\u201D?").arg(m_model.editedPageTitle()),
        tr("Your changes will be lost if you don't publish them."), QMessageBox::NoButton, &m_window);
    QPushButton* publish = box->addButton(tr("Publish"), QMessageBox::AcceptRole);
    QPushButton* discard = box->addButton(tr("Don't Publish"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(publish);
    // Cancel, Escape and a close by the model all match neither button, and so end in dropping the
    // pending leave.
    present(m_leave, box, [this, box, publish, discard] {
        if (box->clickedButton() == publish)
            m_model.publishAndLeave();
        else if (box->clickedButton() == discard)
            m_model.discardAndLeave();
        else
            m_model.setPendingLeave({});
    });
}

void WindowDialogs::askAboutPublicationChange()
{
    const std::optional<BrowserModel::PublicationChange> change = m_model.pendingPublicationChange();
    if (!change) {
        closeDialog(m_publication);
        return;
    }
    if (m_publication)
        return;
    const bool redo = *change == BrowserModel::PublicationChange::redo;
    auto* box = new QMessageBox(QMessageBox::Question, publicationChangeTitle(*change),
        m_model.publicationChangeMessage(), QMessageBox::NoButton, &m_window);
    QPushButton* act = redo ? box->addButton(tr("Publish My Version Again"), QMessageBox::AcceptRole)
                            : box->addButton(tr("Restore the Previous Version"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    present(m_publication, box, [this, box, act, redo] {
        const bool chosen = box->clickedButton() == act;
        // Cleared whatever the answer, and before the work starts, so the question is no longer
        // pending while the publication runs.
        m_model.setPendingPublicationChange(std::nullopt);
        if (!chosen)
            return;
        // The work goes on after the question closed, while the model lives.
        QPointer<BrowserModel> model(&m_model);
        // The values are parameters, not captures, because the closure is a temporary that is gone
        // once the statement ends, while parameters are kept in the coroutine's frame across each
        // co_await. A QCoro task starts at once and runs on after its task object is dropped.
        [](QPointer<BrowserModel> model, bool redo) -> QCoro::Task<> {
            if (!model)
                co_return;
            if (redo)
                co_await model->redoPublish();
            else
                co_await model->undoPublish();
        }(model, redo);
    });
}

void WindowDialogs::showKeptVersion()
{
    const std::optional<SourceRequest> kept = m_model.keptVersionToShow();
    if (!kept)
        return;
    m_keptVersion = SourceWindow::open(*kept);
    // The store lets go of the version only once the user has seen it; a
    // newer kept version, or a window closed first, leaves it in the store.
    connect(m_keptVersion, &SourceWindow::shown, this, [this, id = kept->id] {
        if (m_model.keptVersionToShow() && m_model.keptVersionToShow()->id == id)
            m_model.forgetKeptVersion();
    });
}

void WindowDialogs::showSource()
{
    // A copy, since the property is cleared below. If that clearing calls this method again, it
    // stops at the missing request.
    const std::optional<SourceRequest> request = m_model.sourceToShow();
    if (!request)
        return;
    SourceWindow::open(*request);
    // Consumed: the same request opens no second window.
    m_model.setSourceToShow(std::nullopt);
}

}  // namespace verrin
