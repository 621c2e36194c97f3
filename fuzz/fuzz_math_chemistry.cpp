// Any bytes as the argument of \ce (first byte even) or \pu (odd). The
// conversion either gives TeX or fails as too long or malformed, never
// otherwise; a conversion that succeeds stays within its limits; the run
// depth is back at 0 either way; the same text converts the same way twice;
// and the TeX then parses as a formula, failing only with MathError. The
// same text inside the command goes through the formula parser's hand-off
// too.

#include "fuzz/FuzzCheck.h"
#include "math/MathFormula.h"
#include "math/chemistry/Chemistry.h"

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace verrin;
namespace chemistry = verrin::math::chemistry;

namespace {

// As the command parser allows a page that has spent nothing yet.
constexpr qint64 stepLimit = 8'000'000;

struct Conversion {
    std::optional<math::Name> tex;
    std::optional<chemistry::Failure::Kind> failure;
    bool operator==(const Conversion&) const = default;
};

Conversion convert(const math::Name& text, math::NameView machine)
{
    chemistry::Budget budget;
    budget.stepLimit = stepLimit;
    Conversion result;
    try {
        result.tex = chemistry::texify(chemistry::run(text, machine, budget), chemistry::Inner::no, budget);
        FUZZ_CHECK(budget.emitted <= chemistry::maxEmittedBytes);
        FUZZ_CHECK(budget.steps <= budget.stepLimit);
    } catch (const chemistry::Failure& failure) {
        FUZZ_CHECK(failure.kind == chemistry::Failure::Kind::tooLong
                   || failure.kind == chemistry::Failure::Kind::malformed);
        result.failure = failure.kind;
    }
    FUZZ_CHECK(budget.depth == 0);
    return result;
}

void parse(const QString& latex)
{
    MathMacros page;
    try {
        (void)parseFormula(latex, page);
    } catch (const MathError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool units = data[0] % 2 == 1;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const math::Name scalars = math::toName(text);
    const math::NameView machine = units ? chemistry::unitMachine : chemistry::formulaMachine;
    const Conversion first = convert(scalars, machine);
    FUZZ_CHECK(convert(scalars, machine) == first);
    if (first.tex)
        parse(math::toQString(*first.tex));
    parse((units ? u"\\pu{"_qs : u"\\ce{"_qs) + text + u'}');
    return 0;
}
