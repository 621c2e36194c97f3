/*
 * Scripted answers and call records for testing the settings panes without a desktop, a history
 * store or an updater. Tests set the public fields to choose what a fake answers, let a pane act,
 * then read the counters and lists. Where a pane must react to a change from outside, a setter
 * updates the fields and then emits the signal.
 */
#pragma once

// Stand-ins for what the settings window asks of the program.

#include "Verrin/settings/HistoryClearing.h"
#include "Verrin/settings/SettingsHost.h"
#include "Verrin/settings/UpdateService.h"

#include <QCoro/QCoroTimer>

#include <chrono>

#include <vector>

namespace verrin::test {

class FakeSettingsHost : public SettingsHost {
public:
    std::vector<URL> opened;
    std::vector<QString> shownFiles;
    int relaunches = 0;
    bool window = false;
    std::optional<URL> page;
    QStringList apps;
    QStringList installed;

    void openAddress(const URL& address) override { opened.push_back(address); }
    bool hasBrowserWindow() const override { return window; }
    // A page set without a window is not reported.
    std::optional<URL> frontmostPage() const override { return window ? page : std::nullopt; }
    void showInFileManager(const QString& path) override { shownFiles.push_back(path); }
    void relaunch() override { ++relaunches; }
    QStringList feedReaderApps() const override { return apps; }
    bool isAppInstalled(const QString& app) const override { return installed.contains(app) || apps.contains(app); }
    std::optional<QString> appName(const QString& app) const override
    {
        // The suffix “.desktop” is 8 characters, so “org.example.Feeds.desktop” is named
        // “org.example.Feeds Reader”. Other identifiers have no name.
        return app.endsWith(u".desktop"_qs) ? std::optional(app.chopped(8) + u" Reader"_qs) : std::nullopt;
    }
    QIcon appIcon(const QString&) const override { return {}; }

    void showPage(std::optional<URL> shown)
    {
        // Both fields are set before the signal, so a slot that asks again sees the new state.
        window = true;
        page = std::move(shown);
        Q_EMIT browserWindowsChanged();
    }
};

class FakeHistory : public HistoryClearing {
public:
    bool succeeds = true;
    int clears = 0;
    int iconsForgotten = 0;

    QCoro::Task<bool> clearHistory() override
    {
        ++clears;
        // Answered later, as the store's own thread would.
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        // Read after the wait: changing `succeeds` while a clearing runs changes that clearing's
        // answer.
        co_return succeeds;
    }
    void forgetSiteIcons() override { ++iconsForgotten; }
};

// An update service that manages the program's updates itself.
class FakeUpdates : public UpdateService {
public:
    bool checking = false;
    bool checks = true;
    bool installs = true;
    int checkRequests = 0;
    int writes = 0;

    bool canCheck() const override { return checking; }
    void checkForUpdates() override { ++checkRequests; }
    bool managesItself() const override { return true; }
    bool checksAutomatically() const override { return checks; }
    // Counts even a write of the same value, so a test can show that a pane wrote nothing.
    void setChecksAutomatically(bool on) override { checks = on; ++writes; }
    bool installsAutomatically() const override { return installs; }
    void setInstallsAutomatically(bool on) override { installs = on; ++writes; }
    QString summary() const override { return {}; }
    void setCanCheck(bool can)
    {
        checking = can;
        Q_EMIT canCheckChanged(can);
    }
};

}  // namespace verrin::test
