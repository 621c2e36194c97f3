#pragma once

// How host names and addresses are shown to people. A label in its IDNA form
// ("xn--" and Punycode) is shown in Unicode only when every encoded label of
// the host is well formed and passes the look-alike test below; otherwise the
// host stays encoded, so that a deceptive name stays visibly odd. Nothing here
// changes an address: the encoded form is what is loaded, stored and compared.

#include "base/URL.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace verrin {

// The host for display: all its encoded labels decoded, or the host as given
// when any of them may not be shown. A host outside ASCII is shown
// percent-encoded.
QString displayAddress(QStringView host);

// The address's text with its host in display form.
QString displayURL(const URL& address);

// A short label for an address: its host in display form; for an "about"
// address the address without percent-escapes; for a file its name; else the
// address itself.
QString hostLabel(const URL& address);

// The Unicode text of one "xn--" label when it is the canonical lower-case
// encoding of a lower-case, NFC label of letters, digits, marks (not first)
// and "-" with at least one character outside ASCII; none otherwise.
std::optional<QString> unicodeLabel(QStringView label);

// Whether a decoded label may be shown in Unicode under the decoded top-level
// label: no blocked code point, no confusable sequence, and scripts that are
// allowed alone or in one of the usual East Asian mixes with Latin (Cyrillic
// alone and Greek alone only under their own countries' top-level labels).
bool isSafeUnicodeLabel(QStringView label, QStringView topLevelLabel);

// Whether the label holds a code point that imitates a dot, slash, hyphen or
// other letter closely enough that a name holding it is never decoded.
bool hasBlockedCodePoint(QStringView label);

// Whether the label holds a sequence drawn like something else: a dot above
// after "i", "j" or "l", or the prolonged sound mark after a letter that is
// not kana (which reads as a dash).
bool hasConfusableSequence(QStringView label);

}  // namespace verrin
