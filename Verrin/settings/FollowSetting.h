#pragma once

// How following a site hands its feed to the user: the General pane's
// "Follow" section. The choice is a FeedReader kept in "subscribe.reader";
// until one is made, the follow action asks each time. A stored application
// that is gone (or no longer handles feeds) reads as no choice, the stored
// text staying until another is picked.

#include "Verrin/settings/FormSection.h"
#include "Verrin/site/FeedReader.h"

#include <optional>

class QComboBox;
class QLineEdit;

namespace verrin {

class Settings;
class SettingsHost;
class WarningLabel;

// The reader `stored` names, when it can still be used: an application
// must be among `apps` when they are known, else installed.
std::optional<FeedReader> usableReader(const QString& stored, const std::optional<QStringList>& apps,
    const std::function<bool(const QString&)>& isInstalled);

class FollowSetting : public FormSection {
    Q_OBJECT
public:
    FollowSetting(Settings& settings, SettingsHost& host, QWidget* parent = nullptr);

    QComboBox* picker() const { return m_picker; }
    QLineEdit* addressField() const { return m_address; }
    WarningLabel* addressWarning() const { return m_warning; }
    // The name of a reader, as the picker shows it.
    QString title(const FeedReader& reader) const;
    // A reader's title in lists: an application's name by `appName`, else
    // its .desktop file.
    static QString readerTitle(const FeedReader& reader,
        const std::function<std::optional<QString>(const QString&)>& appName);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<FeedReader> selection() const;
    // Fills the picker from the readers and the stored choice.
    void showChoices();
    void showAddress();

    Settings& m_settings;
    SettingsHost& m_host;
    std::optional<QStringList> m_apps;
    QComboBox* m_picker;
    QWidget* m_addressRow;
    QLineEdit* m_address;
    WarningLabel* m_warning;
};

}  // namespace verrin
