/*
 * Ties two check boxes and a button to the update service. The boxes take their state from the
 * service once and write back when toggled; the button goes on following it through
 * canCheckChanged. If the service does not manage updates itself, both boxes are disabled and its
 * summary becomes the footer.
 */
#include "Verrin/settings/UpdateSettings.h"

#include "Verrin/settings/FormSection.h"
#include "Verrin/settings/UpdateService.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace verrin {

CheckForUpdatesButton::CheckForUpdatesButton(UpdateService& updates, QWidget* parent)
    : QPushButton(tr("Check for Updates…"), parent)
{
    setObjectName(u"checkForUpdates"_qs);
    // The signal reports only later changes, so the first state has to be read here.
    setEnabled(updates.canCheck());
    connect(&updates, &UpdateService::canCheckChanged, this, &QPushButton::setEnabled);
    connect(this, &QPushButton::clicked, &updates, &UpdateService::checkForUpdates);
}

UpdateSettings::UpdateSettings(UpdateService& updates, QWidget* parent)
    : QWidget(parent)
    , m_updates(updates)
    , m_checks(new QCheckBox(tr("Check for updates automatically")))
    , m_installs(new QCheckBox(tr("Download and install updates automatically")))
{
    auto* layout = new QVBoxLayout(this);
    auto* automatic = new FormSection;
    m_checks->setObjectName(u"checks"_qs);
    m_installs->setObjectName(u"installs"_qs);
    // Read once, as the pane opens; only a change of a box writes.
    m_checks->setChecked(updates.checksAutomatically());
    m_installs->setChecked(updates.installsAutomatically());
    const bool managed = updates.managesItself();
    m_checks->setEnabled(managed);
    // Installing by itself needs checking by itself: with checks off, this box stays disabled even
    // in a managed program.
    m_installs->setEnabled(managed && m_checks->isChecked());
    // Connected after the boxes have their first values, since setChecked() emits toggled and
    // would write them straight back.
    connect(m_checks, &QCheckBox::toggled, this, [this](bool on) {
        m_updates.setChecksAutomatically(on);
        // Turning checks off disables the second box but leaves its tick, which is there again
        // when checks return.
        m_installs->setEnabled(on);
    });
    connect(m_installs, &QCheckBox::toggled, &updates, &UpdateService::setInstallsAutomatically);
    automatic->rows()->addRow(m_checks);
    automatic->rows()->addRow(m_installs);
    automatic->setFooter(managed ? tr("Once a day. An update installed automatically takes effect the next time "
                                      "Verrin starts.")
                                 : updates.summary());
    layout->addWidget(automatic);

    auto* check = new FormSection;
    check->rows()->addRow(new CheckForUpdatesButton(updates));
    layout->addWidget(check);
    layout->addStretch();
}

}  // namespace verrin
