// Printing a page in a real window on a loopback site: File › Export as PDF…
// asks for a file and writes the page's PDF there, in the standard theme
// whatever the window shows; a folder that cannot be written gives an alert
// and no file; Ctrl+P opens the print dialog for the page; a web page's card
// and a window without a page print nothing.

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/commands/BrowserModelTarget.h"
#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/printing/PagePrinter.h"
#include "Verrin/printing/PrintCommands.h"
#include "Verrin/rendering/ImageCache.h"

#include "tests/app/window/ShownTab.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/printing/PdfPages.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TestPictures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QLineEdit>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;

// Long enough for several pages, with a picture from the site.
QByteArray longPage()
{
    QByteArray page = "# Harbour Notes\n\n![The harbour at dawn](/harbour.png)\n\n";
    for (int i = 0; i < 60; ++i)
        page += "Note " + QByteArray::number(i)
            + " says enough about the harbour to run over two lines of a printed page, and on.\n\n";
    return page;
}

// A long list of tasks, without pictures: nothing to wait for.
QByteArray taskPage()
{
    QByteArray page = "# Tasks\n\n";
    for (int i = 0; i < 3000; ++i)
        page += "- [" + QByteArray(i % 3 ? " " : "x") + "] task " + QByteArray::number(i) + "\n";
    return page;
}

struct PrintRig {
    test::BrowserRig browser;
    ImageCache pictures{*browser.pages, *browser.tokens};
    test::TempFolder out;
    std::unique_ptr<WindowRegistry> registry;

    PrintRig()
    {
        browser.plainA.setRoutes({
            {"GET", "/notes.md", std::nullopt, test::textAnswer(longPage()), {}},
            {"GET", "/tasks.md", std::nullopt, test::textAnswer(taskPage()), {}},
            {"GET", "/harbour.png", std::nullopt, test::textAnswer(test::pngBytes(600, 400, Qt::darkCyan), "image/png"), {}},
        });
        // The window shows a dark theme; paper does not.
        browser.settings->setValue(u"theme"_qs, u"phosphor"_qs);
        BrowserServices services = browser.services();
        services.imageCache = &pictures;
        registry = std::make_unique<WindowRegistry>(std::nullopt, services);
    }
    ~PrintRig() { registry.reset(); }

    BrowserTab* open(const QString& text)
    {
        return test::openShownTab(*registry, address(text));
    }

    static QAction* action(BrowserTab& tab, Command command)
    {
        return tab.browserWindow()->menuBar()->findChild<MenuBarCommands*>()->action(command);
    }

    // The file dialog of Export as PDF, once it shows.
    static QFileDialog* exportDialog(BrowserTab& tab)
    {
        QFileDialog* dialog = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            dialog = tab.browserWindow()->findChild<QFileDialog*>(QLatin1String(exportDialogName));
            return dialog && dialog->isVisible();
        }));
        return dialog;
    }

    // Exports the tab's page through the File menu into `path`.
    static void exportTo(BrowserTab& tab, const QString& path)
    {
        QAction* item = action(tab, Command::exportPDF);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        QFileDialog* dialog = exportDialog(tab);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    }
};

QMessageBox* alert()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->objectName() == QLatin1String(printAlertName)
            && box->isVisible())
            return box;
    return nullptr;
}

// Ctrl+P in the tab's window: its print dialog once shown, none if it never shows.
QPrintDialog* printDialog(BrowserTab& tab)
{
    QTest::keyClick(tab.browserWindow(), Qt::Key_P, Qt::ControlModifier);
    QPrintDialog* dialog = nullptr;
    const bool shown = test::waitUntil([&] {
        dialog = tab.browserWindow()->findChild<QPrintDialog*>(QLatin1String(printDialogName));
        return dialog && dialog->isVisible();
    });
    return shown ? dialog : nullptr;
}

// The dialog's Print, with no printers printing to the file its field names:
// the pages written to `path`, none if none were.
std::optional<test::PdfPages> printedThrough(QPrintDialog& dialog, const QString& path)
{
    auto* file = dialog.findChild<QLineEdit*>(u"filename"_qs);
    if (!file)
        return std::nullopt;
    file->setText(path);
    dialog.accept();
    if (!test::waitUntil([&] { return test::readPdf(path).has_value(); }))
        return std::nullopt;
    return test::readPdf(path);
}

