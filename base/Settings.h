#pragma once

// The user's settings: typed values under dotted keys ("openElsewhere.warn",
// "print.title"), kept as one JSON object in a file and written whole and
// atomically after every change. Values keep their JSON types, so a stored
// false reads back as false, a number as a number and a list as a list.
//
// A Settings object belongs to the thread that made it (the GUI thread for
// the standard one) and checks that it is used there.

#include "base/WriteAtomically.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <optional>

namespace verrin {

class Settings : public QObject {
    Q_OBJECT
public:
    // Reads the settings kept in the file at `path`; a missing or unreadable
    // file gives no settings.
    explicit Settings(QString path, QObject* parent = nullptr);

    // The program's settings, in "settings.json" of the configuration folder.
    static Settings& standard();

    QString path() const { return m_path; }

    // The value under `key`; undefined when nothing is stored there.
    QJsonValue value(const QString& key) const;
    bool contains(const QString& key) const { return m_values.contains(key); }

    // Stores `value` under `key` (an undefined value removes the key) and
    // writes the file; emits changed() when the stored value changed.
    void setValue(const QString& key, const QJsonValue& value);
    void remove(const QString& key) { setValue(key, QJsonValue(QJsonValue::Undefined)); }

    // Why the last write of the file failed, if it did. The values stay in
    // memory and the next change writes them all again.
    const std::optional<FileWriteError>& writeError() const { return m_writeError; }

Q_SIGNALS:
    void changed(const QString& key);

private:
    void write();

    QString m_path;
    QJsonObject m_values;
    std::optional<FileWriteError> m_writeError;
};

// The flag stored under `key`: a stored flag as it is; the numbers 0 and 1
// and the texts "no", "false", "0" and "yes", "true", "1" (in any case) as
// the flag they name; true when nothing is stored there or the value names
// no flag.
bool boolSetting(const Settings& settings, const QString& key);
// The same in the standard settings.
bool boolSetting(const QString& key);

}  // namespace verrin
