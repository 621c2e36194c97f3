/*
 * Builds the pane from four check boxes, each tied to one setting. Pages::draw reads the same four
 * keys whenever it draws, so a change counts from the next print or PDF, and a key renamed here
 * has to be renamed there.
 */
#include "Verrin/settings/PrintingSettings.h"

#include "Verrin/settings/FormSection.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace verrin {

PrintingSettings::PrintingSettings(Settings& settings, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* margins = new FormSection(tr("In the margins of printed pages and PDFs"));
    margins->rows()->addRow(flagCheckBox(tr("Page title"), u"print.title"_qs, settings));
    margins->rows()->addRow(flagCheckBox(tr("Date and time"), u"print.date"_qs, settings));
    margins->rows()->addRow(flagCheckBox(tr("Page address"), u"print.url"_qs, settings));
    margins->rows()->addRow(flagCheckBox(tr("Page numbers"), u"print.pageNumbers"_qs, settings));
    margins->setFooter(
        tr("The title and the date go at the top of each page, the address and the page number at the bottom."));
    layout->addWidget(margins);
    // The stretch takes the spare height, keeping the section at the top.
    layout->addStretch();
}

}  // namespace verrin
