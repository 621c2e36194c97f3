// The frames of an animated picture: copies of its tree with the values its
// animations give at one time set on the animated elements.

#include "svg/AnimationSampler.h"
#include "svg/SVGImage.h"

#include <cmath>

namespace verrin {

using namespace svg;

namespace {

// A copy of the animated branches under `element` carrying the samples;
// every other subtree is shared. Animated elements with an id replace their
// entry in `elements` when they hold it.
Element applyingSamples(const Element& element, const SampledValues& values, const SampledValues& styles,
                        const QSet<int>& branches, QHash<QString, Element>& elements)
{
    if (!branches.contains(element.serial()))
        return element;
    Element::Data data = element.data();
    data.animated = values.value(element.serial());
    data.animatedStyle = styles.value(element.serial());
    for (Element& child : data.children)
        child = applyingSamples(child, values, styles, branches, elements);
    Element copy(std::move(data));
    if (const std::optional<QString> id = element.attributes().value(u"id")) {
        const auto entry = elements.find(*id);
        if (entry != elements.end() && entry->serial() == element.serial())
            *entry = copy;
    }
    return copy;
}

}  // namespace

SVGImage SVGImage::frame(double seconds) const
{
    Budget budget(drawingBudget);
    return frame(seconds, budget);
}

SVGImage SVGImage::frame(double seconds, Budget& budget) const
{
    if (!isAnimated() || !std::isfinite(seconds))
        return *this;
    const SampledValues values = sampleAnimations(*this, seconds);
    const SampledValues styles = sampleCSSAnimations(*this, seconds, budget);
    if (values.isEmpty() && styles.isEmpty())
        return *this;
    SVGImage image = *this;
    image.m_root = applyingSamples(m_root, values, styles, m_animations->branches, image.m_elements);
    return image;
}

std::optional<QString> SVGImage::baseAttribute(int serial, QStringView name) const
{
    const std::optional<Element> element = descendant(m_root, serial, m_animations->branches);
    return element ? element->attributes().value(name) : std::nullopt;
}

}  // namespace verrin
