#pragma once

// The items another application shares with verrin-share (the addresses
// and files of its command line, as a .desktop file's %U hands them over,
// and a text/uri-list on standard input) and the one web address among
// them that the program is handed.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace verrin::share {

// A link file or a list of links is a few lines; anything larger is not one.
constexpr qint64 maxListBytes = 1024 * 1024;

// The addresses of a text/uri-list, in its order: one a line, comment lines
// ("#") and blank lines left out.
QStringList uriListAddresses(const QByteArray& list);

// The addresses one command-line item holds, in its order: an address
// (anything with a scheme but "file:") as written; for a local file, the
// address in it when it is a link file (an internet shortcut, ".url"), none
// otherwise. A relative path is read against
// `workingFolder`.
QStringList itemAddresses(const QString& item, const QString& workingFolder);

// The first "http" or "https" address (the scheme in any case), handed on
// unchanged, of the command-line `items` in their order and then, when
// `standardInput` is given, of the text/uri-list it reads. Each item is read
// only once the ones before it gave no web address.
std::optional<QString> firstWebAddress(const QStringList& items, const QString& workingFolder,
    const std::function<QByteArray()>& standardInput = {});

}  // namespace verrin::share
