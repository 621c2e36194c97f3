#pragma once

// The address field's text for an address, and the folders and pages that
// enclose an address (the path bar shows them).

#include "base/URL.h"

#include <QList>
#include <QString>

namespace verrin {

// Empty for "about:home"; a file in one of the places by its place path
// ("Home › notes › plan.md"); other "about:" addresses with their percent
// escapes decoded; every other address as its whole text, but never with
// its user information (a user name and password before the host).
QString addressFieldText(const URL& address);

// The folders that hold a local file, outermost first: from the home folder
// for files below it, else from "/"; never the file itself.
QList<URL> enclosingFolders(const URL& fileAddress);

// The pages that enclose an address, outermost first: the site's root for a
// web address below it, the enclosing folders for a file, else none.
QList<URL> enclosingPages(const URL& address);

}  // namespace verrin
