#pragma once

// The addresses handed to the program: on its command line, by a later start
// (SingleInstance) or by the desktop through the "verrin:" scheme.

#include "base/URL.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace verrin {

// The address text of one command-line argument: text that begins with a
// scheme ("https:", "file:", "verrin:") as given, anything else as the path
// of a local file, made absolute against `workingFolder`. The later start
// makes relative paths absolute, since the running program has another
// working folder.
QString addressTextForArgument(const QString& argument, const QString& workingFolder);

// The addresses to open for handed texts, in their order: an address in the
// program's own scheme becomes its "https" form (and the sign-in callback and
// unusable rewrites are dropped); text that is no address at all is dropped;
// every other address is kept as it is, whatever its scheme.
std::vector<URL> incomingAddresses(const QStringList& texts);

}  // namespace verrin