TEST(PrintingInAWindow, ExportAsPDFWritesThePagesOfTheShownPage)
{
    PrintRig rig;
    BrowserTab* tab = rig.open(u"http://a.test/notes.md"_qs);
    const QString path = rig.out.file(u"notes.pdf"_qs);
    PrintRig::exportTo(*tab, path);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(path); }));
    EXPECT_FALSE(alert());

    const std::optional<test::PdfPages> pdf = test::readPdf(path);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->title, u"Harbour Notes"_qs);
    ASSERT_GE(pdf->pages.size(), 3u);
    EXPECT_EQ(pdf->pictures, std::vector<int>{1});
    const QString address = tab->model().url().toString();
    for (size_t n = 0; n < pdf->pages.size(); ++n) {
        const test::PdfPage& page = pdf->pages[n];
        const double bottom = page.size.height() - PagePrinter::bottomMargin;
        EXPECT_TRUE(page.textBetween(0, PagePrinter::topMargin).startsWith(u"Harbour Notes"_qs));
        EXPECT_EQ(page.textBetween(bottom, page.size.height()),
                  address + QStringLiteral(" %1 / %2").arg(n + 1).arg(pdf->pages.size()));
    }
    EXPECT_EQ(pdf->pagesWith(u"Note 0 says"_qs), std::vector<int>{1});
    EXPECT_EQ(pdf->pagesWith(u"Note 59 says"_qs), std::vector<int>{int(pdf->pages.size())});
    // The standard theme on white paper, not the window's dark one.
    const QImage first = test::pdfPageImage(path, 1);
    EXPECT_EQ(first.pixelColor(first.width() / 2, first.height() - 5), QColor(Qt::white));
}

// The pages of an export are made and drawn on the page threads: the
// window goes on answering while they are, and the file comes after.
TEST(PrintingInAWindow, TheWindowAnswersWhileALongPageIsExported)
{
    PrintRig rig;
    BrowserTab* tab = rig.open(u"http://a.test/tasks.md"_qs);
    const QString path = rig.out.file(u"tasks.pdf"_qs);
    PrintRig::exportTo(*tab, path);
    EXPECT_FALSE(QFile::exists(path)) << "written before the window took another event";
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(path); }));
    EXPECT_FALSE(alert());

    const std::optional<test::PdfPages> pdf = test::readPdf(path);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->title, u"Tasks"_qs);
    ASSERT_GE(pdf->pages.size(), 20u);
    EXPECT_EQ(pdf->pagesWith(u"task 0"_qs), std::vector<int>{1});
    EXPECT_EQ(pdf->pagesWith(u"task 2999"_qs), std::vector<int>{int(pdf->pages.size())});
}

TEST(PrintingInAWindow, AFolderThatCannotBeWrittenGivesAnAlertAndNoFile)
{
    PrintRig rig;
    BrowserTab* tab = rig.open(u"http://a.test/notes.md"_qs);
    // A file stands where the folder should be: no one can write under it.
    const QString blocker = rig.out.write(u"blocker"_qs, "not a folder");
    const QString path = blocker + u"/notes.pdf"_qs;
    PrintRig::exportTo(*tab, path);
    ASSERT_TRUE(test::waitUntil([] { return alert() != nullptr; }));
    EXPECT_TRUE(alert()->text().contains(u"notes.pdf"_qs) || alert()->text().contains(u"blocker"_qs))
        << alert()->text().toStdString();
    EXPECT_FALSE(QFile::exists(path));
    alert()->accept();
}

TEST(PrintingInAWindow, CancellingTheDialogWritesNothing)
{
    PrintRig rig;
    BrowserTab* tab = rig.open(u"http://a.test/notes.md"_qs);
    PrintRig::action(*tab, Command::exportPDF)->trigger();
    QFileDialog* dialog = PrintRig::exportDialog(*tab);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->selectedFiles().value(0).section(u'/', -1), u"Harbour Notes.pdf"_qs);
    const QPointer<QFileDialog> shown(dialog);
    static_cast<QDialog*>(dialog)->reject();
    // The export is over once it let its dialog go.
    ASSERT_TRUE(test::waitUntil([&] { return shown.isNull(); }));
    EXPECT_FALSE(alert());
    EXPECT_TRUE(QDir(rig.out.path()).isEmpty());
}

TEST(PrintingInAWindow, CtrlPOpensThePrintDialogForThePage)
{
    PrintRig rig;
    BrowserTab* tab = rig.open(u"http://a.test/notes.md"_qs);
    QAction* print = PrintRig::action(*tab, Command::print);
    ASSERT_TRUE(print->isEnabled());
    QPrintDialog* dialog = printDialog(*tab);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->printer()->docName(), u"Harbour Notes"_qs);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    const QPointer<QPrintDialog> shown(dialog);
    dialog->reject();
    // Cancelled, printing is over once it let its dialog go.
    EXPECT_TRUE(test::waitUntil([&] { return shown.isNull(); }));
}

