// The TeX of the chemistry output items. It uses only ordinary math
// commands, since the formula parser reads it again.

#include "math/chemistry/Chemistry.h"

#include <utility>

namespace verrin::math::chemistry {

namespace {

using Pair = std::pair<NameView, NameView>;

constexpr Pair markTeX[] = {
    {U"entitySkip", U"~"},
    {U"pu-space-1", U"~"},
    {U"pu-space-2", U"\\mkern3mu "},
    {U"1000 separator", U"\\mkern2mu "},
    {U"commaDecimal", U"{,}"},
    {U"hyphen", U"\\text{-}"},
    {U"addition compound", U"\\,{\\cdot}\\,"},
    {U"electron dot", U"\\mkern1mu \\bullet\\mkern1mu "},
    {U"KV x", U"{\\times}"},
    {U"prime", U"\\prime "},
    {U"cdot", U"\\cdot "},
    {U"tight cdot", U"\\mkern1mu{\\cdot}\\mkern1mu "},
    {U"times", U"\\times "},
    {U"circa", U"{\\sim}"},
    {U"ellipsis", U"\\ldots "},
    {U"/", U"/"},
    {U" / ", U"\\,/\\,"},
};

// The outer braces make each bond an ordinary symbol, without the spacing of a relation or binary
// operator. The stacked bonds draw all strokes but the last with \mathrlap, which takes no width,
// so the strokes share one place.
constexpr Pair bondTeX[] = {
    {U"-", U"{-}"},
    {U"1", U"{-}"},
    {U"=", U"{=}"},
    {U"2", U"{=}"},
    {U"#", U"{\\equiv}"},
    {U"3", U"{\\equiv}"},
    {U"~", U"{\\tripledash}"},
    {U"~-", U"{\\mathrlap{\\raisebox{-.1em}{$-$}}\\raisebox{.1em}{$\\tripledash$}}"},
    {U"~=", U"{\\mathrlap{\\raisebox{-.2em}{$-$}}\\mathrlap{\\raisebox{.2em}{$\\tripledash$}}-}"},
    {U"~--", U"{\\mathrlap{\\raisebox{-.2em}{$-$}}\\mathrlap{\\raisebox{.2em}{$\\tripledash$}}-}"},
    {U"-~-", U"{\\mathrlap{\\raisebox{-.2em}{$-$}}\\mathrlap{\\raisebox{.2em}{$-$}}\\tripledash}"},
    {U"...", U"{{\\cdot}{\\cdot}{\\cdot}}"},
    {U"....", U"{{\\cdot}{\\cdot}{\\cdot}{\\cdot}}"},
    {U"->", U"{\\rightarrow}"},
    {U"<-", U"{\\leftarrow}"},
    {U"<", U"{<}"},
    {U">", U"{>}"},
};

// The empty groups around a sign stand in as operands, so TeX spaces it as an infix one even when
// nothing is next to it.
constexpr Pair operatorTeX[] = {
    {U"+", U" {}+{} "},
    {U"-", U" {}-{} "},
    {U"=", U" {}={} "},
    {U"<", U" {}<{} "},
    {U">", U" {}>{} "},
    {U"<<", U" {}\\ll{} "},
    {U">>", U" {}\\gg{} "},
    {U"\\pm", U" {}\\pm{} "},
    {U"\\approx", U" {}\\approx{} "},
    {U"$\\approx$", U" {}\\approx{} "},
    {U"v", U" \\downarrow{} "},
    {U"(v)", U" \\downarrow{} "},
    {U"^", U" \\uparrow{} "},
    {U"(^)", U" \\uparrow{} "},
};

// The TeX command of an arrow is "\x" and its name.
constexpr Pair arrowNames[] = {
    {U"->", U"rightarrow"},
    {U"→", U"rightarrow"},
    {U"⟶", U"rightarrow"},
    {U"<-", U"leftarrow"},
    {U"<->", U"leftrightarrow"},
    {U"<-->", U"rightleftarrows"},
    {U"<=>", U"rightleftharpoons"},
    {U"⇌", U"rightleftharpoons"},
    {U"<=>>", U"rightequilibrium"},
    {U"<<=>", U"leftequilibrium"},
};

template <size_t n> NameMap<Name> tableOf(const Pair (&pairs)[n])
{
    NameMap<Name> map;
    for (const auto& [name, text] : pairs)
        map.emplace(name, text);
    return map;
}

const NameMap<Name>& marks()
{
    // Built on the first call and kept until the program ends, so the references that entry
    // returns stay valid.
    static const NameMap<Name> table = tableOf(markTeX);
    return table;
}
const NameMap<Name>& bonds()
{
    static const NameMap<Name> table = tableOf(bondTeX);
    return table;
}
const NameMap<Name>& operators()
{
    static const NameMap<Name> table = tableOf(operatorTeX);
    return table;
}
const NameMap<Name>& arrows()
{
    static const NameMap<Name> table = tableOf(arrowNames);
    return table;
}

const Name& entry(const NameMap<Name>& table, NameView name)
{
    const Name* found = lookup(table, name);
    // A name missing from its table fails the whole text rather than reaching the TeX unchanged.
    if (!found)
        fail(Failure::Kind::malformed);
    return *found;
}

// A part that begins with a sign is braced, so the sign is no operator.
Name signBraced(Name text)
{
    if (!text.empty() && (text.front() == U'+' || text.front() == U'-'))
        return U"{" + text + U"}";
    return text;
}

bool containsAny(NameView text, NameView characters)
{
    return text.find_first_of(characters) != NameView::npos;
}

// Text with scripts in it is set as upright math, so that the scripts work.
Name textTeX(Name text)
{
    if (!containsAny(text, U"^_"))
        return U"\\text{" + text + U"}";
    // Math mode drops plain spaces and sets a hyphen as a minus, so the first of each is
    // rewritten: "a b-c_2" ends as "\mathrm{a~b\text{-}c_2}".
    if (const size_t space = text.find(U' '); space != Name::npos)
        text[space] = U'~';
    if (const size_t hyphen = text.find(U'-'); hyphen != Name::npos)
        text.replace(hyphen, 1, U"\\text{-}");
    return U"\\mathrm{" + text + U"}";
}

Name fraction(const Name& numerator, const Name& denominator)
{
    const Name f = U"\\frac{" + numerator + U"}{" + denominator + U"}";
    // The four branches are for display, text, script and scriptscript style. Only the display one
    // differs: \textstyle keeps the fraction at its inline size there.
    return U"\\mathchoice{\\textstyle" + f + U"}{" + f + U"}{" + f + U"}{" + f + U"}";
}

// Turns items into TeX by recursion: list picks an item overload by the type each Out holds, and
// the overloads with nested lists come back to list through go. The budget is held by reference
// and must outlive the Writer.
class Writer {
public:
    explicit Writer(Budget& budget) : m_budget(budget) {}

