// Any bytes as the TeX formulas of one page, cut at NUL bytes so that macros
// defined by one formula reach the later ones. Parsing must never crash, fail
// with anything but MathError, or place an error outside its formula; and a
// formula parsed twice from the same page state gives the same tree and
// leaves the same budgets.

#include "math/MathFormula.h"
#include "math/NodeText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

using namespace verrin;

namespace {

struct Outcome {
    std::optional<ParsedFormula> formula;
    std::optional<MathError::Kind> error;
};

Outcome parse(const QString& latex, MathMacros& page)
{
    try {
        return {parseFormula(latex, page), std::nullopt};
    } catch (const MathError& error) {
        if (error.position < 0 || error.position > qsizetype(latex.toUcs4().size()))
            std::abort();
        return {std::nullopt, error.kind};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MathMacros page;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        const QString latex = QString::fromUtf8(bytes.data() + start, qsizetype(end - start));
        MathMacros again = page;
        const Outcome first = parse(latex, page);
        const Outcome second = parse(latex, again);
        if (first.error != second.error || page.pageExpansions() != again.pageExpansions()
            || page.pageCharacters() != again.pageCharacters())
            std::abort();
        if (first.formula) {
            if (first.formula->nodes != second.formula->nodes || first.formula->tag != second.formula->tag)
                std::abort();
            (void)math::nodeListText(first.formula->nodes);
        }
        start = end + 1;
    }
    return 0;
}
