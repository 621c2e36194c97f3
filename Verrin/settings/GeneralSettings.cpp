/*
 * Assembles the General pane from the language, outside files, follow and home page sections, and
 * runs the home page field itself. Return in the field and the two buttons lead to commit(), which
 * stores an accepted address and reloads the field, or shows the warning and stores nothing.
 * updateButtons() works out the buttons' state afresh when the pane is built or shown, when the
 * host reports a change of browser windows, and when the stored home page changes.
 */
#include "Verrin/settings/GeneralSettings.h"

#include "Verrin/settings/FollowSetting.h"
#include "Verrin/settings/HomePage.h"
#include "Verrin/settings/LanguageSetting.h"
#include "Verrin/settings/SettingsHost.h"
#include "base/Settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace verrin {
namespace {

const QString askElsewhereKey = QStringLiteral("openElsewhere.warn");

}  // namespace

GeneralSettings::GeneralSettings(Settings& settings, SettingsHost& host, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_host(host)
    , m_language(new LanguageSetting(settings, [&host] { host.relaunch(); }))
    , m_follow(new FollowSetting(settings, host))
    , m_askElsewhere(flagCheckBox(tr("Ask before opening other files in another app"), askElsewhereKey, settings))
    , m_homePage(new QLineEdit)
    , m_homePageWarning(new WarningLabel(tr("A web address (http or https) or a local file.")))
    , m_useCurrent(new QPushButton(tr("Use Current Page")))
    , m_useStart(new QPushButton(tr("Verrin Start Page")))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_language);

    auto* elsewhere = new FormSection;
    elsewhere->rows()->addRow(m_askElsewhere);
    elsewhere->setFooter(tr("HTML pages without a Markdown version, PDFs, pictures… open in the app this computer "
                            "uses for them."));
    layout->addWidget(elsewhere);

    layout->addWidget(m_follow);

    auto* home = new FormSection(tr("Home page"));
    m_homePage->setObjectName(u"homePage"_qs);
    m_homePage->setPlaceholderText(u"https://…"_qs);
    // Only Return commits typed text; leaving the field does not store it.
    connect(m_homePage, &QLineEdit::returnPressed, this, &GeneralSettings::commit);
    home->rows()->addRow(tr("Home page"), m_homePage);
    home->rows()->addRow(m_homePageWarning);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_useCurrent);
    buttons->addWidget(m_useStart);
    buttons->addStretch();
    home->rows()->addRow(buttons);
    home->setFooter(tr("Opened by the Home button, new windows and new tabs. Leave empty for Verrin's start page."));
    layout->addWidget(home);
    layout->addStretch();

    connect(m_useCurrent, &QPushButton::clicked, this, [this] {
        // Asked again at the click, since the button's state dates from the last updateButtons().
        const std::optional<URL> page = m_host.frontmostPage();
        if (!page || page->toString() == HomePage::startPage)
            return;
        m_homePage->setText(page->toString());
        commit();
    });
    connect(m_useStart, &QPushButton::clicked, this, [this] {
        // The emptied field goes through commit() just as typed text does, so both take the same
        // check and the same reload.
        m_homePage->clear();
        commit();
    });
    connect(&m_host, &SettingsHost::browserWindowsChanged, this, &GeneralSettings::updateButtons);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == HomePage::key)
            updateButtons();
    });
    updateButtons();
}

void GeneralSettings::showEvent(QShowEvent* event)
{
    // Text typed but never committed gives way to the stored address.
    load();
    updateButtons();
    QWidget::showEvent(event);
}

void GeneralSettings::load()
{
    // setText() does not emit returnPressed, so filling the field cannot start a commit.
    m_homePage->setText(HomePage::fieldText(m_settings));
}

void GeneralSettings::commit()
{
    const std::optional<QString> address = HomePage::addressFor(m_homePage->text(), QDir::homePath());
    // A refused entry stays in the field for correction and the stored address is untouched; an
    // accepted one also hides an earlier warning.
    m_homePageWarning->setVisible(!address);
    if (!address)
        return;
    m_settings.setValue(HomePage::key, *address);
    // Replaces what was typed with the field text made from the stored address.
    load();
}

void GeneralSettings::updateButtons()
{
    const std::optional<URL> page = m_host.frontmostPage();
    m_useCurrent->setEnabled(m_host.hasBrowserWindow() && page && page->toString() != HomePage::startPage);
    // With nothing stored, the value falls back to the start page, the comparison finds no
    // difference and the button is disabled.
    m_useStart->setEnabled(m_settings.value(HomePage::key).toString(HomePage::startPage) != HomePage::startPage);
}

}  // namespace verrin