    Name list(const OutList& items, Inner inner)
    {
        Name text;
        bool escape = false;
        for (const Out& item : items) {
            // Needs this-> because the loop variable item hides the methods of that name.
            const Name itemText = std::visit([this](const auto& value) { return this->item(value); }, item.value);
            // Nested text counts again at each level that wraps it: "\mathrm{H}" adds 10 as an
            // inner item and is counted once more within the "\overset" around it. The limit thus
            // bounds the copying too, not just the final length.
            m_budget.emitted += utf8Length(itemText);
            if (m_budget.emitted > maxEmittedBytes)
                fail(Failure::Kind::tooLong);
            text += itemText;
            escape = escape || std::holds_alternative<Out::FirstLevelEscape>(item.value);
        }
        // One first-level escape leaves the whole list unbraced, since braces would shut it inside
        // a group. Empty text stays empty instead of becoming "{}".
        if (inner == Inner::yes || text.empty() || escape)
            return text;
        return U"{" + text + U"}";
    }

private:
    Name go(const OutList& items) { return list(items, Inner::yes); }

    Name item(const Out::Tex& tex) { return tex.text; }
    Name item(const Out::ChemFive& five);
    Name item(const Out::Rm& rm) { return U"\\mathrm{" + rm.text + U"}"; }
    Name item(const Out::Text& text) { return textTeX(text.text); }
    Name item(const Out::RomanNumeral& numeral) { return U"\\mathrm{" + numeral.text + U"}"; }
    Name item(const Out::StateOfAggregation& state)
    {
        return (state.subscript ? U"\\mskip1mu " : U"\\mskip2mu ") + go(state.content);
    }
    Name item(const Out::Bond& bond) { return entry(bonds(), bond.kind); }
    Name item(const Out::Frac& frac) { return fraction(frac.numerator, frac.denominator); }
    Name item(const Out::PuFrac& frac) { return fraction(go(frac.numerator), go(frac.denominator)); }
    // The space ends a command at the end of the text, so that a following letter does not join
    // its name.
    Name item(const Out::TexMath& math) { return math.text + U" "; }
    Name item(const Out::FracCe& frac) { return U"\\frac{" + go(frac.numerator) + U"}{" + go(frac.denominator) + U"}"; }
    Name item(const Out::Overset& over) { return U"\\overset{" + go(over.over) + U"}{" + go(over.base) + U"}"; }
    Name item(const Out::Underset& under) { return U"\\underset{" + go(under.under) + U"}{" + go(under.base) + U"}"; }
    Name item(const Out::Underbrace& brace)
    {
        return U"\\underbrace{" + go(brace.base) + U"}_{" + go(brace.label) + U"}";
    }
    Name item(const Out::Color& color) { return U"{\\color{" + color.color + U"}{" + go(color.content) + U"}}"; }
    Name item(const Out::Color0& color) { return U"\\color{" + color.color + U"}"; }
    Name item(const Out::Arrow& arrow)
    {
        Name text = U"\\x" + entry(arrows(), arrow.kind);
        const Name below = go(arrow.below);
        // The braces inside the brackets keep a "]" in the text from ending the optional argument.
        // With only "a" below, "->" gives "\xrightarrow[{a}]{}".
        if (!below.empty())
            text += U"[{" + below + U"}]";
        return text + U"{" + go(arrow.above) + U"}";
    }
    Name item(const Out::Operator& op) { return entry(operators(), op.kind); }
    Name item(const Out::FirstLevelEscape& escape) { return escape.text + U" "; }
    Name item(const Out::Comma& comma) { return U"{" + comma.text + U"}\\mkern" + comma.kern + U" "; }
    Name item(const Out::Mark& mark) { return entry(marks(), mark.name); }

