#include "Verrin/printing/PrintCommands.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include <coroutine>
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

// What a dialog deleted unanswered (its window closed with it) gives: the
// waiting command then ends at once, touching nothing of the dialog, which
// is half destroyed.
constexpr int dialogGone = -1;

// Waits for a dialog's answer, or for the dialog to be deleted unanswered,
// so the waiting command always ends and frees the page it holds; it
// resumes at once, as the event loop may never turn again.
class DialogAnswer {
public:
    explicit DialogAnswer(QDialog* dialog) : m_dialog(dialog) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_finished = QObject::connect(
            m_dialog, &QDialog::finished, m_dialog, [this, waiting](int result) { settle(waiting, result); });
        m_destroyed = QObject::connect(
            m_dialog, &QObject::destroyed, [this, waiting] { settle(waiting, dialogGone); });
    }
    int await_resume() const noexcept { return m_result; }

private:
    void settle(std::coroutine_handle<> waiting, int result)
    {
        QObject::disconnect(m_finished);
        QObject::disconnect(m_destroyed);
        m_result = result;
        waiting.resume();
    }

    QDialog* m_dialog;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
    int m_result = QDialog::Rejected;
};

// Shows `dialog`, modal on `window` (or on the application without one),
// and gives its result once it is closed, or dialogGone; the dialog is left
// to the caller to read and delete.
QCoro::Task<int> answer(QDialog* dialog, QWidget* window)
{
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    const int result = co_await DialogAnswer(dialog);
    co_return result;
}

}  // namespace

QCoro::Task<void> exportPDF(PagePrinter::Page page, QPointer<QWidget> window, PagePrinter::Options options)
{
    // Closed with its window, or deleted here once read.
    QPointer<QFileDialog> dialog = new QFileDialog(window, text("Export as PDF"));
    dialog->setObjectName(QLatin1String(exportDialogName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(text("PDF documents (*.pdf)"));
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->selectFile(PagePrinter::pdfFileName(page.title));
    const int result = co_await answer(dialog, window);
    if (result == dialogGone)
        co_return;
    const QStringList files = dialog ? dialog->selectedFiles() : QStringList();
    if (dialog)
        dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return;
    const QString path = files.constFirst();
    const QSizeF paper = PagePrinter::defaultPaper();
    QByteArray data;
    try {
        // Named: GCC 12 destroys twice a temporary made for an awaited call.
        QCoro::Task<QByteArray> making = PagePrinter::makePDF(std::move(page), paper, std::move(options));
        data = co_await std::move(making);
    } catch (const PrintError& error) {
        showAlert(window, error.localizedDescription());
        co_return;
    }
    if (const std::optional<FileWriteError> error = PagePrinter::writePDF(data, path))
        showAlert(window, error->localizedDescription());
}

QCoro::Task<void> printPage(PagePrinter::Page page, QPointer<QWidget> window, PagePrinter::Options options)
{
    const auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(page.title);
    printer->setFullPage(true);
    printer->setResolution(PagePrinter::deviceResolution);
    // The dialog offers the pages the page takes on the printer's paper.
    const bool hadWindow = !window.isNull();
    qsizetype count = 0;
    try {
        // Named: GCC 12 destroys twice a temporary made for an awaited call.
        QCoro::Task<qsizetype> counting =
            PagePrinter::pageCount(page, printer->pageLayout().fullRect(QPageLayout::Point).size(), options);
        count = co_await std::move(counting);
    } catch (const PrintError& error) {
        showAlert(window, error.localizedDescription());
        co_return;
    }
    // A window closed meanwhile wants no dialog.
    if (hadWindow && !window)
        co_return;
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), window);
    dialog->setObjectName(QLatin1String(printDialogName));
    dialog->setOption(QAbstractPrintDialog::PrintPageRange);
    dialog->setMinMax(1, int(count));
    const int result = co_await answer(dialog, window);
    if (result == dialogGone)
        co_return;
    if (dialog)
        dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return;
    const QSizeF paper = printer->pageLayout().fullRect(QPageLayout::Point).size();
    // The pages chosen; on other paper than counted, those of them it has.
    options.sheets = printer->printRange() == QPrinter::PageRange ? printer->pageRanges() : QPageRanges();
    try {
        // Named: GCC 12 destroys twice a temporary made for an awaited
        // call, here the printer's pointer made a paint device's.
        QCoro::Task<qsizetype> printing = PagePrinter::print(std::move(page), printer, paper, std::move(options));
        co_await std::move(printing);
    } catch (const PrintError& error) {
        showAlert(window, error.localizedDescription());
    }
}

}  // namespace verrin
