#include "Verrin/settings/SettingsWindow.h"

#include "Verrin/settings/GeneralSettings.h"
#include "Verrin/settings/HistorySettings.h"
#include "Verrin/settings/PrintingSettings.h"
#include "Verrin/settings/ThemesSettings.h"
#include "Verrin/settings/UpdateSettings.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace verrin {
namespace {

// A pane in a scroll area, for panes taller than the screen allows.
QWidget* scrolled(QWidget* pane)
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(pane);
    return area;
}

}  // namespace

SettingsWindow::SettingsWindow(const Services& services, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_tabs(new QTabWidget)
{
    setWindowTitle(tr("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    const auto add = [this](QWidget* pane, const QString& icon, const QString& title, const QString& name) {
        pane->setObjectName(name);
        m_tabs->addTab(scrolled(pane), QIcon::fromTheme(icon), title);
    };
    add(new GeneralSettings(services.settings, services.host), u"preferences-system"_qs, tr("General"), u"general"_qs);
    add(new ThemesSettings(services.themes, services.host), u"preferences-desktop-theme"_qs, tr("Themes"),
        u"themes"_qs);
    add(new PrintingSettings(services.settings), u"printer"_qs, tr("Printing"), u"printing"_qs);
    add(new HistorySettings(services.settings, services.host, services.history, services.historyFile),
        u"document-open-recent"_qs, tr("History"), u"history"_qs);
    add(new UpdateSettings(services.updates), u"system-software-update"_qs, tr("Updates"), u"updates"_qs);
    setFixedWidth(width);
    resize(width, 640);
}

}  // namespace verrin
