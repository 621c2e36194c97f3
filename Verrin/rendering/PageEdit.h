#pragma once

// A request from a page's context menu to change the page: the page view
// raises it, the browser window hands it to the text marks and their linking.

#include "base/URL.h"

#include <QString>

#include <variant>

namespace verrin {

struct PageEdit {
    // Mark this page, or the given selected passage of it, as the target of later links.
    struct Mark {
        QString passage;
        friend bool operator==(const Mark&, const Mark&) = default;
    };
    // Link the given selected words to the marked page or passage.
    struct LinkToMarked {
        QString words;
        friend bool operator==(const LinkToMarked&, const LinkToMarked&) = default;
    };
    // Start linking the given selected words; the window asks where they lead.
    struct LinkToAddress {
        QString words;
        friend bool operator==(const LinkToAddress&, const LinkToAddress&) = default;
    };
    // Remove the link with this address from these words.
    struct Unlink {
        URL address;
        QString words;
        friend bool operator==(const Unlink&, const Unlink&) = default;
    };

    std::variant<Mark, LinkToMarked, LinkToAddress, Unlink> value;

    friend bool operator==(const PageEdit&, const PageEdit&) = default;
};

}  // namespace verrin
