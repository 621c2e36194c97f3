#pragma once

// The desktop's keyring through libsecret (the freedesktop Secret Service):
// one item per origin key, found by the attributes "application" (the
// program's id) and "origin" (the key), its secret the credential's JSON.
// Nothing is ever written to a file by this program.

#include "Verrin/editing/CredentialStore.h"

namespace verrin {

class SecretServiceStore final : public CredentialStore {
public:
    // The value of the "application" attribute of the program's items.
    static constexpr char applicationID[] = "verrin";

    std::optional<QMap<QString, QByteArray>> readAll() override;
    bool write(const QString& originKey, const QByteArray& secret) override;
    bool remove(const QString& originKey) override;
};

}  // namespace verrin
