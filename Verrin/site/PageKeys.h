#pragma once

// The keys under which a site's table of contents files its pages: an
// address with its fragment removed and its scheme and host in lower case,
// so that the same page reached by slightly different spellings is found.
// Pure functions.

#include "base/URL.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace verrin {

// None, one or two keys: a folder address ("…/docs/") also has the key of
// its "index.md", so that a listed folder and its index page meet. The query,
// the port and the case of the path stay part of the key.
QStringList pageKeys(const URL& address);

// The folder that holds a page: the address itself when its path ends with
// "/", else the address without its last path component; no query, no
// fragment.
URL folderOf(const URL& address);

// The first page key of folderOf(address); none when it has none.
std::optional<QString> folderKey(const URL& address);

}  // namespace verrin
