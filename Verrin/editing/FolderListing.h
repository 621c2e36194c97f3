#pragma once

// A folder shown as a Markdown page: a heading with its name, its subfolders,
// its Markdown files (each under its own title), a note on what is left out
// and, below a rule, the body of its first "readme.md" or "index.md". Links
// are relative to the folder (whose page address ends in "/"). Names are
// shown as literal text, whatever they hold, and linked as themselves.

#include <QByteArray>
#include <QString>

#include <optional>

namespace verrin {

// A folder of more entries than this is listed in part; the rest are
// counted among the files not shown. Each listed Markdown file costs a read.
constexpr qsizetype maxListedEntries = 100'000;
// A title is looked for in this much of a file only, so that a folder of
// large files lists quickly.
constexpr qint64 titleBytes = 4096;

// The listing of the folder at `path`. Throws LocalFileError when the folder
// cannot be read.
QString folderListing(const QByteArray& path);

// The title of the Markdown file at `path`: its front matter's "title", else
// its first level-1 heading, within its first `titleBytes`; none without.
std::optional<QString> fileTitle(const QByteArray& path);

}  // namespace verrin
