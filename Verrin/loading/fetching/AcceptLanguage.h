#pragma once

// The "Accept-Language" value of page requests, from the user's languages.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace verrin {

class Settings;

// The program's own choice of language: a list of one language tag, or
// nothing for the languages of the user's session.
inline const QString languagesSettingKey = QStringLiteral("languages");

// The user's languages as language tags ("de-CH"), in their order and
// without repeats: the entries of `LANGUAGE` (a colon-separated list of
// locale names), then `LANG`. Locale names lose their ".charset" and
// "@modifier" and have "_" written as "-"; "C" and "POSIX" name no language.
QStringList preferredLanguages(const QString& languageVariable, const QString& langVariable);

// The first four tags, each followed by its base language unless already
// listed, weighted from 0.9 down by tenths after the first:
// "de-CH, de;q=0.9, en-US;q=0.8, en;q=0.7". Empty without languages.
QByteArray acceptLanguageValue(const QStringList& languages);

// The program's languages: the one chosen under languagesSettingKey, else
// preferredLanguages() of this process's environment.
QStringList programLanguages(const Settings& settings);

// The value for this process, from programLanguages() of the standard
// settings on first use (on the GUI thread).
QByteArray acceptLanguage();

}  // namespace verrin
