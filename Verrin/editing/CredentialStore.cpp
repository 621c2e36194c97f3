/*
 * Keeps secrets in a plain map. While `answers` is false every call fails and leaves the map as it
 * was; removing an absent key still succeeds.
 */
#include "Verrin/editing/CredentialStore.h"

namespace verrin {

std::optional<QMap<QString, QByteArray>> MemoryCredentialStore::readAll()
{
    if (!answers)
        return std::nullopt;
    return secrets;
}

bool MemoryCredentialStore::write(const QString& originKey, const QByteArray& secret)
{
    if (!answers)
        return false;
    secrets.insert(originKey, secret);
    return true;
}

bool MemoryCredentialStore::remove(const QString& originKey)
{
    if (!answers)
        return false;
    secrets.remove(originKey);
    return true;
}

}  // namespace verrin
