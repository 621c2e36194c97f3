#pragma once

// The raw-file address of a code-hosting site's page that shows one Markdown
// or text file, so that the file's own text is loaded in place of the site's
// HTML around it.

#include "base/URL.h"

#include <QStringView>

#include <optional>

namespace verrin {

struct CodeHost {
    // Recognised bare and with "www." before it.
    QStringView host;
    // Serves the files of that host's repositories over "https".
    QStringView rawFileHost;
};

inline constexpr CodeHost codeHosts[] = {
    {u"github.com", u"raw.githubusercontent.com"},
};

// For "http(s)://host/owner/repository/blob/branch/path/file.md" (or
// ".markdown", ".txt") on a code host, without a port:
// "https://rawFileHost/owner/repository/branch/path/file.md" with the same
// fragment and no query. None for every other address.
std::optional<URL> rawFileAddress(const URL& address);

}  // namespace verrin
