/*
 * Keeps the interface language as a stored list and offers it in a picker. The picker starts from
 * savedLanguageChoice and writes through applyLanguageChoice; the running interface stays as it is
 * until useChosenLanguage reads the list at the next start.
 */
#include "Verrin/settings/LanguageSetting.h"

#include "Verrin/loading/fetching/AcceptLanguage.h"
#include "base/Settings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QLocale>
#include <QPushButton>

namespace verrin {

const std::vector<OfferedLanguage>& offeredLanguages()
{
    static const std::vector<OfferedLanguage> languages{
        {u"en"_qs, u"English"_qs},
        {u"fr"_qs, u"Français"_qs},
        {u"es"_qs, u"Español"_qs},
        {u"ja"_qs, u"日本語"_qs},
        {u"zh-Hans"_qs, u"简体中文"_qs},
    };
    return languages;
}

QString savedLanguageChoice(const Settings& settings)
{
    const QJsonValue stored = settings.value(languagesSettingKey);
    // A missing value, another type, an empty list or a first entry that is no string all count as
    // no choice.
    if (!stored.isArray() || stored.toArray().isEmpty() || !stored.toArray().first().isString())
        return {};
    const QString first = stored.toArray().first().toString();
    // The match is by prefix: "zh-Hans-CN" gives "zh-Hans", while "zh-Hant" begins with none of
    // the offered codes and falls through to the empty result.
    for (const OfferedLanguage& language : offeredLanguages())
        if (first.startsWith(language.code))
            return language.code;
    return {};
}

void applyLanguageChoice(Settings& settings, const QString& code)
{
    if (code.isEmpty())
        settings.remove(languagesSettingKey);
    else
        settings.setValue(languagesSettingKey, QJsonArray{code});
}

void useChosenLanguage(const Settings& settings)
{
    // The default reaches only QLocale objects made after this call, so it has to run before
    // anything formats dates or numbers.
    if (settings.contains(languagesSettingKey))
        QLocale::setDefault(QLocale(programLanguages(settings).first()));
}

LanguageSetting::LanguageSetting(Settings& settings, std::function<void()> relaunch, QWidget* parent)
    : FormSection({}, parent)
    , m_settings(settings)
    , m_picker(new QComboBox)
    , m_relaunch(new QPushButton(tr("Relaunch Now")))
{
    m_picker->setObjectName(u"language"_qs);
    m_picker->addItem(tr("Same as the System"), QString());
    for (const OfferedLanguage& language : offeredLanguages())
        m_picker->addItem(language.name, language.code);
    m_picker->setCurrentIndex(m_picker->findData(savedLanguageChoice(settings)));
    rows()->addRow(tr("Language"), m_picker);
    m_relaunch->setObjectName(u"relaunch"_qs);
    m_relaunch->hide();
    rows()->addRow(m_relaunch);
    setFooter(tr("Takes effect when Verrin restarts. “Same as the System” follows the languages of your session "
                 "(LANGUAGE and LANG)."));
    // Only a choice made here is stored; the initial value is not a change.
    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        applyLanguageChoice(m_settings, m_picker->itemData(index).toString());
        // Any change of the picker shows the button, even one back to the language the program
        // started with; nothing hides it again.
        m_relaunch->show();
    });
    connect(m_relaunch, &QPushButton::clicked, this, [relaunch = std::move(relaunch)] { relaunch(); });
}

}  // namespace verrin