    Budget& m_budget;
};

Name Writer::item(const Out::ChemFive& five)
{
    const Name a = go(five.a);
    const Name b = go(five.b);
    const Name p = go(five.p);
    const Name o = go(five.o);
    const Name q = go(five.q);
    const Name d = go(five.d);
    Name text;
    if (!a.empty())
        text += signBraced(a) + U"\\,";
    if (!b.empty() || !p.empty()) {
        // The first pair of scripts is invisible and reserves the width of the wider one. The
        // second draws with \mathllap, leftwards from that edge, so that both end flush right:
        // with 227 over 90, the 90 stands under the 27.
        text += U"{\\vphantom{X}}^{\\hphantom{" + b + U"}}_{\\hphantom{" + p + U"}}{\\vphantom{X}}";
        text += U"^{\\smash[t]{\\vphantom{2}}\\mathllap{" + b + U"}}_{\\vphantom{2}\\mathllap{\\smash[t]{" + p + U"}}}";
    }
    if (!o.empty())
        text += signBraced(o);
    // Both scripts share one phantom base here, so d stands right above q. In the other two
    // branches each has a base of its own, and they stand side by side.
    if (five.dType == U"kv") {
        if (!d.empty() || !q.empty())
            text += U"{\\vphantom{X}}";
        if (!d.empty())
            text += U"^{" + d + U"}";
        if (!q.empty())
            text += U"_{\\smash[t]{" + q + U"}}";
    } else if (five.dType == U"oxidation") {
        if (!d.empty())
            text += U"{\\vphantom{X}}^{" + d + U"}";
        if (!q.empty())
            text += U"{\\vphantom{X}}_{\\smash[t]{" + q + U"}}";
    } else {
        // Here q comes first, so a q of 4 and a d of 2- read as a lowered 4, then a raised 2-.
        if (!q.empty())
            text += U"{\\vphantom{X}}_{\\smash[t]{" + q + U"}}";
        if (!d.empty())
            text += U"{\\vphantom{X}}^{" + d + U"}";
    }
    return text;
}

}  // namespace

Name texify(const OutList& items, Inner inner, Budget& budget)
{
    // Each call has its own Writer but counts into the caller's budget, so the limit holds across
    // calls that share one.
    return Writer(budget).list(items, inner);
}

TeXTableSizes texTableSizes()
{
    return {marks().size(), bonds().size(), operators().size(), arrows().size()};
}

}  // namespace verrin::math::chemistry
