// The hand-off of \ce and \pu to the chemistry notation, whose TeX the
// parser then reads as a nested formula.

#include "math/Parser.h"

#include "math/chemistry/Chemistry.h"

#include "base/UnicodeText.h"

#include <algorithm>

namespace verrin::math {

namespace {

// Conversion steps cost the page's character budget at this rate.
constexpr qint64 chemistryStepsPerCharacter = 16;
// One command may spend at most half of a page's character budget on
// conversion, so a page keeps room for the rest of its formulas.
constexpr qint64 maxChemistrySteps = 8'000'000;

// The text's words joined by single spaces.
Name joinedWords(NameView text)
{
    Name joined;
    size_t k = 0;
    while (k < text.size()) {
        while (k < text.size() && isWhiteSpace(text[k]))
            ++k;
        const size_t start = k;
        while (k < text.size() && !isWhiteSpace(text[k]))
            ++k;
        if (k > start) {
            if (!joined.empty())
                joined += U' ';
            joined += text.substr(start, k - start);
        }
    }
    return joined;
}

}  // namespace

NodeList Parser::parseChemistryCommand(Units units)
{
    const Name text = joinedWords(readArgumentText());
    chemistry::Budget budget;
    const qint64 pageRoom = std::max<qint64>(0, MathMacros::maxPageCharacters - m_macros.pageCharacters());
    budget.stepLimit = std::min(maxChemistrySteps, chemistryStepsPerCharacter * pageRoom);
    Name tex;
    std::optional<chemistry::Failure::Kind> failure;
    try {
        const NameView machine = units == Units::yes ? chemistry::unitMachine : chemistry::formulaMachine;
        tex = chemistry::texify(chemistry::run(text, machine, budget), chemistry::Inner::no, budget);
    } catch (const chemistry::Failure& error) {
        failure = error.kind;
    }
    m_macros.chargeCharacters((budget.steps + budget.emitted) / chemistryStepsPerCharacter);
    if (failure == chemistry::Failure::Kind::tooLong)
        fail(MathError::Kind::tooLong);
    if (failure) {
        const QString command = units == Units::yes ? QStringLiteral("\\pu{") : QStringLiteral("\\ce{");
        return {Node::Error{command + toQString(text) + u'}'}};
    }
    const qsizetype length = qsizetype(tex.size());
    if (length > std::max<qsizetype>(0, expansionRoom()) || !m_macros.chargeExpansion(length))
        fail(MathError::Kind::tooLong);
    return parseNested(tex, m_source.lastOrigin());
}

}  // namespace verrin::math
