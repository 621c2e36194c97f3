/*
 * Builds the Accept-Language value of page requests. programLanguages() takes the language chosen
 * in the settings or else those of the environment, and acceptLanguageValue() adds base languages
 * and weights. The result is computed once per process.
 */
#include "Verrin/loading/fetching/AcceptLanguage.h"

#include "base/Settings.h"

#include <QJsonArray>
#include <QtGlobal>

#include <algorithm>

namespace verrin {

namespace {

// Only the user's first choices are worth a server's attention.
constexpr qsizetype maxPreferredLanguages = 4;
// Weights fall by a tenth per entry but never below this.
constexpr int minimumWeightTenths = 1;

QString languageTag(QStringView localeName)
{
    // The earlier of the two stops counts: "de_CH.UTF-8@euro" is cut at the dot and becomes
    // "de-CH".
    qsizetype end = localeName.size();
    for (const char16_t stop : {u'.', u'@'}) {
        const qsizetype at = localeName.indexOf(stop);
        if (at >= 0)
            end = std::min(end, at);
    }
    QString tag = localeName.first(end).trimmed().toString();
    if (tag == u"C" || tag == u"POSIX")
        return {};
    return tag.replace(u'_', u'-');
}

void appendOnce(QStringList& list, const QString& entry)
{
    if (!entry.isEmpty() && !list.contains(entry))
        list.append(entry);
}

}  // namespace

QStringList preferredLanguages(const QString& languageVariable, const QString& langVariable)
{
    QStringList languages;
    for (const QString& name : languageVariable.split(u':', Qt::SkipEmptyParts))
        appendOnce(languages, languageTag(name));
    appendOnce(languages, languageTag(langVariable));
    return languages;
}

QByteArray acceptLanguageValue(const QStringList& languages)
{
    QStringList entries;
    // Four tags give at most eight entries, and a shared base appears once: "de-CH" and "de-AT"
    // become de-CH, de, de-AT.
    for (const QString& tag : languages.first(std::min(languages.size(), maxPreferredLanguages))) {
        appendOnce(entries, tag);
        const QStringList pieces = tag.split(u'-', Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            appendOnce(entries, pieces.first());
    }
    QByteArray value;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0)
            value += ", ";
        value += entries[i].toUtf8();
        if (i > 0) {
            // The second entry gets 10 - 1 = 9 tenths, written as "0.9" from integer digits, so no
            // rounding enters.
            const int tenths = std::max(10 - int(i), minimumWeightTenths);
            value += ";q=" + QByteArray::number(tenths / 10) + '.' + QByteArray::number(tenths % 10);
        }
    }
    return value;
}

QStringList programLanguages(const Settings& settings)
{
    // A setting that is no array reads as an empty one; like a blank or non-string first entry, it
    // falls back to the environment.
    const QJsonArray chosen = settings.value(languagesSettingKey).toArray();
    if (!chosen.isEmpty() && chosen.first().isString() && !chosen.first().toString().trimmed().isEmpty())
        return {chosen.first().toString().trimmed()};
    return preferredLanguages(qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LANG"));
}

QByteArray acceptLanguage()
{
    // Set once, so later changes to the settings or the environment have no effect until the
    // program restarts.
    static const QByteArray value = acceptLanguageValue(programLanguages(Settings::standard()));
    return value;
}

}  // namespace verrin
