/*
 * Builds element handles on shared immutable nodes and reads attributes and text from them.
 */
#include "svg/Element.h"

#include "svg/TextMeasure.h"

#include <utility>

namespace verrin::svg {

namespace {

const std::shared_ptr<const Element::Data>& emptyData()
{
    // One empty node serves all default-built elements, so isSameNode() holds between them and
    // they allocate no further nodes.
    static const auto data = std::make_shared<const Element::Data>();
    return data;
}

}  // namespace

Element::Element() : m_data(emptyData()) {}

Element::Element(Data data) : m_data(std::make_shared<const Data>(std::move(data))) {}

std::optional<QString> Element::attribute(QStringView name) const
{
    if (std::optional<QString> value = m_data->animated.value(name))
        return value;
    return m_data->attributes.value(name);
}

QString Element::text() const
{
    QString text;
    for (const Content& entry : m_data->content)
        if (entry.isText())
            text += entry.text;
    return text;
}

qint64 Element::textByteCount() const
{
    // Iterative, so a deep tree built by hand cannot exhaust the stack.
    qint64 count = 0;
    // Raw pointers suffice because this element keeps its whole immutable subtree alive; visiting
    // order does not affect the sum.
    std::vector<const Element*> pending{this};
    while (!pending.empty()) {
        const Element* element = pending.back();
        pending.pop_back();
        for (const Content& entry : element->content()) {
            // A child position past the end is skipped rather than followed.
            if (entry.isText())
                count += utf8Length(entry.text);
            else if (entry.child < int(element->children().size()))
                pending.push_back(&element->children()[size_t(entry.child)]);
        }
    }
    return count;
}

}  // namespace verrin::svg
