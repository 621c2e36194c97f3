#pragma once

// Reads a file that a page names, such as a picture on this computer, only
// when it is a plain file: a FIFO would hold the reader until something
// writes to it, a device may do something when opened and never end, a
// socket or a folder holds no bytes to show. Blocking I/O: call it off the
// GUI thread.

#include <QByteArray>
#include <QString>

#include <optional>

namespace verrin {

// The bytes of the regular file at `path` (a link to one counts as one),
// or none when it is anything else, cannot be read or holds more than
// `maxBytes` bytes.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

}  // namespace verrin
