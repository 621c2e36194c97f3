#pragma once

// Places: named roots under which the address field shows a local file by
// readable names instead of a long path ("Home › notes › plan.md"), and from
// which such a text typed into the field is turned back into the file's
// address. This desktop has no cloud drive: the places are the user's home
// folder and, when it lies elsewhere, the user's documents folder.

#include "base/URL.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace verrin {

struct FilePlace {
    // The root folder's address (ending in "/").
    URL folder;
    // Its display names, outermost first.
    QStringList names;
    friend bool operator==(const FilePlace&, const FilePlace&) = default;
};

// The places of this user, in the order they are tried.
QList<FilePlace> filePlaces();

// The path segments of a file address with links resolved (as far as the
// path exists) and "." and ".." removed, as bytes; no root segment.
QList<QByteArray> resolvedPathComponents(const URL& fileAddress);

// The place that holds `address` (the innermost when several do); none for
// an address that is no file address or lies in no place.
std::optional<FilePlace> filePlace(const URL& address, const QList<FilePlace>& places = filePlaces());

// "Home › notes › plan.md": the place's names and the address's segments
// below it, joined by " › "; none for an address in no place, for a place's
// own folder, and for a name that the text could not give back.
std::optional<QString> placePath(const URL& address, const QList<FilePlace>& places = filePlaces());

// The file address that a place path names: its parts split at "›" and
// trimmed of spaces and tabs, the leading ones a place's names, the rest
// segments below it; none for fewer than two parts, no matching place, or a
// part that is empty, "." or "..", or holds "/".
std::optional<URL> fileURLFromPlacePath(QStringView text, const QList<FilePlace>& places = filePlaces());

}  // namespace verrin
