// The command set: what each control sequence becomes in the node tree, and
// the argument readers that commands and scripts share.

#include "math/Parser.h"

#include "math/NameTables.h"
#include "math/ParserGuards_p.h"
#include "math/ParserText_p.h"
#include "math/SymbolTables.h"

#include "base/UnicodeText.h"

#include <algorithm>

namespace verrin::math {

namespace {

// The view points at the by-value parameter, so it must not outlive this call; converting to a
// QString here gives the caller its own text.
QString text(char32_t c)
{
    return toQString(NameView(&c, 1));
}

// Shared by \bmod, \mod and \pmod so that the word is the same operator in all three. The last
// value, false, matches what parseCommand gives ordinary function names; limit functions leave it
// empty instead.
Node modOperator()
{
    return Node::Op{QStringLiteral("mod"), true, false};
}

// The first list is taken by value and grown in place, so a temporary can be passed without
// another copy, while the second is left untouched.
NodeList joined(NodeList first, const NodeList& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The TeX logo's letters, which the LaTeX and KaTeX logos end with.
NodeList texLetters()
{
    return {Node::Text{QStringLiteral("T"), TextFont::roman}, Node::Space{-0.1667},
            Node::Raised{-0.2155, {Node::Text{QStringLiteral("E"), TextFont::roman}}}, Node::Space{-0.125},
            Node::Text{QStringLiteral("X"), TextFont::roman}};
}

// For \LaTeX this gives L, a kern of -0.3, an A at 0.7 size raised by 0.205, a kern of -0.15 and
// then the TeX letters. The outer group makes the whole logo one ordinary atom, so a script after
// it applies to all of it.
NodeList logo(const char16_t* first, double kern)
{
    return {Node::Group{joined({Node::Text{QString::fromUtf16(first), TextFont::roman}, Node::Space{kern},
                                Node::Raised{0.205, {Node::Sized{0.7, {Node::Text{QStringLiteral("A"),
                                                                                    TextFont::roman}}}}},
                                Node::Space{-0.15}},
                               texLetters()),
                        Kind::ord}};
}

// Shown names of the limit functions written as one word.
QString limitFunctionText(NameView name)
{
    static const NameMap<QString> spaced{
        {U"liminf", QStringLiteral("lim inf")},   {U"limsup", QStringLiteral("lim sup")},
        {U"injlim", QStringLiteral("inj lim")},   {U"projlim", QStringLiteral("proj lim")},
        {U"argmax", QStringLiteral("arg max")},   {U"argmin", QStringLiteral("arg min")},
    };
    // Only names shown with a space need an entry; the others, such as a plain lim, are shown
    // exactly as typed.
    if (const QString* shown = lookup(spaced, name))
        return *shown;
    return toQString(name);
}

// Covers the C0 range, DEL and the C1 range. \char uses it to refuse codes that have no visible
// form.
bool isControlCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Returns -1 for anything that is not a digit in the given radix, which is how \char finds the end
// of its number.
int digitValue(char32_t c, int radix)
{
    int value = -1;
    if (c >= U'0' && c <= U'9')
        value = int(c - U'0');
    else if (radix == 16 && c >= U'a' && c <= U'f')
        value = int(c - U'a') + 10;
    else if (radix == 16 && c >= U'A' && c <= U'F')
        value = int(c - U'A') + 10;
    // The range test also settles octal: '9' gives 9, which is not below 8, so it becomes -1, and
    // the initial -1 passes through unchanged.
    return value < radix ? value : -1;
}

// A \genfrac delimiter: none, a delimiter token, a delimiter's name, or the
// text itself.
std::optional<QString> fractionDelimiter(NameView written)
{
    // An empty argument and the TeX null delimiter "." both mean that this side has no delimiter.
    if (written.empty() || written == U".")
        return std::nullopt;
    if (const QString* entry = lookup(delimiterTable(), written))
        return *entry;
    // A name may be written without its backslash, so langle is tried a second time as \langle
    // before the text is taken literally.
    Name command(1, U'\\');
    command += written;
    if (const QString* entry = lookup(delimiterTable(), command))
        return *entry;
    return toQString(written);
}

// A \genfrac thickness draws the bar unless it is a zero such as "0pt".
bool fractionRule(NameView thickness)
{
    // An empty thickness means the default bar, and a text that does not begin with 0 is not
    // examined further.
    if (thickness.empty() || thickness.front() != U'0')
        return true;
    // Digits and points are kept and the unit falls away: "0pt" leaves "0" and drops the bar,
    // while "0.4pt" leaves "0.4" and keeps it. A number that cannot be read keeps the bar too.
    Name number;
    for (const char32_t c : thickness) {
        if (isDigit(c) || c == U'.')
            number += c;
    }
    const std::optional<double> value = readDecimal(number);
    return !value || *value != 0;
}

// Only the letters A to Z change. It turns \Bra, \Ket and \Braket into the names that the bars
// handler tests for.
Name asciiLowercased(NameView name)
{
    Name lower(name);
    for (char32_t& c : lower) {
        if (c >= U'A' && c <= U'Z')
            c += U'a' - U'A';
    }
    return lower;
}

}  // namespace

// The built-in commands whose names no table holds, each a handler given the
// parser and the command's name.
struct Parser::Commands {
    using Handler = NodeList (*)(Parser&, NameView);
    // parseCommand asks this table only after the symbol, operator, accent, spacing, style,
    // alphabet and size tables, so a name present in one of those never reaches its handler here.
    static const NameMap<Handler>& table();

