#pragma once

// The History pane: keeping searchable copies of the pages read, where the
// history is kept, and clearing it after a confirmation.

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QPushButton;

namespace verrin {

class HistoryClearing;
class Settings;
class SettingsHost;
class WarningLabel;

class HistorySettings : public QWidget {
    Q_OBJECT
public:
    // `history` clears the history; without it the button is disabled.
    // `databaseFile` is where the history is kept.
    HistorySettings(Settings& settings, SettingsHost& host, HistoryClearing* history, const QString& databaseFile,
        QWidget* parent = nullptr);

    QPushButton* clearButton() const { return m_clear; }
    QLabel* clearLabel() const { return m_label; }
    WarningLabel* failure() const { return m_failure; }

    // Asks whether to clear the history; clears it when the user agrees.
    void confirmClear();
    // Clears the history, then forgets the site icons but the favorites'.
    QCoro::Task<> clearHistory();

Q_SIGNALS:
    // A clearing ended, whether or not it succeeded.
    void clearingEnded();

private:
    HistoryClearing* m_history;
    QPushButton* m_clear;
    QLabel* m_label;
    WarningLabel* m_failure;
};

}  // namespace verrin
