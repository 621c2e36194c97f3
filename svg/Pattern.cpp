/*
 * Resolves a pattern by walking from one element along its local hrefs, merging attributes so that
 * those of the nearer element win. The result is refused unless the merged width and height are
 * both positive, so these may be inherited. The cache keeps finished images in the order they were
 * stored, with one mutex around every access.
 */
#include "svg/Pattern.h"

#include "svg/Length.h"
#include "svg/Renderer.h"
#include "svg/SVGImage.h"
#include "svg/Transform.h"
#include "svg/Words.h"

namespace verrin::svg {

std::optional<Pattern> Pattern::make(const Element& element, const SVGImage& image)
{
    if (element.name() != u"pattern")
        return std::nullopt;
    Pattern pattern;
    QSet<QString> followed;
    Element current = element;
    while (current.name() == u"pattern") {
        // A blank value counts as missing, so width=" " still takes the width of a later pattern.
        for (const auto& [name, value] : current.attributes())
            if (!pattern.attributes.contains(name) && !trimmedSpace(value).isEmpty())
                pattern.attributes.insert(name, value);
        if (!pattern.content && !current.children().empty())
            pattern.content = current;
        // With 15 ids followed, 16 patterns have been read and the walk ends.
        if (followed.size() + 1 >= maxChain)
            break;
        const std::optional<QString> id = localReference(current.attribute(u"href"));
        // A repeated id ends a cycle of hrefs, keeping what was gathered so far.
        if (!id || followed.contains(*id))
            break;
        followed.insert(*id);
        const auto next = image.elements().constFind(*id);
        if (next == image.elements().constEnd())
            break;
        current = *next;
    }
    const auto positive = [&](const QString& name) {
        const auto found = pattern.attributes.constFind(name);
        if (found == pattern.attributes.constEnd())
            return false;
        const std::optional<Length> length = Length::parse(*found);
        return length && length->value > 0;
    };
    if (!positive(QStringLiteral("width")) || !positive(QStringLiteral("height")))
        return std::nullopt;
    return pattern;
}

bool Pattern::usesBoundingBoxUnits() const
{
    return attributes.value(QStringLiteral("patternUnits")) != u"userSpaceOnUse";
}

QTransform Pattern::transform() const
{
    const auto found = attributes.constFind(QStringLiteral("patternTransform"));
    if (found == attributes.constEnd())
        return {};
    // An unreadable transform becomes the identity.
    return parseTransform(*found).value_or(QTransform());
}

std::optional<QImage> PatternCache::image(const QString& key) const
{
    const std::lock_guard<std::mutex> locked(m_lock);
    for (const auto& [stored, image] : m_images)
        if (stored == key)
            return image;
    return std::nullopt;
}

void PatternCache::store(const QImage& image, const QString& key)
{
    const std::lock_guard<std::mutex> locked(m_lock);
    m_images.emplace_back(key, image);
    // Lookups do not reorder the list, so age counts from storing, not from last use.
    if (int(m_images.size()) > maxImages)
        m_images.erase(m_images.begin());
    ++m_made;
}

int PatternCache::made() const
{
    const std::lock_guard<std::mutex> locked(m_lock);
    return m_made;
}

}  // namespace verrin::svg
