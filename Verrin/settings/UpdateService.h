#pragma once

// How the program is updated, as the Updates pane and the "Check for
// Updates…" command see it: whether a check can start now, a check on
// demand, and whether checks and installs happen by themselves.
//
// On this desktop the program is installed and updated by the system's
// packages: SystemPackageUpdates answers that it cannot check, and that it
// neither checks nor installs anything by itself.

#include <QObject>
#include <QString>

namespace verrin {

class UpdateService : public QObject {
    Q_OBJECT
public:
    virtual bool canCheck() const = 0;
    virtual void checkForUpdates() = 0;
    // Whether the two automatic settings below can be changed at all.
    virtual bool managesItself() const = 0;
    virtual bool checksAutomatically() const = 0;
    virtual void setChecksAutomatically(bool on) = 0;
    virtual bool installsAutomatically() const = 0;
    virtual void setInstallsAutomatically(bool on) = 0;
    // Shown under the settings: how updates reach the program.
    virtual QString summary() const = 0;

Q_SIGNALS:
    void canCheckChanged(bool canCheck);
};

class SystemPackageUpdates final : public UpdateService {
    Q_OBJECT
public:
    // The program's one update service.
    static SystemPackageUpdates& shared();

    bool canCheck() const override { return false; }
    void checkForUpdates() override {}
    bool managesItself() const override { return false; }
    bool checksAutomatically() const override { return false; }
    void setChecksAutomatically(bool) override {}
    bool installsAutomatically() const override { return false; }
    void setInstallsAutomatically(bool) override {}
    QString summary() const override;
};

}  // namespace verrin
