/*
 * Builds the pane and carries a clearing from the click to its result. The button opens a
 * confirmation, whose destructive button starts clearHistory, a coroutine that waits for the
 * HistoryClearing object and then shows the outcome in the label and the warning. The button is
 * disabled during the wait, so a second click can't start another clearing.
 */
#include "Verrin/settings/HistorySettings.h"

#include "Verrin/settings/FormSection.h"
#include "Verrin/settings/HistoryClearing.h"
#include "Verrin/settings/SettingsHost.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace verrin {

HistorySettings::HistorySettings(Settings& settings, SettingsHost& host, HistoryClearing* history,
    const QString& databaseFile, QWidget* parent)
    : QWidget(parent)
    , m_history(history)
    , m_clear(new QPushButton(tr("Clear History…")))
    , m_label(new QLabel(tr("All pages, their copies and the search index")))
    , m_failure(new WarningLabel(tr("The history could not be cleared.")))
{
    auto* layout = new QVBoxLayout(this);
    auto* keeping = new FormSection;
    keeping->rows()->addRow(
        flagCheckBox(tr("Keep a searchable copy of the pages I read"), u"history.archive"_qs, settings));
    keeping->setFooter(tr("Lets you find a page from its words in the address bar. Pages a site marks as private "
                          "are never kept, only their address and title."));
    layout->addWidget(keeping);

    auto* stored = new FormSection;
    // The lambda keeps a reference to the host, which therefore has to outlive the pane.
    stored->rows()->addRow(
        tr("Location"), fileLocationRow(databaseFile, [&host](const QString& path) { host.showInFileManager(path); }));
    m_label->setObjectName(u"clearLabel"_qs);
    m_label->setWordWrap(true);
    m_clear->setObjectName(u"clearHistory"_qs);
    m_clear->setEnabled(m_history != nullptr);
    connect(m_clear, &QPushButton::clicked, this, &HistorySettings::confirmClear);
    m_clear->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stored->rows()->addRow(m_label, m_clear);
    stored->rows()->addRow(m_failure);
    layout->addWidget(stored);
    layout->addStretch();
}

void HistorySettings::confirmClear()
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Clear the history?"),
        tr("Every page you read and its copy are removed. This can't be undone."), QMessageBox::Cancel, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* clear = box->addButton(tr("Clear History"), QMessageBox::DestructiveRole);
    box->setDefaultButton(QMessageBox::Cancel);
    // The box is opened without blocking, so the answer arrives here. A button added by hand has
    // no standard result code, hence the comparison with the clicked button; Cancel or closing the
    // box does nothing.
    connect(box, &QMessageBox::finished, this, [this, box, clear] {
        if (box->clickedButton() == clear)
            clearHistory();
    });
    box->open();
}

QCoro::Task<> HistorySettings::clearHistory()
{
    if (!m_history)
        co_return;
    // The pane can be destroyed during the wait. After that no member may be touched and no signal
    // emitted, so the coroutine ends.
    QPointer<HistorySettings> self(this);
    HistoryClearing* history = m_history;
    m_clear->setEnabled(false);
    const bool cleared = co_await history->clearHistory();
    if (!self)
        co_return;
    if (cleared)
        history->forgetSiteIcons();
    // A failure puts the first text back, so that "History cleared" from an earlier run doesn't
    // stand beside the warning.
    m_label->setText(cleared ? tr("History cleared") : tr("All pages, their copies and the search index"));
    m_failure->setVisible(!cleared);
    m_clear->setEnabled(true);
    Q_EMIT clearingEnded();
}

}  // namespace verrin
