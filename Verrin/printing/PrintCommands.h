#pragma once

// Print… and Export as PDF… of a window: the desktop's dialogs around the
// page printer. Export asks for a file with the desktop's file dialog,
// makes the PDF on the default paper and writes it atomically; Print counts
// the pages first, asks with the print dialog offering them, and draws the
// pages chosen onto the chosen printer's paper. A failure shows an alert; nothing is written or printed then, and
// a cancelled dialog ends both quietly.

#include "Verrin/printing/PagePrinter.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

namespace verrin {

// The dialogs are window-modal on `window`, or application-modal without one.
QCoro::Task<void> exportPDF(PagePrinter::Page page, QPointer<QWidget> window, PagePrinter::Options options = {});
QCoro::Task<void> printPage(PagePrinter::Page page, QPointer<QWidget> window, PagePrinter::Options options = {});

// The object names of the dialogs and of the alert, for finding them.
inline constexpr char exportDialogName[] = "exportPDFDialog";
inline constexpr char printDialogName[] = "printDialog";
inline constexpr char printAlertName[] = "printAlert";

}  // namespace verrin
