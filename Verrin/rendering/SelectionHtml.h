#pragma once

// The rich text of a selection of a rendered page, as a copy carries it.

#include <QString>

class QTextCursor;

namespace verrin {

// Past this many token colours a copied selection's code is copied in its
// base colour: colouring the copy costs a format change each.
inline constexpr qsizetype maxCopiedCodeColours = 100'000;
// Past this many links a copied selection's links are copied without their
// addresses, for the same reason.
inline constexpr qsizetype maxCopiedLinks = 100'000;

// The HTML of `selection`'s text, as Qt writes a copied fragment, with the
// colours of the code it holds, which its paragraphs' layouts lay over the
// text rather than the text carrying them, and the addresses of its links,
// which lie beside the text.
QString selectionHtml(const QTextCursor& selection);

}  // namespace verrin
