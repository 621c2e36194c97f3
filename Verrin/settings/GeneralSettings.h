#pragma once

// The General pane: the interface language, asking before other files open
// in another application, following sites, and the home page.

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace verrin {

class FollowSetting;
class LanguageSetting;
class Settings;
class SettingsHost;
class WarningLabel;

class GeneralSettings : public QWidget {
    Q_OBJECT
public:
    GeneralSettings(Settings& settings, SettingsHost& host, QWidget* parent = nullptr);

    LanguageSetting* language() const { return m_language; }
    FollowSetting* follow() const { return m_follow; }
    QCheckBox* askElsewhere() const { return m_askElsewhere; }
    QLineEdit* homePageField() const { return m_homePage; }
    WarningLabel* homePageWarning() const { return m_homePageWarning; }
    QPushButton* useCurrentPage() const { return m_useCurrent; }
    QPushButton* useStartPage() const { return m_useStart; }

    // The field shows the stored home page again.
    void load();
    // Stores the field's address as the home page, or says it is refused.
    void commit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateButtons();

    Settings& m_settings;
    SettingsHost& m_host;
    LanguageSetting* m_language;
    FollowSetting* m_follow;
    QCheckBox* m_askElsewhere;
    QLineEdit* m_homePage;
    WarningLabel* m_homePageWarning;
    QPushButton* m_useCurrent;
    QPushButton* m_useStart;
};

}  // namespace verrin