    // Consumes nothing, so whatever follows the command stays in the source and is parsed as
    // ordinary input.
    static NodeList nothing(Parser&, NameView) { return {}; }
    static NodeList fraction(Parser& p, NameView name);
    static NodeList genfrac(Parser& p, NameView);
    static NodeList sqrt(Parser& p, NameView);
    static NodeList overline(Parser& p, NameView) { return {Node::Overline{p.parseArgument()}}; }
    static NodeList underline(Parser& p, NameView) { return {Node::Underline{p.parseArgument()}}; }
    static NodeList overUnderSet(Parser& p, NameView name);
    static NodeList stackrel(Parser& p, NameView);
    // The two names routed here differ in their first letter, which is enough to tell the over
    // form from the under form.
    static NodeList segment(Parser& p, NameView name) { return {Node::Segment{p.parseArgument(), name[0] == U'o'}}; }
    static NodeList operatorName(Parser& p, NameView name);
    static NodeList bmod(Parser&, NameView) { return {Node::Group{{modOperator()}, Kind::bin}}; }
    static NodeList mod(Parser& p, NameView);
    static NodeList pmod(Parser& p, NameView);
    static NodeList pod(Parser& p, NameView);
    static NodeList limitVariant(Parser& p, NameView name);
    static NodeList left(Parser& p, NameView) { return {p.parseLeftRight()}; }
    static NodeList strayDelimiter(Parser& p, NameView name);
    static NodeList bars(Parser& p, NameView name);
    // Goes through parseCommand again with the lowercase name, so the capital forms give the same
    // nodes as the small ones at the cost of one more level of nesting.
    static NodeList capitalBars(Parser& p, NameView name) { return p.parseCommand(asciiLowercased(name)); }
    static NodeList boxed(Parser& p, NameView) { return {Node::Boxed{p.parseArgument()}}; }
    static NodeList fbox(Parser& p, NameView) { return {Node::Boxed{p.parseTextArgument(TextFont::roman)}}; }
    static NodeList phantom(Parser& p, NameView name);
    static NodeList mathstrut(Parser&, NameView);
    static NodeList smash(Parser& p, NameView);
    static NodeList lap(Parser& p, NameView name);
    static NodeList cancel(Parser& p, NameView name);
    static NodeList vcenter(Parser& p, NameView) { return {Node::Centered{p.parseArgument()}}; }
    static NodeList raisebox(Parser& p, NameView);
    static NodeList reflectbox(Parser& p, NameView) { return {Node::Reflected{p.parseTextArgument(TextFont::roman)}}; }
    static NodeList mathreflectbox(Parser& p, NameView) { return {Node::Reflected{p.parseArgument()}}; }
    static NodeList mathchoice(Parser& p, NameView);
    static NodeList phase(Parser& p, NameView) { return {Node::Phase{p.parseArgument()}}; }
    static NodeList angl(Parser& p, NameView) { return {Node::ActuarialAngle{p.parseArgument()}}; }
    static NodeList angln(Parser& p, NameView);
    static NodeList textcolor(Parser& p, NameView);
    static NodeList colorbox(Parser& p, NameView);
    static NodeList fcolorbox(Parser& p, NameView);
    static NodeList space(Parser& p, NameView name);
    static NodeList rule(Parser& p, NameView);
    static NodeList verb(Parser& p, NameView);
    static NodeList url(Parser& p, NameView) { return {Node::Text{toQString(p.readArgumentText()), TextFont::mono}}; }
    static NodeList linked(Parser& p, NameView);
    static NodeList character(Parser& p, NameView);
    static NodeList tex(Parser&, NameView) { return {Node::Group{texLetters(), Kind::ord}}; }
    static NodeList latex(Parser&, NameView) { return logo(u"L", -0.3); }
    static NodeList katex(Parser&, NameView) { return logo(u"K", -0.17); }
    static NodeList negation(Parser& p, NameView);
    static NodeList negatedRelation(Parser& p, NameView name);
    static NodeList begin(Parser& p, NameView) { return {p.parseEnvironment(p.readArgumentText())}; }
    static NodeList skipArgument(Parser& p, NameView);
    static NodeList substack(Parser& p, NameView);
    static NodeList tag(Parser& p, NameView);
    static NodeList def(Parser& p, NameView name);
    static NodeList newcommand(Parser& p, NameView name);
    static NodeList let(Parser& p, NameView name);
};

// Tries the tables in a fixed order and the first match wins, so moving a lookup can change what a
// name means when two tables hold it. Macros are not expanded here: a caller that wants them, as
// parseArgument does, must call expandMacro first. A command reads its own arguments from the
// source, and the result may hold no node, one or several.
NodeList Parser::parseCommand(NameView name)
{
    // Held for the whole call because handlers come back into parseArgument and parseCommand; each
    // command therefore counts towards the nesting bound while its arguments are being read.
    const Level level(*this);
    if (const Symbol* symbol = lookup(symbolTable(), name))
        return {Node::Char{toQString(applyAlphabet(symbol->text, m_alphabet)), symbol->kind}};
    if (const BigOperator* op = lookup(bigOperatorTable(), name))
        return {Node::Op{op->text, false, op->limits}};
    if (functionNames().find(name) != functionNames().end())
        return {Node::Op{toQString(name), true, false}};
    // Limit functions leave the limits value empty, where the ordinary functions above set it to
    // false and so rule limits out.
    if (limitFunctionNames().find(name) != limitFunctionNames().end())
        return {Node::Op{limitFunctionText(name), true, std::nullopt}};
    if (const AccentMark* accent = lookup(accentTable(), name))
        return {Node::Accent{accent->character, parseArgument(), accent->stretchy}};
    if (const WideMark* wide = lookup(wideAccentTable(), name))
        return {Node::Wide{wide->character, parseArgument(), wide->over}};
    if (const QString* arrow = lookup(extensibleArrowTable(), name)) {
        // The bracketed text comes first in the source but last in the node, so both arguments are
        // read into locals in source order before the node is built.
        std::optional<NodeList> under = parseOptionalArgument();
        NodeList over = parseArgument();
        return {Node::Arrow{*arrow, std::move(over), std::move(under)}};
    }
    if (name == U"ce" || name == U"pu")
        return parseChemistryCommand(name == U"pu" ? Units::yes : Units::no);
    if (name == U"tripledash") {
        // Written as TeX and run through a nested parser, the same route that the output of \ce
        // takes, so its spacing and text commands need no special nodes here.
        static constexpr NameView dash = U"{\\vphantom{-}\\raisebox{2.56mu}{$\\mkern2mu\\tiny\\text{-}\\mkern1mu"
                                         U"\\text{-}\\mkern1mu\\text{-}\\mkern2mu$}}";
        return parseNested(dash, m_source.lastOrigin());
    }
    if (const double* width = lookup(spacingTable(), name))
        return {Node::Space{*width}};
    if (const Style* style = lookup(styleTable(), name))
        return {Node::StyleSwitch{*style}};
    if (const Alphabet* alphabet = lookup(alphabetTable(), name)) {
        // The guard must exist before the alphabet changes, since it has to bring the old one back
        // once the argument is parsed, even when parsing throws. The switch commands below take no
        // guard because their effect has to outlast this call.
        const KeepAlphabet keepAlphabet(*this);
        m_alphabet = *alphabet;
        return {Node::Group{parseArgument(), Kind::ord}};
    }
    if (const Alphabet* alphabet = lookup(alphabetSwitchTable(), name)) {
        m_alphabet = *alphabet;  // until the end of the list, which restores the alphabet
        return {};
    }
    if (const TextFont* font = lookup(textFontTable(), name))
        return parseTextArgument(*font);
    if (const Kind* kind = lookup(classTable(), name))
        return {Node::Group{parseArgument(), *kind}};
    // A trailing l, r or m on a size command picks the class of the delimiter: \bigl is big with
    // an opening class, \bigr a closing one, \bigm a relation, and plain \big is ordinary. An
    // empty name gives 0, which matches no suffix.
    const char32_t suffix = name.empty() ? 0 : name.back();
    const bool sized = suffix == U'l' || suffix == U'r' || suffix == U'm';
    // The suffix is cut off only for this lookup. A name that merely ends in one of these letters,
    // such as angl, is looked up as "ang", finds no size and goes on to the handlers below with
    // its full name.
    if (const int* size = lookup(bigSizeTable(), sized ? name.substr(0, name.size() - 1) : name)) {
        const Kind kind = suffix == U'l' ? Kind::open : suffix == U'r' ? Kind::close : suffix == U'm' ? Kind::rel
                                                                                                        : Kind::ord;
        return {Node::Big{readDelimiter(), kind, *size}};
    }
    if (const Commands::Handler* handler = lookup(Commands::table(), name))
        return (*handler)(*this, name);
    // A control symbol that no table claims shows its own character, while an unknown name made of
    // letters becomes the error node below.
    if (name.size() == 1 && !isAlphabetic(name[0]))
        return {characterNode(name[0])};
    return {Node::Error{QStringLiteral("\\") + toQString(name)}};
}

// Reads one TeX argument: a braced group, a single command with its own arguments, or a single
// character. In \frac12 the first call takes 1 and the second takes 2.
NodeList Parser::parseArgument()
{
    // Loops because an expanded macro leaves its replacement to be read from the source: the
    // argument is then whatever that text starts with, which may be another macro or nothing at
    // all.
    for (;;) {
        skipBlanks();
        const char32_t c = m_source.peek();
        // These marks belong to the enclosing list, so they are left unread and the argument is
        // empty. In {\frac a} the denominator meets the closing brace, and consuming it here would
        // leave the outer group open.
        if (c == SourceBuffer::endOfSource || c == U'&' || c == U'^' || c == U'_' || c == U'}')
            return {};
        m_source.advance();
        if (c == U'\\') {
            const Name name = readCommandName();
            if (expandMacro(name))
                continue;
            return parseCommand(name);
        }
        if (c == U'{')
            return parseList({Stop::brace}).nodes;
        return {characterNode(c)};
    }
}

// Absent and empty are different results: without a bracket there is no value, while [] gives an
// empty list. Blanks before the argument are consumed in both cases.
std::optional<NodeList> Parser::parseOptionalArgument()
{
    skipBlanks();
    if (m_source.peek() != U'[')
        return std::nullopt;
    m_source.advance();
    return parseList({Stop::bracket}).nodes;
}

// Used for typed characters and for those made by \char and \not, so all get the same class and
// alphabet. The alphabet is applied only to characters without a listed kind; operators, relations
// and punctuation listed there keep their own shape.
Node Parser::characterNode(char32_t c) const
{
    // The typed asterisk and hyphen are replaced by the mathematical signs U+2217 and U+2212 and
    // made binary before the table of kinds is asked.
    if (c == U'*')
        return Node::Char{QString(QChar(0x2217)), Kind::bin};
    if (c == U'-')
        return Node::Char{QString(QChar(0x2212)), Kind::bin};
    const NameView typed(&c, 1);
    if (const Kind* kind = lookup(characterKinds(), typed)) {
        if (*kind != Kind::op)
            return Node::Char{text(c), *kind};
        // Integral signs rule limits out, so their scripts go to the side; other operator
        // characters leave the limits value empty.
        const bool integral = integralCharacters().find(typed) != integralCharacters().end();
        return Node::Op{text(c), false, integral ? std::optional(false) : std::nullopt};
    }
    return Node::Char{text(applyAlphabet(c, m_alphabet)), Kind::ord};
}

// Reads text rather than math: blanks inside the braces are kept and only a few commands have a
// meaning. The result alternates text nodes in the given font with groups for $...$ and with the
// nodes of nested font commands.
NodeList Parser::parseTextArgument(TextFont font)
{
    skipBlanks();
    if (m_source.atEnd())
        return {};
    const char32_t first = m_source.next();
    // Without a brace the argument is exactly one character, taken as it stands.
    if (first != U'{')
        return {Node::Text{text(first), font}};
    NodeList list;
    // Collects characters until something that is not plain text arrives. It must be flushed
    // before any other node is added, or the order would change: "if $n$ odd" becomes the text "if
    // ", a group for n and the text " odd".
    Name run;
    // Counts inner braces, which are dropped from the text but must be matched to find the end: in
    // {a{b}c} the first closing brace brings the count back to 0 and the second one ends the
    // argument, leaving "abc".
    int nesting = 0;
    // The end of the source closes the argument as well, so a missing brace keeps the text read so
    // far.
    while (!m_source.atEnd()) {
        const char32_t c = m_source.next();
        if (c == U'$') {
            appendTextRun(run, list, font);
            // Math that fails inside text is left out; the text goes on from
            // where the math stopped.
            try {
                list.push_back(Node::Group{parseList({Stop::dollar}).nodes, Kind::ord});
            } catch (const MathError&) {
            }
        } else if (c == U'\\' && m_source.atEnd()) {
            // A backslash with nothing after it cannot start a command and is kept as a character.
            run += c;
        } else if (c == U'\\') {
            // A name that matches none of the branches below adds nothing to the text, yet a
            // braced argument after it is still read as text: \foo{b} leaves "b".
            const Name name = readCommandName();
            if (name.size() == 1 && NameView(U"{}$%&_#").find(name[0]) != NameView::npos) {
                run += name[0];
            } else if (name == U" " || name == U"," || name == U";" || name == U"quad") {
                // These spaces all become one ordinary space, whatever width they have in math.
                run += U' ';
            } else if (name == U"textbackslash") {
                run += U'\\';
            } else if (name == U"textasciitilde") {
                run += U'~';
            } else if (name == U"textasciicircum") {
                run += U'^';
            } else if (const Symbol* symbol = lookup(symbolTable(), name)) {
                // Symbols join the run as characters, without the class or alphabet that
                // parseCommand would give them in math.
                run += symbol->text;
            } else if (lookup(textFontTable(), name)) {
                // A nested font command reads its own argument and returns finished text nodes, so
                // the run in the outer font is closed first and a new one begins after it.
                appendTextRun(run, list, font);
                NodeList nested = parseCommand(name);
                list.insert(list.end(), nested.begin(), nested.end());
            }
        } else if (c == U'~') {
            // A tie is a no-break space, as in TeX.
            run += U'\u00A0';
        } else if (c == U'{') {
            ++nesting;
        } else if (c == U'}') {
            if (nesting == 0)
                break;
            --nesting;
        } else {
            run += c;
        }
    }
    appendTextRun(run, list, font);
    return list;
}

// Collects the parts between \left and \right, so there is always one part more than there are
// middle delimiters: \left( a \middle| b \right) gives the parts a and b and one middle.
Node Parser::parseLeftRight()
{
    const std::optional<QString> left = readDelimiter();
    std::vector<NodeList> parts;
    std::vector<std::optional<QString>> middles;
    for (;;) {
        List part = parseList({Stop::right, Stop::middle});
        parts.push_back(std::move(part.nodes));
        // Any stop but \middle ends the loop, so a formula that runs out before \right still gives
        // a delimited node with the parts read so far.
        if (part.stop != Stop::middle)
            break;
        // Copied at once, because parsing the next part may meet another \middle and replace the
        // stored delimiter.
        middles.push_back(m_middle);
    }
    // The closing delimiter still stands in the source when the last part stops, so it can be read
    // only after the loop.
    return Node::Delimited{left, std::move(parts), std::move(middles), readDelimiter()};
}

// Built-in commands

const NameMap<Parser::Commands::Handler>& Parser::Commands::table()
{
    // Built on the first call and shared by all parsers afterwards. Several names share a handler,
    // which tells them apart by the name passed to it, so adding a name here may require a case in
    // that handler.
    static const NameMap<Handler> handlers{
        {U"frac", fraction},
        {U"dfrac", fraction},
        {U"tfrac", fraction},
        {U"cfrac", fraction},
        {U"binom", fraction},
        {U"dbinom", fraction},
        {U"tbinom", fraction},
        {U"genfrac", genfrac},
        {U"sqrt", sqrt},
        {U"overline", overline},
        {U"underline", underline},
        {U"underbar", underline},
        {U"overset", overUnderSet},
        {U"underset", overUnderSet},
        {U"stackrel", stackrel},
        {U"overlinesegment", segment},
        {U"underlinesegment", segment},
        {U"operatorname", operatorName},
        {U"operatornamewithlimits", operatorName},
        {U"bmod", bmod},
        {U"mod", mod},
        {U"pmod", pmod},
        {U"pod", pod},
        {U"varliminf", limitVariant},
        {U"varlimsup", limitVariant},
        {U"varinjlim", limitVariant},
        {U"varprojlim", limitVariant},
        {U"left", left},
        {U"middle", strayDelimiter},
        {U"right", strayDelimiter},
        {U"set", bars},
        {U"Set", bars},
        {U"bra", bars},
        {U"ket", bars},
        {U"braket", bars},
        {U"Bra", capitalBars},
        {U"Ket", capitalBars},
        {U"Braket", capitalBars},
        {U"boxed", boxed},
        {U"fbox", fbox},
        {U"phantom", phantom},
        {U"hphantom", phantom},
        {U"vphantom", phantom},
        {U"mathstrut", mathstrut},
        {U"smash", smash},
        {U"rlap", lap},
        {U"mathrlap", lap},
        {U"llap", lap},
        {U"mathllap", lap},
        {U"clap", lap},
        {U"mathclap", lap},
        {U"cancel", cancel},
        {U"sout", cancel},
        {U"bcancel", cancel},
        {U"xcancel", cancel},
        {U"vcenter", vcenter},
        {U"raisebox", raisebox},
        {U"reflectbox", reflectbox},
        {U"mathreflectbox", mathreflectbox},
        {U"mathchoice", mathchoice},
        {U"phase", phase},
        {U"angl", angl},
        {U"angln", angln},
        {U"textcolor", textcolor},
        {U"colorbox", colorbox},
        {U"fcolorbox", fcolorbox},
        {U"color", nothing},
        {U"hspace", space},
        {U"hskip", space},
        {U"kern", space},
        {U"mkern", space},
        {U"mskip", space},
        {U"mspace", space},
        {U"rule", rule},
        {U"verb", verb},
        {U"url", url},
        {U"href", linked},
        {U"htmlClass", linked},
        {U"htmlId", linked},
        {U"htmlData", linked},
        {U"htmlStyle", linked},
        {U"char", character},
        {U"TeX", tex},
        {U"LaTeX", latex},
        {U"KaTeX", katex},
        {U"not", negation},
        {U"ngeqq", negatedRelation},
        {U"nleqq", negatedRelation},
        {U"nsubseteqq", negatedRelation},
        {U"nsupseteqq", negatedRelation},
        {U"begin", begin},
        {U"end", skipArgument},
        {U"substack", substack},
        {U"tag", tag},
        {U"label", skipArgument},
        {U"ref", skipArgument},
        {U"eqref", skipArgument},
        {U"hypertarget", skipArgument},
        {U"def", def},
        {U"gdef", def},
        {U"edef", def},
        {U"xdef", def},
        {U"newcommand", newcommand},
        {U"renewcommand", newcommand},
        {U"providecommand", newcommand},
        {U"let", let},
        {U"futurelet", let},
        // Names that act in the list parser or at the start of a table row,
        // and reach this table only in argument position, and names with no
        // effect on a formula.
        {U"global", nothing},
        {U"long", nothing},
        {U"expandafter", nothing},
        {U"noexpand", nothing},
        {U"endgroup", nothing},
        {U"nonumber", nothing},
        {U"notag", nothing},
        {U"relax", nothing},
        {U"displaybreak", nothing},
        {U"allowbreak", nothing},
        {U"nobreak", nothing},
        {U"protect", nothing},
        {U"strut", nothing},
        {U"/", nothing},
        {U"-", nothing},
        {U"limits", nothing},
        {U"nolimits", nothing},
        {U"displaylimits", nothing},
        {U"hline", nothing},
        {U"hdashline", nothing},
        {U"cr", nothing},
        {U"newline", nothing},
        {U"over", nothing},
        {U"atop", nothing},
        {U"choose", nothing},
        {U"brack", nothing},
        {U"brace", nothing},
        {U"\\", nothing},
        {U"", nothing},
    };
    return handlers;
}

NodeList Parser::Commands::fraction(Parser& p, NameView name)
{
    // An optional argument, such as the alignment in \cfrac[l], is consumed and has no effect;
    // left in the source, its bracket would be taken for the numerator.
    p.readOptionalText();
    NodeList num = p.parseArgument();
    NodeList den = p.parseArgument();
    if (name == U"cfrac") {
        // A rule of width 0 and height 1.2, lowered by 0.36, is an invisible strut: it keeps the
        // numerators of a continued fraction from falling below a common height. The negative
        // space after the fraction is a separate node.
        num.insert(num.begin(), Node::Rule{0, 1.2, -0.36});
        return {Node::Fraction{std::move(num), std::move(den), true, Style::display, std::nullopt, std::nullopt},
                Node::Space{-0.12}};
    }
    // The first letter decides the style: d for display, t for text, and otherwise none, as for
    // \frac and \binom, where the fraction sets no style of its own. \cfrac has already returned.
    const std::optional<Style> style = name[0] == U'd' ? std::optional(Style::display)
        : name[0] == U't'                               ? std::optional(Style::text)
                                                        : std::nullopt;
    // Covers \binom, \dbinom and \tbinom: a fraction without a bar between parentheses.
    if (name.ends_with(U"binom"))
        return {Node::Fraction{std::move(num), std::move(den), false, style, QStringLiteral("("),
                               QStringLiteral(")")}};
    return {Node::Fraction{std::move(num), std::move(den), true, style, std::nullopt, std::nullopt}};
}

// The first four arguments are read as raw text and only the last two as math, in the order TeX
// gives them: left, right, thickness, style, numerator, denominator.
NodeList Parser::Commands::genfrac(Parser& p, NameView)
{
    const Name left = p.readArgumentText();
    const Name right = p.readArgumentText();
    const Name thickness = p.readArgumentText();
    const Name style = p.readArgumentText();
    NodeList num = p.parseArgument();
    NodeList den = p.parseArgument();
    // Only 0 to 3 name a style. The range is tested on the wide integer before it is narrowed, so
    // an empty, unreadable or huge number leaves the style unset.
    const std::optional<long long> rawStyle = readInteger(trimmedText(style));
    return {Node::Fraction{std::move(num), std::move(den), fractionRule(trimmedText(thickness)),
                           rawStyle && *rawStyle >= 0 && *rawStyle <= 3 ? styleFromRaw(int(*rawStyle))
                                                                        : std::nullopt,
                           fractionDelimiter(trimmedText(left)), fractionDelimiter(trimmedText(right))}};
}

NodeList Parser::Commands::sqrt(Parser& p, NameView)
{
    // The degree precedes the body in the source but follows it in the node, hence the separate
    // reads.
    std::optional<NodeList> degree = p.parseOptionalArgument();
    NodeList body = p.parseArgument();
    return {Node::Radical{std::move(body), std::move(degree)}};
}

NodeList Parser::Commands::overUnderSet(Parser& p, NameView name)
{
    NodeList mark = p.parseArgument();
    NodeList base = p.parseArgument();
    // A base of one character passes its class on, so a marked relation is still spaced as a
    // relation; anything longer is ordinary. The pointer looks into the base list, so the class
    // must be read before that list is moved into the node.
    const auto* single = base.size() == 1 ? base.front().as<Node::Char>() : nullptr;
    const Kind kind = single ? single->kind : Kind::ord;
    if (name == U"overset")
        return {Node::Stack{std::move(base), std::move(mark), std::nullopt, kind}};
    return {Node::Stack{std::move(base), std::nullopt, std::move(mark), kind}};
}

// Unlike \overset, the result is a relation whatever the base is.
NodeList Parser::Commands::stackrel(Parser& p, NameView)
{
    NodeList over = p.parseArgument();
    NodeList base = p.parseArgument();
    return {Node::Stack{std::move(base), std::move(over), std::nullopt, Kind::rel}};
}

NodeList Parser::Commands::operatorName(Parser& p, NameView name)
{
    // The star must directly follow the name; it asks for limits, as the withlimits name does.
    const bool starred = p.m_source.peek() == U'*';
    if (starred)
        p.m_source.advance();
    const Name raw = p.readArgumentText();
    Name shown;
    // The name is raw text, not math: \, becomes a space and any other backslash is dropped, so
    // arg\,max shows as "arg max". The length test keeps a final backslash from looking past the
    // end.
    for (size_t k = 0; k < raw.size(); ++k) {
        if (raw[k] == U'\\' && k + 1 < raw.size() && raw[k + 1] == U',') {
            shown += U' ';
            ++k;
        } else if (raw[k] != U'\\') {
            shown += raw[k];
        }
    }
    const bool limits = starred || name.ends_with(U"limits");
    return {Node::Op{toQString(shown), true, limits ? std::nullopt : std::optional(false)}};
}

NodeList Parser::Commands::mod(Parser& p, NameView)
{
    return joined({Node::Space{0.667}, modOperator(), Node::Space{0.333}}, p.parseArgument());
}

// Gives a leading space, then "(mod" and the argument in parentheses. The closing parenthesis can
// be added only once the argument has been read.
NodeList Parser::Commands::pmod(Parser& p, NameView)
{
    NodeList nodes = joined({Node::Space{1}, Node::Char{QStringLiteral("("), Kind::open}, modOperator(),
                             Node::Space{0.333}},
                            p.parseArgument());
    nodes.push_back(Node::Char{QStringLiteral(")"), Kind::close});
    return nodes;
}

NodeList Parser::Commands::pod(Parser& p, NameView)
{
    NodeList nodes = joined({Node::Space{1}, Node::Char{QStringLiteral("("), Kind::open}}, p.parseArgument());
    nodes.push_back(Node::Char{QStringLiteral(")"), Kind::close});
    return nodes;
}

// Takes no argument: each name is the word lim with an underline, an overline or an arrow beneath
// it, right for \varinjlim and left for \varprojlim. The group makes the result an operator.
NodeList Parser::Commands::limitVariant(Parser&, NameView name)
{
    const Node lim = Node::Op{QStringLiteral("lim"), true, false};
    if (name == U"varliminf")
        return {Node::Group{{Node::Underline{{lim}}}, Kind::op}};
    if (name == U"varlimsup")
        return {Node::Group{{Node::Overline{{lim}}}, Kind::op}};
    const QString arrow(QChar(name == U"varinjlim" ? 0x2192 : 0x2190));
    return {Node::Group{{Node::Wide{arrow, {lim}, false}}, Kind::op}};
}

// Reached when \middle or \right is met as a plain command, for instance as an argument. The
// delimiter is still read, so it does not turn up again as a separate character, and an absent one
// shows nothing.
NodeList Parser::Commands::strayDelimiter(Parser& p, NameView name)
{
    const std::optional<QString> delimiter = p.readDelimiter();
    if (!delimiter)
        return {};
    return {Node::Char{*delimiter, name == U"right" ? Kind::close : Kind::rel}};
}

// \bra runs from an angle bracket to a bar, \ket from a bar to an angle bracket, \braket has both
// angle brackets and the set forms have braces. Bars at the top level of the argument become
// middle delimiters: \set{x|y} gives the parts x and y with one bar between them.
NodeList Parser::Commands::bars(Parser& p, NameView name)
{
    const QString bar = QStringLiteral("|");
    const QString langle(QChar(0x27E8));
    const QString rangle(QChar(0x27E9));
    const bool set = name == U"set" || name == U"Set";
    const QString left = set ? QStringLiteral("{") : name == U"ket" ? bar : langle;
    const QString right = set ? QStringLiteral("}") : name == U"bra" ? bar : rangle;
    std::vector<NodeList> parts = splitAtBars(p.parseArgument());
    // Needs at least one part even for an empty argument, because the subtraction is unsigned and
    // would wrap at zero.
    std::vector<std::optional<QString>> middles(parts.size() - 1, bar);
    return {Node::Delimited{left, std::move(parts), std::move(middles), right}};
}

NodeList Parser::Commands::phantom(Parser& p, NameView name)
{
    // The two flags say whether the width and the height count: both for \phantom, only the width
    // for \hphantom, only the height for \vphantom.
    return {Node::Phantom{p.parseArgument(), name != U"vphantom", name != U"hphantom"}};
}

NodeList Parser::Commands::mathstrut(Parser&, NameView)
{
    // Equals \vphantom applied to an opening parenthesis: its height without its width.
    return {Node::Phantom{{Node::Char{QStringLiteral("("), Kind::open}}, false, true}};
}

NodeList Parser::Commands::smash(Parser& p, NameView)
{
    // The optional argument is read and ignored, so \smash[b]{x} gives the same node as \smash{x}.
    p.readOptionalText();
    return {Node::Smash{p.parseArgument()}};
}

NodeList Parser::Commands::lap(Parser& p, NameView name)
{
    // Dropping the math prefix lets both spellings share the test below; either way the argument
    // is parsed as math.
    const NameView base = name.starts_with(U"math") ? name.substr(4) : name;
    const MathTable::Align align = base == U"rlap" ? MathTable::Align::left
        : base == U"llap"                          ? MathTable::Align::right
                                                   : MathTable::Align::center;
    return {Node::Lap{p.parseArgument(), align}};
}

NodeList Parser::Commands::cancel(Parser& p, NameView name)
{
    // \cancel and \sout get the upward stroke only, \bcancel the downward one only and \xcancel
    // both.
    const bool up = name != U"bcancel";
    const bool down = name == U"bcancel" || name == U"xcancel";
    return {Node::Cancel{p.parseArgument(), up, down}};
}

NodeList Parser::Commands::raisebox(Parser& p, NameView)
{
    // The amount comes before the text in the source, and an unreadable one leaves the text at its
    // normal height.
    const double amount = parseLength(p.readArgumentText(), BareUnit::point).value_or(0);
    return {Node::Raised{amount, p.parseTextArgument(TextFont::roman)}};
}

NodeList Parser::Commands::mathchoice(Parser& p, NameView)
{
    std::vector<NodeList> choices;
    // Exactly four arguments are read; missing ones become empty lists, so the node always has
    // four choices.
    for (int k = 0; k < 4; ++k)
        choices.push_back(p.parseArgument());
    return {Node::Choice{std::move(choices)}};
}

NodeList Parser::Commands::angln(Parser& p, NameView)
{
    // Built here instead of being parsed, so the current alphabet has to be applied to the n by
    // hand.
    return {Node::ActuarialAngle{{Node::Char{text(applyAlphabet(U'n', p.m_alphabet)), Kind::ord}}}};
}

NodeList Parser::Commands::textcolor(Parser& p, NameView)
{
    const std::optional<RGBA> color = p.readColor();
    NodeList body = p.parseArgument();
    // An unreadable colour does not lose the content: the body is parsed either way and shown as a
    // plain group.
    if (!color)
        return {Node::Group{std::move(body), Kind::ord}};
    return {Node::Color{*color, std::move(body)}};
}

NodeList Parser::Commands::colorbox(Parser& p, NameView)
{
    const std::optional<RGBA> color = p.readColor();
    NodeList body = p.parseTextArgument(TextFont::roman);
    if (!color)
        return {Node::Group{std::move(body), Kind::ord}};
    return {Node::ColorBox{*color, std::move(body)}};
}

NodeList Parser::Commands::fcolorbox(Parser& p, NameView)
{
    const std::optional<RGBA> frame = p.readColor();
    const std::optional<RGBA> background = p.readColor();
    NodeList body = p.parseTextArgument(TextFont::roman);
    // Both colours are needed for the coloured frame; if either is missing, the text falls back to
    // a plain box.
    if (!frame || !background)
        return {Node::Boxed{std::move(body)}};
    return {Node::FramedColorBox{*frame, *background, std::move(body)}};
}

NodeList Parser::Commands::space(Parser& p, NameView name)
{
    if (p.m_source.peek() == U'*')
        p.m_source.advance();
    // Accepts both \hspace{1em} and the bare form \kern1em.
    const Name length = p.m_source.peek() == U'{' ? p.readArgumentText() : p.readLengthText();
    // The names in m, \mkern, \mskip and \mspace, read a number without a unit as mu, the others
    // as points.
    const BareUnit unit = name[0] == U'm' ? BareUnit::mu : BareUnit::point;
    return {Node::Space{parseLength(length, unit).value_or(0)}};
}

NodeList Parser::Commands::rule(Parser& p, NameView)
{
    const double raise = parseLength(p.readOptionalText().value_or(Name()), BareUnit::point).value_or(0);
    const double width = parseLength(p.readArgumentText(), BareUnit::point).value_or(0);
    const double height = parseLength(p.readArgumentText(), BareUnit::point).value_or(0);
    // parseLength allows lengths down to -20 em, which suits the raise but not a size: a width of
    // -3 em becomes 0, and the rule then serves as a strut.
    return {Node::Rule{std::clamp(width, 0.0, 20.0), std::clamp(height, 0.0, 20.0), std::clamp(raise, -20.0, 20.0)}};
}

NodeList Parser::Commands::verb(Parser& p, NameView)
{
    if (p.m_source.peek() == U'*')
        p.m_source.advance();
    if (p.m_source.atEnd())
        return {};
    const char32_t delimiter = p.m_source.next();
    // For \verb|a_b| the rest begins with a_b|, the delimiter is found at 3, three characters are
    // shown and four are consumed. Without a second delimiter the search result is cut to the
    // length of the rest, so everything left is shown.
    const NameView rest = p.m_source.unread();
    const size_t close = std::min(rest.find(delimiter), rest.size());
    QString verbatim = toQString(rest.substr(0, close));
    p.m_source.advance(qsizetype(std::min(close + 1, rest.size())));
    return {Node::Text{std::move(verbatim), TextFont::mono}};
}

NodeList Parser::Commands::linked(Parser& p, NameView)
{
    // The first argument, a link target or an HTML attribute, is consumed and not used; only the
    // second is shown.
    p.readArgumentText();
    return {Node::Group{p.parseArgument(), Kind::ord}};
}

// Reads a character code as TeX writes it: decimal, hexadecimal after a double quote, octal after
// an apostrophe, or the character itself after a backquote, with or without a backslash before it.
NodeList Parser::Commands::character(Parser& p, NameView)
{
    p.skipBlanks();
    int radix = 10;
    if (p.m_source.peek() == U'"') {
        radix = 16;
        p.m_source.advance();
    } else if (p.m_source.peek() == U'\'') {
        radix = 8;
        p.m_source.advance();
    } else if (p.m_source.peek() == U'`') {
        p.m_source.advance();
        if (p.m_source.peek() == U'\\')
            p.m_source.advance();
        if (p.m_source.atEnd())
            return {};
        return {p.characterNode(p.m_source.next())};
    }
    char32_t value = 0;
    int digits = 0;
    // At most eight digits are taken, which cannot overflow 32 bits in any of the three radices;
    // further digits stay in the source. "41 gives 4 and then 4 * 16 + 1 = 65, the letter A.
    for (; digits < 8; ++digits) {
        const int digit = digitValue(p.m_source.peek(), radix);
        if (digit < 0)
            break;
        value = value * char32_t(radix) + char32_t(digit);
        p.m_source.advance();
    }
    // Rejects a missing number, values past the last Unicode scalar, surrogates and control
    // characters; the digits read are consumed all the same.
    if (digits == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || isControlCharacter(value))
        return {};
    return {p.characterNode(value)};
}

NodeList Parser::Commands::negation(Parser& p, NameView)
{
    p.skipBlanks();
    if (p.m_source.atEnd())
        return {};
    NodeList negated;
    if (p.m_source.peek() != U'\\') {
        negated = {p.characterNode(p.m_source.next())};
    } else {
        p.m_source.advance();
        // The command reads its own arguments before the negation is applied to what it returns.
        negated = p.parseCommand(p.readCommandName());
    }
    if (negated.empty())
        return {};
    // Only the first node is negated and any others follow unchanged. A character with a
    // ready-made negated form is replaced by it as a relation; everything else is wrapped in a
    // node that marks it as negated.
    const auto* c = negated.front().as<Node::Char>();
    const QString* sign = c ? lookup(negationTable(), toName(c->text)) : nullptr;
    if (sign)
        negated.front() = Node::Char{*sign, Kind::rel};
    else
        negated.front() = Node::Negated{negated.front()};
    return negated;
}

NodeList Parser::Commands::negatedRelation(Parser&, NameView name)
{
    // Picks the relation without its stroke, which the Negated node then adds; \nsupseteqq is the
    // case left over after the three tests.
    const char16_t c = name == U"ngeqq" ? 0x2267 : name == U"nleqq" ? 0x2266 : name == U"nsubseteqq" ? 0x2AC5 : 0x2AC6;
    return {Node::Negated{Node::Char{QString(QChar(c)), Kind::rel}}};
}

NodeList Parser::Commands::skipArgument(Parser& p, NameView)
{
    // The argument has to be read although nothing is shown, or the name in \label{eq} would
    // appear in the formula.
    p.readArgumentText();
    return {};
}

NodeList Parser::Commands::substack(Parser& p, NameView)
{
    p.skipBlanks();
    // Without a brace there are no rows to cut, so the next argument is returned as it is.
    if (p.m_source.peek() != U'{')
        return p.parseArgument();
    p.m_source.advance();
    MathTable table;
    table.style = Style::script;
    table.rowGap = -0.2;
    for (;;) {
        List row = p.parseList({Stop::row, Stop::brace});
        table.rows.push_back({std::move(row.nodes)});
        if (row.stop != Stop::row)
            break;
    }
    return {Node::Table{std::move(table)}};
}

NodeList Parser::Commands::tag(Parser& p, NameView)
{
    const bool starred = p.m_source.peek() == U'*';
    if (starred)
        p.m_source.advance();
    const QString written = toQString(p.readArgumentText());
    // The tag is kept in the parser for tag() to return and adds no nodes here. A later \tag
    // replaces an earlier one; \tag{1} is stored as (1) and \tag*{1} as 1.
    p.m_tag = starred ? written : QStringLiteral("(") + written + QStringLiteral(")");
    return {};
}

NodeList Parser::Commands::def(Parser& p, NameView name)
{
    // Only the moment of expansion is told apart, so \gdef defines just as \def does and \xdef
    // just as \edef does.
    const bool expanding = name == U"edef" || name == U"xdef";
    return p.defineCommand(name, expanding ? Expanding::yes : Expanding::no);
}

NodeList Parser::Commands::newcommand(Parser& p, NameView name)
{
    // \newcommand and \renewcommand are handled alike; only \providecommand is passed on as
    // different.
    return p.newCommand(name, name == U"providecommand" ? Provide::yes : Provide::no);
}

NodeList Parser::Commands::let(Parser& p, NameView name)
{
    return p.letCommand(name, name == U"futurelet" ? Future::yes : Future::no);
}

}  // namespace verrin::math
