#pragma once

// The settings window: five tabs, General, Themes, Printing, History and
// Updates, each a pane whose controls write their settings the moment they
// change. One per program; the application keeps it and shows it again.
// It is wide enough for all five tabs, and Ctrl+W or Escape closes it.

#include <QString>
#include <QWidget>

class QLayout;
class QTabWidget;

namespace verrin {

class HistoryClearing;
class Settings;
class SettingsHost;
class ThemeLibrary;
class UpdateService;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    struct Services {
        Settings& settings;
        ThemeLibrary& themes;
        SettingsHost& host;
        UpdateService& updates;
        // Clears the history; none while clearing is not available.
        HistoryClearing* history = nullptr;
        QString historyFile;
    };

    // The width when the tabs need less.
    static constexpr int narrowestWidth = 480;

    explicit SettingsWindow(const Services& services, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

private:
    // The width that shows every tab in `layout`, without scroll arrows.
    int tabsWidth(const QLayout& layout) const;
    void addCloseKeys();

    QTabWidget* m_tabs;
};

}  // namespace verrin
