// The actions that the rows of the chemistry machines name. An action reads
// the row's match and option, changes the run's buffer and returns items;
// some run other machines on pieces of the text. The same type can mean
// different things in different machines, so each machine's own actions are
// looked up before the generic ones.

#include "math/chemistry/Machine.h"

#include "base/UnicodeText.h"

#include <algorithm>

namespace verrin::math::chemistry {

namespace {

// Turns the matched rows of the chemistry machines into output items, through functions that are
// found by name. findAction is the way in: it looks in the machine's own table, then in the
// generic one, and returns a function that works on an ActionContext. Some actions collect text in
// the buffer's fields, others turn the fields into items and clear them, so what an output action
// gives depends on the actions run before it. Pieces of text that need another machine go through
// run with the same budget.
bool isEmpty(const std::optional<Name>& field)
{
    return !field || field->empty();
}

// Runs `machine` on the field; an absent or empty field gives nothing.
OutList runOn(const std::optional<Name>& text, NameView machine, Budget& budget)
{
    return text ? run(*text, machine, budget) : OutList();
}

void append(OutList& list, OutList more)
{
    list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

Out tex(Name text)
{
    return Out::Tex{std::move(text)};
}

Out mark(NameView name)
{
    return Out::Mark{Name(name)};
}

// An optional "+" or "-" and decimal digits, as the options "1" and "2" of
// "output" are written; anything else is no number. Longer numbers than any
// table writes are none either.
std::optional<int> parseInteger(const std::optional<Name>& text)
{
    // Nine digits stay below 1,000,000,000, so value * 10 plus a digit cannot overflow a 32-bit
    // int.
    constexpr size_t maxDigits = 9;
    if (!text || text->empty())
        return std::nullopt;
    const bool negative = text->front() == U'-';
    // The condition groups as (plus or minus) ? 1 : 0. A sign alone leaves size equal to start and
    // gives no number, while "-12" builds 1, then 12, and returns -12.
    const size_t start = text->front() == U'+' || negative ? 1 : 0;
    if (text->size() == start || text->size() - start > maxDigits)
        return std::nullopt;
    int value = 0;
    for (size_t k = start; k < text->size(); ++k) {
        const char32_t c = (*text)[k];
        if (!isASCIIDigit(c))
            return std::nullopt;
        value = value * 10 + int(c - U'0');
    }
    return negative ? -value : value;
}

// True for an empty text as well, so a caller that needs a digit must test for emptiness first, as
// lettersAfterSuperscript does.
bool isAllDigits(NameView text)
{
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return isASCIIDigit(c); });
}

Name trimTrailingWhitespace(NameView text)
{
    while (!text.empty() && isWhiteSpace(text.back()))
        text.remove_suffix(1);
    return Name(text);
}

Name withoutDollars(NameView text)
{
    Name result;
    std::copy_if(text.begin(), text.end(), std::back_inserter(result), [](char32_t c) { return c != U'$'; });
    return result;
}

Name replaceAll(Name text, NameView from, NameView to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, since that would match at
    // every position without end.
    for (size_t at = text.find(from); at != Name::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// °C, ^oC and ^{o}C (and the same for F) as a raised ring before the letter.
Name replaceDegreeSigns(Name text)
{
    for (const char32_t letter : {U'C', U'F'}) {
        // The empty group gives the raised ring a base of its own, so it does not attach to the
        // atom before it: 20°C becomes 20{}^{\circ}C. None of the three signs occurs in the
        // result, so the order of the passes does not matter.
        const Name degree = Name(U"{}^{\\circ}") + letter;
        for (const NameView sign : {NameView(U"°"), NameView(U"^o"), NameView(U"^{o}")})
            text = replaceAll(std::move(text), Name(sign) + letter, degree);
    }
    return text;
}

// The text inside braces that enclose all of it, else the text.
Name unbraced(const Name& text)
{
    // A remainder shows that the first group ends early, as in {a}{b}, where taking the inside
    // would lose the rest.
    const std::optional<Matched> inner = match(U"{(...)}", text);
    return inner && inner->remainder.empty() ? inner->match.text() : text;
}

// A fraction such as 1/2, $n$/2 or -1/2x: the sign, the fraction, and what
// stands after the denominator's digits as math.
OutList simpleFraction(const Name& m)
{
    OutList result;
    NameView rest = m;
    if (!rest.empty() && (rest.front() == U'+' || rest.front() == U'-')) {
        result.push_back(tex(Name(1, rest.front())));
        rest.remove_prefix(1);
    }
    // Only the first slash counts. Without one, or with nothing on one side of it, the whole of m
    // goes out as written; the sign already in result is dropped, because m still holds it.
    const size_t slash = rest.find(U'/');
    if (slash == NameView::npos || slash == 0 || slash + 1 == rest.size())
        return {tex(m)};
    const Name numerator = withoutDollars(rest.substr(0, slash));
    NameView denominator = rest.substr(slash + 1);
    size_t digits = denominator.size();
    // Goes back from the end to the last digit. In -1/2x the sign is "-", the numerator 1, the
    // denominator 2 and the suffix x.
    while (digits > 0 && !isASCIIDigit(denominator[digits - 1]))
        --digits;
    const Name suffix = withoutDollars(denominator.substr(digits));
    result.push_back(Out::Frac{numerator, Name(denominator.substr(0, digits))});
    if (!suffix.empty())
        result.push_back(Out::TexMath{suffix});
    return result;
}

// A number's digits in groups of three, apart by a thin space, once it has
// five or more: from the right in the integer part, from the left after the
// decimal mark.
enum class NumberPart { integer, fraction };
OutList groupDigits(Buffer& buffer, NumberPart part)
{
    const Name text = buffer.text.value_or(Name());
    buffer.clear();
    if (text.size() < 5)
        return {tex(text)};
    OutList result;
    // In the integer part the leftover digits go first: 1234567 has 7 % 3 = 1 and gives 1, 234,
    // 567. In a fraction they go last: 12345 gives 123 and 45, as substr stops at the end of the
    // text.
    size_t group = part == NumberPart::integer && text.size() % 3 != 0 ? text.size() % 3 : 3;
    for (size_t start = 0; start < text.size(); start += group, group = 3) {
        if (start > 0)
            result.push_back(mark(U"1000 separator"));
        result.push_back(tex(text.substr(start, group)));
    }
    return result;
}

// An absent type equals neither letter, so the text is then read as a formula. Type "T" gives an
// item even when the text is absent; the other two ways give none.
OutList arrowText(const std::optional<Name>& text, const std::optional<Name>& type, Budget& budget)
{
    if (type == U"M")
        return runOn(text, U"tex-math", budget);
    if (type == U"T")
        return {Out::Text{text.value_or(Name())}};
    return runOn(text, formulaMachine, budget);
}

// The buffer's formula as items: an arrow, or the five-part formula.
// Everything but the parenthesis level and the leading bond is cleared.
OutList formulaOutput(Buffer& f, std::optional<int> entityFollows, Budget& budget)
{
    OutList result;
    // An arrow wins over a formula: when r has text, the five parts are not output. Otherwise an
    // item is made if a part has text or entityFollows holds a number, whatever its value. With
    // neither, an empty buffer gives nothing.
    if (!isEmpty(f.r)) {
        OutList above = arrowText(f.rd, f.rdt, budget);
        OutList below = arrowText(f.rq, f.rqt, budget);
        result.push_back(Out::Arrow{*f.r, std::move(above), std::move(below)});
    } else if (!(isEmpty(f.a) && isEmpty(f.b) && isEmpty(f.p) && isEmpty(f.o) && isEmpty(f.q) && isEmpty(f.d)
                 && !entityFollows)) {
        if (f.sb == true)
            result.push_back(mark(U"entitySkip"));
        // With o, q and d empty, other fields move into their places: a becomes o, and in the next
        // branch b becomes d and p becomes q. So a = 2 with b = + gives o = 2 and d = +. The
        // exchange leaves the sources absent, so no text is output twice.
        if (isEmpty(f.o) && isEmpty(f.q) && isEmpty(f.d) && isEmpty(f.b) && isEmpty(f.p) && entityFollows != 2) {
            f.o = std::exchange(f.a, std::nullopt);
        } else if (isEmpty(f.o) && isEmpty(f.q) && isEmpty(f.d)) {
            f.o = std::exchange(f.a, std::nullopt);
            f.d = std::exchange(f.b, std::nullopt);
            f.q = std::exchange(f.p, std::nullopt);
        } else if (!isEmpty(f.o) && f.dType == U"kv") {
            // The type "kv" is provisional. It becomes "oxidation" if d matches that pattern, and
            // otherwise stays only when q has text too. This has to be settled before the parts
            // are run, since dType picks the machine for d below.
            if (match(U"d-oxidation$", f.d.value_or(Name())))
                f.dType = Name(U"oxidation");
            else if (isEmpty(f.q))
                f.dType.reset();
        }
        Out::ChemFive five;
        five.a = runOn(f.a, U"a", budget);
        five.b = runOn(f.b, U"bd", budget);
        five.p = runOn(f.p, U"pq", budget);
        five.o = runOn(f.o, U"o", budget);
        five.q = runOn(f.q, U"pq", budget);
        five.d = runOn(f.d, f.dType == U"oxidation" ? U"oxidation" : U"bd", budget);
        five.dType = f.dType;
        result.push_back(std::move(five));
    }
    f.clearFormula();
    return result;
}

OutList output(Buffer& buffer, Budget& budget)
{
    return formulaOutput(buffer, std::nullopt, budget);
}

// --- Generic actions ---

void appendTo(std::optional<Name>& field, NameView text)
{
    // An empty text still makes an absent field present, and textOutput and texMathOutput go by
    // presence, not by emptiness.
    if (field)
        *field += text;
    else
        field = Name(text);
}

template <std::optional<Name> Buffer::*field> OutList appendToField(const ActionContext& c)
{
    appendTo(c.buffer.*field, c.match.text());
    return {};
}

// Unlike appendToField this drops what the field held, so a second match replaces the first.
template <std::optional<Name> Buffer::*field> OutList setField(const ActionContext& c)
{
    c.buffer.*field = c.match.text();
    return {};
}

OutList runOnMatch(const ActionContext& c, NameView machine)
{
    return run(c.match.text(), machine, c.budget);
}

OutList insert(const ActionContext& c)
{
    return {mark(c.option.value_or(Name()))};
}

OutList insertWithMatch(const ActionContext& c)
{
    if (c.option == U"1st-level escape")
        return {Out::FirstLevelEscape{c.match.text()}};
    return {Out::Comma{c.match.text(), Name(U"1mu")}};
}

OutList copy(const ActionContext& c)
{
    if (!c.match.isMany())
        return {tex(c.match.text())};
    OutList result;
    // A match of several elements gives one item for each present element, and nothing for an
    // absent one.
    for (Name& element : c.match.presentElements())
        result.push_back(tex(std::move(element)));
    return result;
}

OutList textInBraces(const ActionContext& c)
{
    OutList result{tex(U"{")};
    append(result, runOnMatch(c, U"text"));
    result.push_back(tex(U"}"));
    return result;
}

OutList bond(const ActionContext& c)
{
    return {Out::Bond{c.option.value_or(c.match.text())}};
}

OutList colorSwitch(const ActionContext& c)
{
    return {Out::Color0{c.match.element(0).value_or(c.match.text())}};
}

// The caller names the machine because coloured content follows the rules of its place: the
// actions of "ce", "pq" and "bd" each pass their own.
OutList colored(const ActionContext& c, NameView machine)
{
    OutList content = runOn(c.match.element(1), machine, c.budget);
    return {Out::Color{c.match.element(0).value_or(Name()), std::move(content)}};
}

OutList operatorSign(const ActionContext& c)
{
    return {Out::Operator{c.option.value_or(c.match.text())}};
}

OutList stateOfAggregation(const ActionContext& c, bool subscript)
{
    return {Out::StateOfAggregation{runOnMatch(c, U"o"), subscript}};
}

// Built on the first call and kept, so pointers into it stay valid until exit. The names ending in
// "=" append here, while "r=", "rd=" and their like in formulaActions replace.
const NameMap<ActionFunction>& genericActions()
{
    static const NameMap<ActionFunction> table{
        {U"a=", appendToField<&Buffer::a>},
        {U"b=", appendToField<&Buffer::b>},
        {U"p=", appendToField<&Buffer::p>},
        {U"o=", appendToField<&Buffer::o>},
        {U"q=", appendToField<&Buffer::q>},
        {U"d=", appendToField<&Buffer::d>},
        {U"rm=", appendToField<&Buffer::rm>},
        {U"text=", appendToField<&Buffer::text>},
        {U"insert", insert},
        {U"insert+p1", insertWithMatch},
        {U"copy", copy},
        {U"rm", [](const ActionContext& c) -> OutList { return {Out::Rm{c.match.text()}}; }},
        {U"text", [](const ActionContext& c) { return runOnMatch(c, U"text"); }},
        {U"{text}", textInBraces},
        {U"tex-math", [](const ActionContext& c) { return runOnMatch(c, U"tex-math"); }},
        {U"tex-math tight", [](const ActionContext& c) { return runOnMatch(c, U"tex-math tight"); }},
        {U"bond", bond},
        {U"color0-output", colorSwitch},
        {U"ce", [](const ActionContext& c) { return runOnMatch(c, formulaMachine); }},
        {U"9,9", [](const ActionContext& c) { return runOnMatch(c, U"9,9"); }},
        {U"1/2", [](const ActionContext& c) { return simpleFraction(c.match.text()); }},
    };
    return table;
}

// --- Actions of machine "ce" ---

OutList outputWithOption(const ActionContext& c)
{
    // An option that is absent or no integer acts like output. With an integer, even 0,
    // formulaOutput makes an item for an empty buffer too.
    return formulaOutput(c.buffer, parseInteger(c.option), c.budget);
}

// Letters after a superscript start a new formula; a superscript of digits
// alone becomes its left superscript, as in the mass number of ^{14}C.
OutList lettersAfterSuperscript(const ActionContext& c)
{
    OutList result;
    if (!isEmpty(c.buffer.d) && isAllDigits(*c.buffer.d)) {
        // The number leaves d before output, so the old formula does not keep it, and enters b
        // after output, which clears the formula's fields. With d = 14 and the letter C this ends
        // with b = 14 and o = C.
        Name number = std::move(*c.buffer.d);
        c.buffer.d.reset();
        result = output(c.buffer, c.budget);
        c.buffer.b = std::move(number);
    } else {
        result = output(c.buffer, c.budget);
    }
    appendTo(c.buffer.o, c.match.text());
    return result;
}

OutList chargeOrBond(const ActionContext& c)
{
    // Unless the formula began with a bond, the sign waits in d for a later output. Otherwise the
    // formula is closed and a bond follows it.
    if (!c.buffer.beginsWithBond) {
        c.buffer.d = c.match.text();
        return {};
    }
    OutList result = output(c.buffer, c.budget);
    result.push_back(Out::Bond{Name(U"-")});
    return result;
}

// A "-" after a formula body or superscript: a hyphen after an orbital or a
// single letter (as in 2s-orbital or α-helix), a charge after digits, else
// a bond.
OutList minusAfterFormula(const ActionContext& c)
{
    Buffer& f = c.buffer;
    const Name m = c.match.text();
    const Name body = f.o.value_or(Name());
    const std::optional<Matched> orbital = match(U"orbital", body);
    const bool latin = match(U"one lowercase latin letter $", body).has_value();
    const bool hyphenFollows = m == U"-"
        && ((orbital && orbital->remainder.empty()) || match(U"one lowercase greek letter $", body) || latin
            || match(U"$one lowercase latin letter$ $", body));
    if (hyphenFollows) {
        // A lone latin letter with no other part is put between dollars: n becomes $n$. This has
        // to come before output, which reads o and clears it.
        if (isEmpty(f.a) && isEmpty(f.b) && isEmpty(f.p) && isEmpty(f.d) && isEmpty(f.q) && !orbital && latin)
            f.o = U"$" + body + U"$";
        OutList result = output(f, c.budget);
        result.push_back(mark(U"hyphen"));
        return result;
    }
    // Digits alone take the sign when the row's option is "true": 2 and "-" give 2-, and the
    // formula is closed with it. In the cases left over, the formula is closed first and a bond
    // follows.
    const std::optional<Matched> digits = match(U"digits", f.d.value_or(Name()));
    if (c.option == U"true" && digits && digits->remainder.empty()) {
        appendTo(f.d, m);
        return output(f, c.budget);
    }
    OutList result = output(f, c.budget);
    result.push_back(Out::Bond{Name(U"-")});
    return result;
}

OutList comma(const ActionContext& c)
{
    const Name m = c.match.text();
    // Trimming shows whether white space followed the comma. A comma with a space gives 6mu at
    // parenthesis level 0 and 3mu at other levels; a bare comma gives 3mu at each level.
    const Name trimmed = trimTrailingWhitespace(m);
    const bool spaced = trimmed != m && c.buffer.parenthesisLevel == 0;
    return {Out::Comma{trimmed, Name(spaced ? U"6mu" : U"3mu")}};
}

template <bool Buffer::*flag, bool value> OutList setFlag(const ActionContext& c)
{
    c.buffer.*flag = value;
    return {};
}

template <bool value> OutList setSkip(const ActionContext& c)
{
    // While this is true, formulaOutput puts an "entitySkip" mark before the five-part formula it
    // makes.
    c.buffer.sb = value;
    return {};
}

template <int step> OutList changeParenthesisLevel(const ActionContext& c)
{
    // The level outlives the output of single formulas, so comma can judge nesting across several
    // of them.
    c.buffer.parenthesisLevel += step;
    return {};
}

// A construction of two formulas, each read by machine "ce".
template <class Item> OutList pairOutput(const ActionContext& c)
{
    // An absent element gives an empty list, and the item is still made with both of its places.
    OutList first = runOn(c.match.element(0), formulaMachine, c.budget);
    OutList second = runOn(c.match.element(1), formulaMachine, c.budget);
    return {Item{std::move(first), std::move(second)}};
}

OutList oxidationOutput(const ActionContext& c)
{
    OutList result{tex(U"{")};
    append(result, runOnMatch(c, U"oxidation"));
    result.push_back(tex(U"}"));
    return result;
}

const NameMap<ActionFunction>& formulaActions()
{
    static const NameMap<ActionFunction> table{
        {U"output", outputWithOption},
        {U"o after d", lettersAfterSuperscript},
        {U"d= kv",
         [](const ActionContext& c) -> OutList {
             c.buffer.d = c.match.text();
             c.buffer.dType = Name(U"kv");
             return {};
         }},
        {U"charge or bond", chargeOrBond},
        {U"- after o/d", minusAfterFormula},
        {U"a to o",
         [](const ActionContext& c) -> OutList {
             c.buffer.o = std::exchange(c.buffer.a, std::nullopt);
             return {};
         }},
        {U"sb=true", setSkip<true>},
        {U"sb=false", setSkip<false>},
        {U"beginsWithBond=true", setFlag<&Buffer::beginsWithBond, true>},
        {U"beginsWithBond=false", setFlag<&Buffer::beginsWithBond, false>},
        {U"parenthesisLevel++", changeParenthesisLevel<1>},
        {U"parenthesisLevel--", changeParenthesisLevel<-1>},
        {U"r=", setField<&Buffer::r>},
        {U"rdt=", setField<&Buffer::rdt>},
        {U"rd=", setField<&Buffer::rd>},
        {U"rqt=", setField<&Buffer::rqt>},
        {U"rq=", setField<&Buffer::rq>},
        {U"comma", comma},
        {U"operator", operatorSign},
        {U"state of aggregation", [](const ActionContext& c) { return stateOfAggregation(c, false); }},
        {U"oxidation-output", oxidationOutput},
        {U"frac-output", pairOutput<Out::FracCe>},
        {U"overset-output", pairOutput<Out::Overset>},
        {U"underset-output", pairOutput<Out::Underset>},
        {U"underbrace-output", pairOutput<Out::Underbrace>},
        {U"color-output", [](const ActionContext& c) { return colored(c, formulaMachine); }},
    };
    return table;
}

// --- Actions of the other machines ---

OutList textOutput(const ActionContext& c)
{
    if (!c.buffer.text)
        return {};
    OutList result{Out::Text{*c.buffer.text}};
    c.buffer.clear();
    return result;
}

OutList texMathOutput(const ActionContext& c)
{
    if (!c.buffer.o)
        return {};
    OutList result{Out::TexMath{*c.buffer.o}};
    c.buffer.clear();
    return result;
}

OutList commaDecimal(const ActionContext&)
{
    return {mark(U"commaDecimal")};
}

// A quantity's units: before and after a "/", as a fraction for "//"; or a
// product of units.
OutList unitOutput(const ActionContext& c)
{
    Buffer& f = c.buffer;
    // Braces come off before the degree signs are rewritten, since the rewritten form brings in
    // braces of its own.
    if (f.d)
        f.d = replaceDegreeSigns(unbraced(*f.d));
    if (f.q)
        f.q = unbraced(*f.q);
    OutList result;
    // A present q, even an empty one, means a quotient. Without it the text in d is read by "pu-2"
    // as a product.
    if (f.q) {
        f.q = replaceDegreeSigns(*f.q);
        OutList numerator = runOn(f.d, unitMachine, c.budget);
        OutList denominator = runOn(f.q, unitMachine, c.budget);
        if (f.o == U"//") {
            result.push_back(Out::PuFrac{std::move(numerator), std::move(denominator)});
        } else {
            // Counted before the numerator is moved into result, as the move would spoil its size.
            // At most one item on each side gives a tight "/"; two or more on either side give " /
            // ".
            const bool single = numerator.size() <= 1 && denominator.size() <= 1;
            result = std::move(numerator);
            result.push_back(mark(single ? U"/" : U" / "));
            append(result, std::move(denominator));
        }
    } else {
        result = runOn(f.d, U"pu-2", c.budget);
    }
    f.clear();
    return result;
}

// The sign group of a number: "+-" and "+/-" as a plus-minus sign, any other
// as written.
OutList signItems(const Match& m)
{
    const std::optional<Name> sign = m.element(0);
    // The space after \pm ends the control word, so a letter that follows is not read as part of
    // its name. An absent sign equals neither text and gives no item.
    if (sign == U"+-" || sign == U"+/-")
        return {tex(U"\\pm ")};
    if (const std::optional<Name> written = m.nonEmptyElement(0))
        return {tex(*written)};
    return {};
}

// A number with an uncertainty and a power of ten: 1.5e-3, 1.5(2) x 10^3.
OutList exponentNumber(const ActionContext& c)
{
    const Match& m = c.match;
    OutList result = signItems(m);
    // The elements are used by position: 0 is the sign, 1 the number, 2 the uncertainty, 3 or 4
    // the multiplication marker and 5 the exponent. So 1.5e-3 gives 1.5, the mark "cdot" and
    // 10^{-3}, while a number with no marker returns before the power.
    if (const std::optional<Name> number = m.nonEmptyElement(1)) {
        append(result, run(*number, U"pu-9,9", c.budget));
        if (const std::optional<Name> uncertainty = m.nonEmptyElement(2)) {
            // With a decimal mark the uncertainty is read like a number; otherwise it goes out as
            // it stands, without grouping.
            if (uncertainty->find_first_of(U",.") != Name::npos)
                append(result, run(*uncertainty, U"pu-9,9", c.budget));
            else
                result.push_back(tex(*uncertainty));
        }
        std::optional<Name> marker = m.nonEmptyElement(4);
        if (!marker)
            marker = m.nonEmptyElement(3);
        if (!marker)
            return result;
        // This is a view into marker, which must outlive it. After trimming, "e" and text that
        // starts with "*" give a dot, and other markers a times sign.
        NameView trimmed = *marker;
        while (!trimmed.empty() && isWhiteSpace(trimmed.front()))
            trimmed.remove_prefix(1);
        while (!trimmed.empty() && isWhiteSpace(trimmed.back()))
            trimmed.remove_suffix(1);
        result.push_back(mark(trimmed == U"e" || trimmed.starts_with(U"*") ? U"cdot" : U"times"));
    } else if (!m.nonEmptyElement(3)) {
        // With no number, a present element 3 still leads to the power alone, such as 10^{3}. With
        // neither, only the sign is left to return.
        return result;
    }
    result.push_back(tex(U"10^{" + m.element(5).value_or(Name()) + U"}"));
    return result;
}

// A number raised to a power: 10^3, -2^{-1}.
OutList numberPower(const ActionContext& c)
{
    const Match& m = c.match;
    OutList result = signItems(m);
    // Only the base goes through "pu-9,9". The exponent is put in braces as it stands, so that TeX
    // raises all of its characters.
    append(result, runOn(m.element(1), U"pu-9,9", c.budget));
    result.push_back(tex(U"^{" + m.element(2).value_or(Name()) + U"}"));
    return result;
}

OutList unitPartOutput(const ActionContext& c)
{
    OutList result;
    if (c.buffer.rm) {
        // A unit wholly in braces is read again as a unit expression of its own. Something like
        // {a}b leaves a remainder and goes out unchanged as one item.
        const std::optional<Matched> braced = match(U"{(...)}", *c.buffer.rm);
        if (braced && braced->remainder.empty())
            result = run(braced->match.text(), unitMachine, c.budget);
        else
            result.push_back(Out::Rm{*c.buffer.rm});
    }
    c.buffer.clear();
    return result;
}

// The type "output" stands for different functions here, which is why findAction needs the
// machine's name as well. The "ce" table is copied from formulaActions when this one is first
// built.
const NameMap<NameMap<ActionFunction>>& machineActions()
{
    static const NameMap<NameMap<ActionFunction>> table{
        {U"ce", formulaActions()},
        {U"text", {{U"output", textOutput}}},
        {U"tex-math", {{U"output", texMathOutput}}},
        {U"tex-math tight",
         {
             {U"output", texMathOutput},
             {U"tight operator",
              [](const ActionContext& c) -> OutList {
                  // Built by appending: GCC 12 warns wrongly on "{" + text.
                  Name braced(1, U'{');
                  // In TeX a braced operator is an ordinary atom and gets no operator spacing, so
                  // "=" is appended as {=}.
                  braced += c.match.text();
                  braced += U'}';
                  appendTo(c.buffer.o, braced);
                  return {};
              }},
         }},
        {U"pq",
         {
             {U"state of aggregation", [](const ActionContext& c) { return stateOfAggregation(c, true); }},
             {U"color-output", [](const ActionContext& c) { return colored(c, U"pq"); }},
         }},
        {U"bd", {{U"color-output", [](const ActionContext& c) { return colored(c, U"bd"); }}}},
        {U"oxidation",
         {{U"roman-numeral", [](const ActionContext& c) -> OutList { return {Out::RomanNumeral{c.match.text()}}; }}}},
        {U"9,9", {{U"comma", commaDecimal}}},
        {U"pu-9,9",
         {
             {U"comma", commaDecimal},
             {U"output-0", [](const ActionContext& c) { return groupDigits(c.buffer, NumberPart::integer); }},
             {U"output-o", [](const ActionContext& c) { return groupDigits(c.buffer, NumberPart::fraction); }},
         }},
        {U"pu",
         {
             {U"output", unitOutput},
             {U"space", [](const ActionContext&) -> OutList { return {mark(U"pu-space-1")}; }},
             {U"operator", operatorSign},
             {U"enumber", exponentNumber},
             {U"number^", numberPower},
         }},
        {U"pu-2",
         {
             {U"output", unitPartOutput},
             {U"space", [](const ActionContext&) -> OutList { return {mark(U"pu-space-2")}; }},
             {U"cdot", [](const ActionContext&) -> OutList { return {mark(U"tight cdot")}; }},
             {U"^(-1)",
              [](const ActionContext& c) -> OutList {
                  // The exponent joins the unit in rm, so both go out together: s and a match of
                  // -1 give s^{-1}.
                  appendTo(c.buffer.rm, U"^{" + c.match.text() + U"}");
                  return {};
              }},
         }},
    };
    return table;
}

}  // namespace

ActionFunction findAction(NameView machine, NameView type)
{
    // A machine without a table of its own, or whose table lacks the type, falls through to the
    // generic actions. A type found in neither gives nullptr, which the caller must test before
    // calling.
    if (const NameMap<ActionFunction>* own = lookup(machineActions(), machine)) {
        if (const ActionFunction* action = lookup(*own, type))
            return *action;
    }
    const ActionFunction* generic = lookup(genericActions(), type);
    return generic ? *generic : nullptr;
}

}  // namespace verrin::math::chemistry
