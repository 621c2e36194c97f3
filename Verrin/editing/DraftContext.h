#pragma once

// What drafting a new page starts from: made when words of a page are linked
// to a new page, handed to the new page's editor when it opens.

#include <QString>

namespace verrin {

struct DraftContext {
    // The new page's title: the linked words.
    QString title;
    // The title of the page the words were linked on.
    QString parentTitle;
    // The text around the words on that page.
    QString passage;
    friend bool operator==(const DraftContext&, const DraftContext&) = default;
};

}  // namespace verrin
