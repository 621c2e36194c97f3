#pragma once

// The language of the program's own interface: one of a few offered
// languages, or the same as the system's (the LANGUAGE and LANG
// environment, as page requests read it). The choice is the program's own
// setting "languages" (a list of one language code; none for the system's)
// and takes effect at the next start, which the section offers at once.

#include "Verrin/settings/FormSection.h"

#include <QString>

#include <functional>
#include <vector>

class QComboBox;
class QPushButton;

namespace verrin {

class Settings;

struct OfferedLanguage {
    QString code;  // "en", "zh-Hans"
    QString name;  // in the language itself
};

// English, French, Spanish, Japanese and Simplified Chinese, in that order.
const std::vector<OfferedLanguage>& offeredLanguages();

// The code the picker starts with: the first offered code that begins the
// first stored language ("fr-CA" gives "fr"); empty for the system's
// language, also when nothing or something else is stored.
QString savedLanguageChoice(const Settings& settings);
// Stores `code` as the list of one language; an empty code removes it.
void applyLanguageChoice(Settings& settings, const QString& code);
// At start: a chosen language becomes the program's locale (its dates,
// numbers and texts); without a choice the session's stays.
void useChosenLanguage(const Settings& settings);

class LanguageSetting : public FormSection {
    Q_OBJECT
public:
    // `relaunch` starts the program anew.
    LanguageSetting(Settings& settings, std::function<void()> relaunch, QWidget* parent = nullptr);

    QComboBox* picker() const { return m_picker; }
    QPushButton* relaunchButton() const { return m_relaunch; }

private:
    Settings& m_settings;
    QComboBox* m_picker;
    QPushButton* m_relaunch;
};

}  // namespace verrin
