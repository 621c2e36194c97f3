#pragma once

// The settings window: five tabs, General, Themes, Printing, History and
// Updates, each a pane whose controls write their settings the moment they
// change. One per program; the application keeps it and shows it again.

#include <QString>
#include <QWidget>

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

    static constexpr int width = 480;

    explicit SettingsWindow(const Services& services, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

private:
    QTabWidget* m_tabs;
};

}  // namespace verrin
