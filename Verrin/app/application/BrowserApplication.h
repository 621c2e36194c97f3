#pragma once

// The program as a whole: restores the windows of the last run, opens the addresses it was started with and
// those that later starts hand over, and keeps the keys that work in every
// window. One per process, made by main().

#include "Verrin/app/application/AppActivation.h"
#include "Verrin/app/application/AppSettingsHost.h"
#include "Verrin/app/application/ApplicationKeys.h"
#include "Verrin/instance/SingleInstance.h"
#include "Verrin/app/application/StoreHistoryClearing.h"
#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/settings/SettingsWindow.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace verrin {

class AuthManager;
class ThemeLibrary;
class UpdateService;

class BrowserApplication : public QObject {
    Q_OBJECT
public:
    // `session` keeps the windows between runs (none: no windows are
    // restored or kept); `instance` is the socket of this user's program;
    // `signIns` takes the sign-in callbacks among the handed addresses.
    BrowserApplication(std::optional<SessionFile> session, SingleInstance& instance,
        BrowserServices services = BrowserServices::standard(), AuthManager* signIns = nullptr);
    ~BrowserApplication() override;

    // Shows the windows: the restored ones, else one with the start page,
    // then opens `addresses` (texts as handed to the program).
    void start(const QStringList& addresses);

    WindowRegistry& registry() { return m_registry; }

    // Shows the settings window, made when none is open; one per program.
    void showSettings();
    SettingsWindow* settingsWindow() const { return m_settingsWindow; }

private:
    void addressesArrived(const QStringList& addresses);
    // The texts that are not sign-in callbacks; the callbacks go to the
    // sign-in waiting for them and are never opened or kept.
    QStringList takeCallbacks(const QStringList& texts);

    AuthManager* m_signIns = nullptr;
    // The library of the windows' themes, which the settings show.
    ThemeLibrary& m_themes;
    WindowRegistry m_registry;
    ApplicationKeys m_keys;
    UpdateService& m_updates;
    AppSettingsHost m_settingsHost;
    // Clear History over the program's stores, made with the first settings window.
    std::optional<StoreHistoryClearing> m_historyClearing;
    QPointer<SettingsWindow> m_settingsWindow;
    AppActivation m_activation;
};

}  // namespace verrin
