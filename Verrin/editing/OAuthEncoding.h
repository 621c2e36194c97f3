#pragma once

// The small encodings of an OAuth sign-in: form bodies, the authorization
// address's query, PKCE challenges, and reading a callback (the verifiers
// themselves come from randomURLSafeText).

#include "base/URL.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace verrin {

using FormFields = QList<std::pair<QString, QString>>;

// Name=value pairs joined by "&": characters a URL query may not hold are
// percent-encoded as UTF-8 (a space as "%20"), "&" and "=" too in names, "&"
// in values; then every "+" becomes "%2B" when `plus` says so, so that no
// server reads it as a space.
enum class PlusSign { encoded, asIs };
QString formEncoded(const FormFields& fields, PlusSign plus = PlusSign::encoded);

// `address` with `fields` added after the query items it already has.
URL addingQueryItems(const URL& address, const FormFields& fields);

// The value of the first query item of `address` named exactly `name`,
// percent-decoded; none when there is none or it has no value.
std::optional<QString> queryValue(const URL& address, const QString& name);

// The S256 code challenge of a PKCE verifier: SHA-256 of its UTF-8 bytes,
// URL-safe base64 without padding.
QString codeChallenge(const QString& verifier);

}  // namespace verrin
