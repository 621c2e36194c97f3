/*
 * Reads and writes one JSON object, carrying a damage mark from reading to the next write. While
 * the mark is set, a write must first copy the old file aside.
 */
#include "Verrin/editing/StateFile.h"

#include "base/DamagedFile.h"

#include <QFile>
#include <QJsonDocument>

namespace verrin {

StateFile::StateFile(QString path, Now now) : m_path(std::move(path)), m_now(std::move(now))
{
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
}

QJsonObject StateFile::read()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // An earlier mark is kept, and whitespace alone counts as empty.
        m_damaged = m_damaged || !bytes.trimmed().isEmpty();
        return {};
    }
    return document.object();
}

void StateFile::write(const QJsonObject& object)
{
    if (m_damaged) {
        // The mark stays set on failure, so the next write tries the copy again.
        if (!copyDamagedFile(m_path, m_now(), &m_damagedCopy))
            return;
        m_damaged = false;
    }
    m_writeError = writeAtomically(QJsonDocument(object).toJson(QJsonDocument::Compact), m_path);
}

}  // namespace verrin
