#pragma once

// Moving page addresses by drag and drop: what a dragged address offers and
// which addresses a drop brings.

#include "base/URL.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QMimeData;

namespace verrin {

// The title format that browsers on this desktop read with a dragged link:
// the address, a line break and the title, in UTF-16.
inline constexpr char addressWithTitleFormat[] = "text/x-moz-url";

// A dragged address: as an address, as plain text and, with its title, in
// `addressWithTitleFormat`.
std::unique_ptr<QMimeData> addressMimeData(const URL& address, const QString& title);

// Whether a drop offers any address.
bool mimeDataHasURL(const QMimeData& data);

struct DroppedAddress {
    URL url;
    std::optional<QString> title;
};

// A dropped title is a name, not a document.
constexpr qsizetype maxDroppedTitleLength = 300;

// The "http", "https" and "file" addresses of a drop, in its order, each with
// the title the drop gives it: trimmed, at most `maxDroppedTitleLength`
// characters, none when empty.
std::vector<DroppedAddress> droppedAddresses(const QMimeData& data);

}  // namespace verrin
