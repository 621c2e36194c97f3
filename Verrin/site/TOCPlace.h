#pragma once

// A page's place in its site's table of contents: the collection that holds
// or covers it, its own entry when it is listed, and otherwise the first
// entry of its folder. Previous and next follow the collection's reading
// order and never cross from its undated pages into its dated ones.

#include "Verrin/site/TOCCollection.h"

#include <optional>

namespace verrin {

struct TOCPlace {
    TOCCollectionHandle collection;
    // The page's entry; none for a page that is only covered by the collection.
    std::optional<int> index;
    // For a page without an entry: the first entry in the page's own folder.
    std::optional<int> near;

    std::optional<URL> previous() const;
    std::optional<URL> next() const;

    // The same collection object (not equal contents), index and near.
    friend bool operator==(const TOCPlace& a, const TOCPlace& b)
    {
        return a.collection == b.collection && a.index == b.index && a.near == b.near;
    }
};

}  // namespace verrin
