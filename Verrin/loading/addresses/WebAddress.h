#pragma once

// Which text becomes a web address, and in which normal form. All functions
// are pure and never throw: a refused address is returned as none.
//
// Typed text goes through cleanAddressText(), then (in the browser model)
// trimming, a default scheme and URL::parse(), then addressURL() and
// webURLFromAppURL(). Link text goes through resolveLink() alone.

#include "base/URL.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace verrin {

// Checks and normalises a parsed address: the scheme in lower case and, for
// "http" and "https", the host checked (bracketed IPv6, IPv4 numbers in any
// form rewritten to dotted decimal), the port checked with the scheme's
// default removed, empty user information removed and dot segments removed
// from the path. Other schemes only have their scheme lower-cased; an address
// without a scheme comes back unchanged.
std::optional<URL> addressURL(const URL& address);

// The "https" form of an address in the program's own scheme "verrin"; none
// for the sign-in callback ("verrin://oauth/...") and for a rewritten address
// that addressURL() refuses. Other addresses come back unchanged.
std::optional<URL> webURLFromAppURL(const URL& address);

// The link destination `text`, found in a page at `base`, as a normalised web
// address; none when it is refused. Without a base, text without a scheme
// comes back as an address without a scheme.
std::optional<URL> resolveLink(QStringView text, const std::optional<URL>& base);

// The encoded host in lower case; none when there is no host or it is empty.
std::optional<QString> lowercasedHost(const URL& address);

enum class CollapseRuns { no, yes };

// Repairs text typed or pasted into the address field: an address broken over
// several lines is joined again, other text of several lines becomes one line.
// With CollapseRuns::yes, runs of two or more spaces or tabs count as line
// breaks. Text without a line break comes back unchanged.
QString cleanAddressText(QStringView text, CollapseRuns collapseRuns);

// Whether the browser opens `address` in a tab: "http", "https" or "file"
// (in any case).
bool isBrowsableAddress(const URL& address);
// Whether `address` names a local file: its scheme is "file" (in any case).
bool hasFileScheme(const URL& address);

// Whether typed text looks like an address rather than words: no space, and
// "://", a leading "about:" or "localhost", a "." or a "/".
bool looksLikeAddress(QStringView text);

}  // namespace verrin
