#pragma once

// The bookmark tree as an OPML 2.0 file and back. Writing gives UTF-8 with
// line feeds, one outline per line, indented by two spaces a level; reading
// goes through the program's one OPML reader. Dates are RFC 822 dates in
// English ("Mon, 14 Dec 2026 05:12:09 +0100"), written in the local zone.

#include "Verrin/history/Bookmark.h"
#include "Verrin/loading/outlines/OPML.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace verrin {

// The whole file for `items`, with `title` in its head and `now` as the
// modification date.
QByteArray writeOPML(const BookmarkList& items, const QString& title, const QDateTime& now);

// The bookmarks that OPML outlines stand for: the address from "url", else
// "htmlUrl", else "xmlUrl"; the title from "text", else "title", else the
// address text, else "Untitled"; the date from "created". Only a top-level
// outline without any address attribute and of type "favorites" is the
// favorites folder.
BookmarkList bookmarksFromOutlines(const std::vector<OPML::Outline>& outlines);

// What an OPML file chosen by the user adds to the tree: its bookmarks as
// above, without any favorites mark, and without the outlines (and what they
// hold) whose address attribute is not an "http", "https" or "file" address.
struct ImportableBookmarks {
    BookmarkList items;
    int links = 0;    // links among `items`, at any depth
    int skipped = 0;  // outlines left out for their address
};
ImportableBookmarks importableBookmarks(const std::vector<OPML::Outline>& outlines);

// Text for an attribute or element of the file: "&", "<", ">" and the double
// quote as entity references; tab, line feed and carriage return as
// character references, so that reading gives them back rather than spaces;
// characters that XML 1.0 does not allow (the other C0 controls,
// noncharacters U+FFFE and U+FFFF, unpaired surrogates) left out, so that
// the file always stays well-formed.
QString escapedXMLText(QStringView text);

// `date` as an RFC 822 date in the local time zone; and such a text read
// back (none for any other form).
QString rfc822Date(const QDateTime& date);
std::optional<QDateTime> parseRFC822Date(QStringView text);

}  // namespace verrin
