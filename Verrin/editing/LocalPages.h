#pragma once

// "file:" addresses as pages: a folder becomes a Markdown listing of its
// entries, a picture a page that shows it, an OPML file or a feed a Markdown
// rendering, a source file a fenced code block, a Markdown or text file its
// own text; a missing file a small page with status 404 (which publishing may
// create), an unreadable one a page with status 403. The browser model shows,
// edits and publishes them on the same road as web pages.
//
// A Markdown or text page carries a local ETag made of the file's
// modification time in nanoseconds, its size and its inode, so that a file
// changed on disk since it was read is never overwritten without the user's
// choice: a save with a stale ETag fails with the same 412 WriteError that a
// server's refusal gives. A save keeps the file's previous contents as a
// version (FileVersions.h), writes through a symbolic link to its target (the
// link stays a link) and keeps the file's permissions.
//
// Plain synchronous functions that touch only the file system: they may run
// on any thread.

#include "Verrin/editing/FileVersions.h"
#include "Verrin/loading/pages/LoadedPage.h"
#include "base/URL.h"
#include "base/WriteAtomically.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace verrin {

// The lower-case extensions read as Markdown or text: "md", "markdown",
// "mdown", "mkd", "txt".
const QSet<QString>& markdownExtensions();

// Markdown, text, OPML and feed files larger than this are not read: the
// same bound as for pages from the web.
qint64 maxLocalPageBytes();
// Source files are shown as code up to this size.
constexpr qint64 maxCodeFileBytes = 1024 * 1024;

// "\"<modified ns>-<size>-<inode>\"" of the file at `address` (links
// followed); none when the file's status cannot be read.
std::optional<QString> localETag(const URL& address);

// The page of a "file:" address. Throws LocalFileError for a folder that
// cannot be listed or a file that cannot be read, and LoadError::notMarkdown
// (with the extension, or "?") for a file of a kind that is not shown.
LoadedPage loadLocalPage(const URL& address);

// Whether the local page `page`, as loaded, no longer matches its file: a
// Markdown or text page whose file now has another ETag or has gone, or a
// missing page whose file has appeared.
bool localFileChanged(const LoadedPage& page);

// Whether the address cannot be reached because the user may not read it.
bool isPermissionDenied(const URL& address);

// Writes the file; the seam where tests make a disk full.
using FileWriter = std::function<std::optional<FileWriteError>(
    const QByteArray& data, const QString& path, const std::optional<FileOwnership>& ownership)>;

// Saves `text` to the file at `address`: `expectedETag` is the page's ETag
// as loaded (none overwrites whatever is there), `isNew` refuses to replace
// any file. Keeps the previous contents in `versions` first, creates missing
// folders, and gives the written file's ETag. Throws PageWriter::WriteError
// (status 412, empty body) for a conflict, LocalFileError otherwise; after
// any failure the file is as it was.
std::optional<QString> saveLocalPage(const QString& text, const URL& address,
    const std::optional<QString>& expectedETag, bool isNew,
    FileVersionStore& versions = FileVersionStore::standard(), const FileWriter& write = {});

}  // namespace verrin