// Printed as a user prints: Ctrl+P, and the dialog's Print with its
// printer printing to a file, as its "Print to File" does.
TEST(PrintingInAWindow, PrintingThroughTheDialogPrintsEveryPage)
{
    PrintRig rig;
    BrowserTab* tab = rig.open(u"http://a.test/notes.md"_qs);
    QPrintDialog* dialog = printDialog(*tab);
    ASSERT_TRUE(dialog);
    const QString path = rig.out.file(u"printed.pdf"_qs);
    const std::optional<test::PdfPages> pdf = printedThrough(*dialog, path);
    EXPECT_FALSE(alert());
    ASSERT_TRUE(pdf);
    ASSERT_GE(pdf->pages.size(), 3u);
    EXPECT_EQ(pdf->pagesWith(u"Note 0 says"_qs), std::vector<int>{1});
    EXPECT_EQ(pdf->pagesWith(u"Note 59 says"_qs), std::vector<int>{int(pdf->pages.size())});
}

// The dialog offers the page's pages, and prints to its file only those chosen.
TEST(PrintingInAWindow, ThePrintDialogPrintsThePagesChosen)
{
    PrintRig rig;
    BrowserTab* tab = rig.open(u"http://a.test/notes.md"_qs);
    QPrintDialog* dialog = printDialog(*tab);
    ASSERT_TRUE(dialog);
    auto* range = dialog->findChild<QRadioButton*>(u"printRange"_qs);
    auto* from = dialog->findChild<QSpinBox*>(u"from"_qs);
    auto* to = dialog->findChild<QSpinBox*>(u"to"_qs);
    ASSERT_TRUE(range && from && to);
    const int count = to->maximum();
    ASSERT_GE(count, 3);
    EXPECT_EQ(from->minimum(), 1);
    range->click();
    from->setValue(2);
    to->setValue(3);
    const QString path = rig.out.file(u"chosen.pdf"_qs);
    const std::optional<test::PdfPages> pdf = printedThrough(*dialog, path);
    EXPECT_FALSE(alert());
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages.size(), 2u);
    EXPECT_TRUE(pdf->pages[0].text().endsWith(u"2 / %1"_qs.arg(count)));
    EXPECT_TRUE(pdf->pages[1].text().endsWith(u"3 / %1"_qs.arg(count)));
    EXPECT_TRUE(pdf->pagesWith(u"Note 0 says"_qs).empty());
}

TEST(PrintingInAWindow, PrintingOntoAPrinterDrawsTheSamePages)
{
    PrintRig rig;
    BrowserTab* tab = rig.open(u"http://a.test/notes.md"_qs);
    PagePrinter::Page page{tab->model().document(), tab->model().url(), tab->model().windowTitle()};
    PagePrinter::Options options;
    options.pictures = &rig.pictures;
    const QSizeF letter = QPageSize(QPageSize::Letter).size(QPageSize::Point);
    // A printer that prints to a file, as the print dialog's "Print to File" does.
    const auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(rig.out.file(u"printed.pdf"_qs));
    printer->setFullPage(true);
    printer->setResolution(PagePrinter::deviceResolution);
    printer->setPageSize(QPageSize(QPageSize::Letter));
    const qsizetype count = QCoro::waitFor(PagePrinter::print(std::move(page), printer, letter, options));
    const std::optional<test::PdfPages> pdf = test::readPdf(printer->outputFileName());
    ASSERT_TRUE(pdf);
    ASSERT_EQ(qsizetype(pdf->pages.size()), count);
    EXPECT_EQ(pdf->pages.front().size.toSize(), letter.toSize());
    EXPECT_EQ(pdf->pagesWith(u"Note 59 says"_qs), std::vector<int>{int(count)});
}

TEST(PrintingInAWindow, OnlyPagesOfOurOwnPrint)
{
    PrintRig rig;
    rig.browser.plainA.setRoutes({{"GET", "/card.html", std::nullopt,
        test::textAnswer("<html><head><title>A web page</title></head><body>Hi</body></html>", "text/html"), {}}});
    BrowserTab* tab = rig.open(u"http://a.test/card.html"_qs);
    ASSERT_TRUE(tab->model().page() && tab->model().page()->webPageTitle);
    EXPECT_FALSE(PrintRig::action(*tab, Command::print)->isEnabled());
    EXPECT_FALSE(PrintRig::action(*tab, Command::exportPDF)->isEnabled());
    // Asked anyway, the window prints nothing.
    tab->commands()->perform(Command::exportPDF);
    QTest::qWait(50);
    EXPECT_FALSE(tab->browserWindow()->findChild<QFileDialog*>());
}

}  // namespace
}  // namespace verrin
