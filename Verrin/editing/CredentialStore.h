#pragma once

// Where the sign-in manager keeps its credentials: one secret per origin key.
// The program's store is the desktop's keyring (SecretServiceStore); a store
// that does not answer makes the manager keep credentials in memory for the
// run. Calls may block briefly and run on any one thread at a time.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace verrin {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Every secret of the program, by origin key; none when the store does
    // not answer (no keyring on this desktop, or it refused).
    virtual std::optional<QMap<QString, QByteArray>> readAll() = 0;
    // Adds or replaces the secret of `originKey`; false when that failed.
    virtual bool write(const QString& originKey, const QByteArray& secret) = 0;
    // Removes the secret of `originKey`, if any; false when that failed.
    virtual bool remove(const QString& originKey) = 0;
};

// A store in memory, for tests; `answers` false makes it a store that does
// not answer, like a desktop without a keyring.
class MemoryCredentialStore final : public CredentialStore {
public:
    QMap<QString, QByteArray> secrets;
    bool answers = true;

    std::optional<QMap<QString, QByteArray>> readAll() override;
    bool write(const QString& originKey, const QByteArray& secret) override;
    bool remove(const QString& originKey) override;
};

}  // namespace verrin
