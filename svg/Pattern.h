#pragma once

// A pattern element read along its href chain into the attributes and tile
// content it paints with, and the cache of finished pattern images that
// repeated drawings of one picture share.

#include "svg/Element.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QTransform>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace verrin {
class SVGImage;
}

namespace verrin::svg {

struct Pattern {
    // Patterns of one href chain: the element and at most 15 it names.
    static constexpr int maxChain = 16;

    QHash<QString, QString> attributes;
    // The first pattern of the chain with a child element; its children are the tile.
    std::optional<Element> content;

    // The pattern of `element`, or none when it is no pattern or its width
    // or height is missing or not positive.
    static std::optional<Pattern> make(const Element& element, const SVGImage& image);

    bool usesBoundingBoxUnits() const;
    QTransform transform() const;
};

// Finished whole-canvas pattern images, shared by the drawings of one
// picture that are repeated many times. Thread-safe.
class PatternCache {
public:
    // Images kept; the oldest goes first.
    static constexpr int maxImages = 8;

    std::optional<QImage> image(const QString& key) const;
    void store(const QImage& image, const QString& key);
    int made() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<QString, QImage>> m_images;
    int m_made = 0;
};

}  // namespace verrin::svg
