/*
 * Keeps the block chain behind a shared pointer to a constant vector, so copies of an intent share
 * one chain.
 */
#include "QuilletEditor/PresentationIntent.h"

namespace verrin {

namespace {

const std::vector<PresentationIntent::Component>& noComponents()
{
    static const std::vector<PresentationIntent::Component> none;
    return none;
}

}  // namespace

PresentationIntent::PresentationIntent(std::vector<Component> components)
{
    // For an empty vector the pointer stays null, as in a default intent, and components() answers
    // with the static empty vector.
    if (!components.empty())
        m_components = std::make_shared<const std::vector<Component>>(std::move(components));
}

const std::vector<PresentationIntent::Component>& PresentationIntent::components() const
{
    return m_components ? *m_components : noComponents();
}

bool PresentationIntent::operator==(const PresentationIntent& other) const
{
    // Copies hold the same pointer, which settles equality without comparing the components.
    return m_components == other.m_components || components() == other.components();
}

bool isContainerKind(PresentationIntent::Kind kind)
{
    using Kind = PresentationIntent::Kind;
    return kind == Kind::orderedList || kind == Kind::unorderedList || kind == Kind::listItem
        || kind == Kind::blockQuote;
}

}  // namespace verrin
