#pragma once

// Reading the HTTP "Link" header (RFC 8288) and the "rel" and "type" values of
// links, with the RFC 8187 form of extended parameters ("title*"). Pure
// functions that never fail: what cannot be read is left out.

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace verrin {

struct LinkHeaderEntry {
    QString target;                      // the text between "<" and ">"
    QHash<QString, QString> parameters;  // lower-case names; the first of a name wins

    std::optional<QString> parameter(const QString& name) const;

    friend bool operator==(const LinkHeaderEntry&, const LinkHeaderEntry&) = default;
};

// The entries of a header value in order: the value is split at each comma
// that white space and "<" follow, and each piece read by linkHeaderEntry;
// pieces without a target are dropped.
std::vector<LinkHeaderEntry> linkHeaderEntries(const std::optional<QString>& header);

// One element "<target>; name=value; name="value"", or none without a target.
// Text that is no parameter is passed over.
std::optional<LinkHeaderEntry> linkHeaderEntry(QStringView element);

// The relation tokens of a "rel" value: lower case, split at white space.
std::vector<QString> relTokens(const std::optional<QString>& rel);
bool hasRelToken(const std::vector<QString>& tokens, QStringView token);

// The media type of a "type" or "Content-Type" value: lower case, without
// parameters, trimmed (possibly empty); none for no value or a value of ";" only.
std::optional<QString> mediaType(const std::optional<QString>& type);

// An extended parameter value "charset'language'percent-encoded" decoded, for
// the character sets "utf-8" and "iso-8859-1"; none when it is malformed, in
// another character set, or not valid in its own.
std::optional<QString> decodeExtValue(QStringView value);

}  // namespace verrin
