/*
 * Keeps the settings in memory, read from the file once in the constructor, and answers every
 * lookup from there. setValue() changes the object, then writes the file, then emits changed(), so
 * a listener already sees the new value and the outcome of the write.
 */
#include "base/Settings.h"

#include "base/ApplicationDataFolder.h"

#include <QFile>
#include <QJsonDocument>
#include <QThread>

namespace verrin {
namespace {

QJsonObject readValues(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that is not valid JSON, or whose top level is no object, gives an empty object.
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

Settings::Settings(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_values(readValues(m_path))
{
}

Settings& Settings::standard()
{
    static Settings settings(appConfigFolder() + u"/settings.json"_qs);
    return settings;
}

QJsonValue Settings::value(const QString& key) const
{
    Q_ASSERT(QThread::currentThread() == thread());
    return m_values.value(key);
}

void Settings::setValue(const QString& key, const QJsonValue& value)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // An equal value causes no write and no signal. Removing an absent key ends here too, as both
    // sides are undefined.
    if (m_values.value(key) == value)
        return;
    if (value.isUndefined())
        m_values.remove(key);
    else
        m_values.insert(key, value);
    write();
    Q_EMIT changed(key);
}

void Settings::write()
{
    m_writeError = writeAtomically(QJsonDocument(m_values).toJson(), m_path);
}

bool boolSetting(const Settings& settings, const QString& key)
{
    const QJsonValue value = settings.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        // Three texts mean false and any other means true: " No " is trimmed and lower-cased to
        // "no" and gives false, while "maybe" gives true.
        return text != u"no" && text != u"false" && text != u"0";
    }
    return true;
}

bool boolSetting(const QString& key)
{
    return boolSetting(Settings::standard(), key);
}

}  // namespace verrin
