/*
 * Runs the two commands that ask the user first, exporting a PDF and printing. Each is a coroutine
 * that opens a dialog without blocking, waits for its end, stops silently unless it was accepted,
 * and then has PagePrinter lay out the page. The window is held by a QPointer because it may close
 * during a wait; an alert shown after that simply has no parent.
 */
#include "Verrin/settings/PrintCommands.h"


#include <QCoro/QCoroSignal>

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

namespace verrin {

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("PrintCommands", source);
}

void showAlert(QWidget* window, const QString& message)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Verrin"), message, QMessageBox::Ok, window);
    alert->setObjectName(QLatin1String(printAlertName));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->open();
}

void makeModal(QDialog& dialog, QWidget* window)
{
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    // Window modality blocks the parent window, so without one the whole application is blocked
    // instead.
    dialog.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
}

// Shows `dialog` and gives its result once it is closed.
QCoro::Task<int> answer(QDialog* dialog)
{
    dialog->open();
    // open returns at once and the user's answer comes later through the event loop, so the signal
    // can't be missed by waiting for it only now.
    const int result = co_await qCoro(dialog, &QDialog::finished);
    co_return result;
}

}  // namespace

QCoro::Task<void> exportPDF(PagePrinter::Page page, QPointer<QWidget> window, PagePrinter::Options options)
{
    auto* dialog = new QFileDialog(window, text("Export as PDF"));
    dialog->setObjectName(QLatin1String(exportDialogName));
    makeModal(*dialog, window);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(text("PDF documents (*.pdf)"));
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->selectFile(PagePrinter::pdfFileName(page.title));
    // The dialog deletes itself once closed, so it is reached through a guarded pointer, and its
    // path is copied before the next wait.
    QPointer<QFileDialog> chosen(dialog);
    const int result = co_await answer(dialog);
    if (result != QDialog::Accepted || !chosen || chosen->selectedFiles().isEmpty())
        co_return;
    const QString path = chosen->selectedFiles().constFirst();
    const QSizeF paper = PagePrinter::defaultPaper();
    QByteArray data;
    try {
        data = co_await PagePrinter::makePDF(std::move(page), paper, std::move(options));
    } catch (const PrintError& error) {
        showAlert(window, error.localizedDescription());
        co_return;
    }
    if (const std::optional<FileWriteError> error = PagePrinter::writePDF(data, path))
        showAlert(window, error->localizedDescription());
}

QCoro::Task<void> printPage(PagePrinter::Page page, QPointer<QWidget> window, PagePrinter::Options options)
{
    // The dialog only borrows the printer; the coroutine keeps it alive through both waits until
    // the pages are drawn.
    const auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(page.title);
    // Full page puts the origin at the sheet's corner, matching the full rectangle used as paper
    // size below and the margins that draw adds.
    printer->setFullPage(true);
    printer->setResolution(PagePrinter::deviceResolution);
    auto* dialog = new QPrintDialog(printer.get(), window);
    dialog->setObjectName(QLatin1String(printDialogName));
    makeModal(*dialog, window);
    if (co_await answer(dialog) != QDialog::Accepted)
        co_return;
    // Read only after the dialog, where the user may have chosen another paper.
    const QSizeF paper = printer->pageLayout().fullRect(QPageLayout::Point).size();
    std::unique_ptr<PagePrinter::Pages> pages;
    try {
        pages = co_await PagePrinter::layOut(std::move(page), paper, std::move(options));
    } catch (const PrintError& error) {
        showAlert(window, error.localizedDescription());
        co_return;
    }
    pages->draw(*printer);
}

}  // namespace verrin
