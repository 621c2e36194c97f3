/*
 * Builds the settings window: each pane is made from the services it needs, given a name, put in a
 * scroll area and added as a tab. The width is worked out after the last tab is in, because it
 * comes from the tab bar's own size hint, and is then fixed. The Themes and Updates panes keep
 * references from Services, so those objects must outlive the window.
 */
#include "Verrin/settings/SettingsWindow.h"

#include "Verrin/settings/GeneralSettings.h"
#include "Verrin/settings/HistorySettings.h"
#include "Verrin/settings/PrintingSettings.h"
#include "Verrin/settings/ThemesSettings.h"
#include "Verrin/settings/UpdateSettings.h"

#include <QAction>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace verrin {
namespace {

// A pane in a scroll area, for panes taller than the screen allows.
QWidget* scrolled(QWidget* pane)
{
    // Made without a parent: the tab widget takes the area over when it is added, and the area
    // owns the pane.
    auto* area = new QScrollArea;
    // Lets the pane follow the area's size instead of staying at its own size hint.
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
    // With a tab bar of 500, a frame of 1 and margins of 9 each, the tabs need 500 + 2 + 18 = 520,
    // which wins over 480; a bar of 400 needs 420, so 480 is used.
    setFixedWidth(std::max(narrowestWidth, tabsWidth(*layout)));
    // The width is fixed by now, so this sets just the starting height, which the user can still
    // change.
    resize(this->width(), 640);
    addCloseKeys();
}

int SettingsWindow::tabsWidth(const QLayout& layout) const
{
    const QMargins margins = layout.contentsMargins();
    const int frame = m_tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_tabs);
    return m_tabs->tabBar()->sizeHint().width() + 2 * frame + margins.left() + margins.right();
}

void SettingsWindow::addCloseKeys()
{
    // Ctrl+W and Escape on every desktop: the desktop's own Close keys may
    // leave Ctrl+W out.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    for (const QKeySequence& always : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)}) {
        // Skips a key the desktop already lists: a list with Ctrl+W in it gains only Escape.
        if (!keys.contains(always))
            keys.append(always);
    }
    auto* close = new QAction(this);
    close->setShortcuts(keys);
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    // Being the action's parent only owns it; the shortcuts work once the action is added to the
    // widget.
    addAction(close);
}

}  // namespace verrin
