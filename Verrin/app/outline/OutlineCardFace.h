#pragma once

// What a card of the outline grid shows for one outline item: an icon (an
// emoji the label begins with, else a letter tile for an item with an
// address, else a text symbol), the title, the description, and the host of
// an address on another site than the page's. Worked out once from the item
// and the page's address; the card only draws it.

#include "Verrin/loading/outlines/OPML.h"
#include "base/URL.h"

#include <QString>

#include <optional>

namespace verrin {

struct OutlineCardFace {
    // The tile colours, in the order the tile index picks them.
    enum class TileColor { orange, pink, purple, blue, teal, green, indigo, red, mint, brown };
    static constexpr int tileColorCount = 10;

    std::optional<QString> emoji;
    QString title;
    QString description;
    // The item's link resolved against the page; none when it has no link
    // or the link does not resolve.
    std::optional<URL> url;
    // The address's host when it differs from the page's.
    std::optional<QString> hostLine;
    // For a card with an address and no emoji: the tile's letter and colour.
    QString tileLetter;
    TileColor tileColor = TileColor::orange;

    static OutlineCardFace of(const OPML::Outline& item, const URL& base);

    // The first character of `title`, upper-cased, after a leading "The ";
    // "?" when nothing is left.
    static QString tileLetterOf(const QString& title);
    // The sum of the scalar values of `key` (the host, else the title),
    // modulo the number of colours: one site always has one colour.
    static TileColor tileColorOf(const QString& key);
};

}  // namespace verrin
