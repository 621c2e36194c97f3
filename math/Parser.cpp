/*
 * Reads LaTeX math source scalar by scalar and builds a tree of nodes by recursive descent. parse
 * splits the top level into rows, and parseList reads one list until a stop that its caller has
 * asked for, handing backslash commands to listCommand. Groups and the colour and size switches
 * call parseList again, and the stop that ended a list travels back with its nodes so that callers
 * know why it ended. Scripts are attached to the node already at the end of the list. The readers
 * consume raw text from the shared m_source, so the order of their calls matters.
 */
#include "math/Parser.h"

#include "math/NameTables.h"
#include "math/ParserGuards_p.h"
#include "math/ParserText_p.h"
#include "math/SymbolTables.h"

#include "base/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace verrin::math {

namespace {

// Runs while m_source is being initialised, so an overlong source throws before a Parser exists. A
// source of exactly maxSourceLength scalars is accepted.
Name sourceScalars(const QString& latex)
{
    Name scalars = toName(latex);
    if (qsizetype(scalars.size()) > Parser::maxSourceLength)
        throw MathError(MathError::Kind::tooLong, Parser::maxSourceLength);
    return scalars;
}

// The prime signs, simple to quadruple and reversed; superscripts made only of
// them gather later superscripts, so that f'^2 carries both in one.
bool isPrimeText(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() >= 0x2032 && c.unicode() <= 0x2037) || c.unicode() == 0x2057;
    });
}

// An empty list passes as well, since all_of is true for an empty range.
bool isPrimeSuperscript(const NodeList& sup)
{
    return std::all_of(sup.begin(), sup.end(), [](const Node& node) {
        const auto* c = node.as<Node::Char>();
        return c && isPrimeText(c->text);
    });
}

// A run of k apostrophes as prime signs: quadruple primes, then the rest.
QString primes(qsizetype k)
{
    // Needs k of at least 1. Each full four before the last sign becomes one quadruple prime: k =
    // 4 gives 0 + signs[3], and k = 6 gives one quadruple prime followed by signs[1], the double
    // prime.
    static const char16_t signs[] = {0x2032, 0x2033, 0x2034, 0x2057};
    QString text(qsizetype((k - 1) / 4), QChar(signs[3]));
    text += QChar(signs[(k - 1) % 4]);
    return text;
}

struct InfixFraction {
    NameView name;
    bool rule;
    const char16_t* left;
    const char16_t* right;
};

constexpr InfixFraction infixFractions[] = {
    {U"over", true, nullptr, nullptr},
    {U"atop", false, nullptr, nullptr},
    {U"choose", false, u"(", u")"},
    {U"brack", false, u"[", u"]"},
    {U"brace", false, u"{", u"}"},
};

std::optional<QString> delimiterText(const char16_t* text)
{
    return text ? std::optional<QString>(QString::fromUtf16(text)) : std::nullopt;
}

// Gives the size of one unit in em, with ten points to the em. A missing or unknown unit falls
// back to the one the caller names in bareUnit.
double lengthUnit(NameView unit, BareUnit bareUnit)
{
    struct Unit {
        NameView name;
        double em;
    };
    static constexpr Unit units[] = {
        {U"em", 1},     {U"ex", 0.431}, {U"mu", 1.0 / 18}, {U"pt", 0.1}, {U"px", 0.1},   {U"bp", 0.1},
        {U"dd", 0.1},   {U"pc", 1.2},   {U"mm", 0.2845},   {U"cm", 2.845}, {U"in", 7.227},
    };
    for (const Unit& known : units) {
        if (known.name == unit)
            return known.em;
    }
    return bareUnit == BareUnit::mu ? 1.0 / 18 : 0.1;
}

}  // namespace

Parser::Parser(const QString& latex, MathMacros& macros) : m_source(sourceScalars(latex)), m_macros(macros) {}

// Builds a parser for text that stands inside another parse. It carries on the outer expansion
// count, goes one level deeper and gets only the length that the outer source leaves over, so
// nesting cannot reset these limits. A remainder below zero becomes 0.
Parser::Parser(NameView scalars, qsizetype origin, const Parser& outer)
    : m_source(scalars, origin),
      m_macros(outer.m_macros),
      m_expansions(outer.m_expansions),
      m_lengthLimit(std::max<qsizetype>(0, outer.m_lengthLimit - outer.m_source.length())),
      m_depth(outer.m_depth + 1)
{
}

void Parser::fail(MathError::Kind kind) const
{
    throw MathError(kind, m_source.lastOrigin());
}

NodeList Parser::parse()
{
    std::vector<NodeList> rows;
    for (;;) {
        List row = parseList({Stop::row});
        rows.push_back(std::move(row.nodes));
        if (row.stop != Stop::row)
            break;
    }
    // Without a row break the nodes are returned bare. Otherwise each row becomes a table row with
    // a single cell.
    if (rows.size() == 1)
        return std::move(rows.front());
    // A trailing row break opens a row with nothing in it. Dropping it makes "a \\" a table of one
    // row, not two.
    if (rows.back().empty())
        rows.pop_back();
    MathTable table;
    table.style = Style::display;
    table.rowGap = 0.3;
    for (NodeList& row : rows)
        table.rows.push_back({std::move(row)});
    return {Node::Table{std::move(table)}};
}

NodeList Parser::parseNested(NameView scalars, qsizetype origin)
{
    Parser nested(scalars, origin, *this);
    NodeList nodes = nested.parse();
    // Copies the count back so that expansions made in the nested text still count for what the
    // outer parser reads next.
    m_expansions = nested.m_expansions;
    return nodes;
}

// Reads nodes until one of the given stops or the end of the source, which ends any list, even an
// unclosed group. The stop is already consumed on return.
Parser::List Parser::parseList(Stops stops)
{
    // Both must be named locals: they live until this list is finished, across the recursive calls
    // below.
    const Level level(*this);
    const KeepAlphabet keepAlphabet(*this);
    NodeList list;
    std::optional<PendingFraction> pending;
    for (;;) {
        const char32_t c = m_source.peek();
        if (c == SourceBuffer::endOfSource)
            return finishList(std::move(list), std::move(pending), Stop::end);
        if (isBlank(c)) {
            m_source.advance();
            continue;
        }
        switch (c) {
        case U'%':
            // The newline itself stays unread and is handled on the next turn of the loop.
            while (!m_source.atEnd() && m_source.peek() != U'\n')
                m_source.advance();
            break;
        case U'$':
        case U'&':
        case U'}': {
            m_source.advance();
            const Stop stop = c == U'$' ? Stop::dollar : c == U'&' ? Stop::cell : Stop::brace;
            // A closer that this list does not wait for is consumed and yields no node. A stray
            // bracket, by contrast, becomes an ordinary character.
            if (stops.contains(stop))
                return finishList(std::move(list), std::move(pending), stop);
            break;
        }
        case U']':
            m_source.advance();
            if (stops.contains(Stop::bracket))
                return finishList(std::move(list), std::move(pending), Stop::bracket);
            list.push_back(characterNode(c));
            break;
        case U'{': {
            m_source.advance();
            // Only the brace is passed on, so an & or a row break inside the group cannot end the
            // cell or row around it.
            List group = parseList({Stop::brace});
            list.push_back(Node::Group{std::move(group.nodes), Kind::ord});
            break;
        }
        case U'^':
        case U'_':
            m_source.advance();
            attachScript(parseArgument(), c == U'^' ? ScriptSlot::sup : ScriptSlot::sub, list);
            break;
        case U'\'': {
            qsizetype count = 0;
            while (m_source.peek() == U'\'') {
                m_source.advance();
                ++count;
            }
            attachScript({Node::Char{primes(count), Kind::ord}}, ScriptSlot::sup, list);
            break;
        }
        case U'~':
            m_source.advance();
            list.push_back(Node::Space{0.278});
            break;
        case U'\\':
            m_source.advance();
            if (const std::optional<Stop> stop = listCommand(stops, list, pending))
                return finishList(std::move(list), std::move(pending), *stop);
            break;
        default:
            m_source.advance();
            list.push_back(characterNode(c));
            break;
        }
    }
}

// Handles the commands that affect the list being read and leaves the rest to parseCommand. A
// returned stop tells parseList to finish; nullopt means that reading goes on.
std::optional<Parser::Stop> Parser::listCommand(Stops stops, NodeList& list, std::optional<PendingFraction>& pending)
{
    const Name name = readCommandName();
    // Tried before the built-in names, so a macro that expands here takes precedence over a
    // command of the same name.
    if (expandMacro(name))
        return std::nullopt;
    if (name == U"\\" || name == U"cr" || name == U"newline") {
        if (!stops.contains(Stop::row))
            return std::nullopt;
        // Consumes an optional gap such as [2pt], which would otherwise show up as characters at
        // the start of the next row.
        readOptionalText();
        return Stop::row;
    }
    if (name == U"right" && stops.contains(Stop::right))
        return Stop::right;
    if (name == U"middle" && stops.contains(Stop::middle)) {
        // Kept in a member because the returned stop has no room for the delimiter. For \right the
        // delimiter is left unread.
        m_middle = readDelimiter();
        return Stop::middle;
    }
    if (name == U"end" && stops.contains(Stop::environmentEnd)) {
        readArgumentText();
        return Stop::environmentEnd;
    }
    for (const InfixFraction& infix : infixFractions) {
        if (infix.name == name) {
            // A second infix command drops what stood before the first.
            pending = PendingFraction{std::move(list), infix.rule, delimiterText(infix.left),
                                      delimiterText(infix.right)};
            // A moved-from vector has an unspecified content, so it is cleared before the
            // denominator is gathered in it.
            list.clear();
            return std::nullopt;
        }
    }
    if (name == U"above") {
        const std::optional<double> thickness = parseLength(readArgumentText(), BareUnit::point);
        // The thickness only decides whether there is a rule: 0pt gives none, while a length that
        // cannot be read counts as having one.
        pending = PendingFraction{std::move(list), !thickness || *thickness > 0, std::nullopt, std::nullopt};
        list.clear();
        return std::nullopt;
    }
    // A colour or size switch covers the rest of the enclosing list.
    if (name == U"color") {
        const std::optional<RGBA> color = readColor();
        // Reading on with the same stops and returning the stop that was found ends the outer list
        // at the same point. An infix fraction after the switch takes its numerator from the inner
        // list only.
        List rest = parseList(stops);
        if (color)
            list.push_back(Node::Color{*color, std::move(rest.nodes)});
        else
            list.push_back(Node::Group{std::move(rest.nodes), Kind::ord});
        return rest.stop;
    }
    if (const double* factor = lookup(sizeSwitchTable(), name)) {
        List rest = parseList(stops);
        list.push_back(Node::Sized{*factor, std::move(rest.nodes)});
        return rest.stop;
    }
    if (name == U"begingroup") {
        // Either \endgroup or a closing brace ends this group. The two tests further down accept
        // \endgroup in a braced group too.
        List group = parseList({Stop::endGroup, Stop::brace});
        list.push_back(Node::Group{std::move(group.nodes), Kind::ord});
        return std::nullopt;
    }
    if (name == U"endgroup" && stops.contains(Stop::endGroup))
        return Stop::endGroup;
    if (name == U"endgroup" && stops.contains(Stop::brace))
        return Stop::brace;
    if (name == U"limits" || name == U"nolimits" || name == U"displaylimits") {
        // Changes the operator just before the command; after any other node, or at the start of a
        // list, the command has no effect.
        if (!list.empty()) {
            if (const auto* op = list.back().as<Node::Op>()) {
                Node::Op changed = *op;
                changed.limits = name == U"limits" ? std::optional(true)
                    : name == U"nolimits"          ? std::optional(false)
                                                   : std::nullopt;
                list.back() = std::move(changed);
            }
        }
        return std::nullopt;
    }
    NodeList nodes = parseCommand(name);
    list.insert(list.end(), std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()));
    return std::nullopt;
}

// With a fraction pending, the nodes gathered since the infix command are the denominator, so "a
// \over b" becomes one fraction node.
Parser::List Parser::finishList(NodeList list, std::optional<PendingFraction> pending, Stop stop)
{
    if (!pending)
        return {std::move(list), stop};
    return {{Node::Fraction{std::move(pending->numerator), std::move(list), pending->rule, std::nullopt,
                            std::move(pending->left), std::move(pending->right)}},
            stop};
}

// Adds a script to the last node, or starts a new one. x_1^2 fills both slots of one node, and
// f'^2 appends the 2 to the prime. In x^a^b the slot is taken, so b goes on a new node with an
// empty base.
void Parser::attachScript(NodeList script, ScriptSlot slot, NodeList& list)
{
    if (!list.empty()) {
        if (const auto* last = list.back().as<Node::Scripts>()) {
            Node::Scripts scripts = *last;
            if (slot == ScriptSlot::sub && !scripts.sub) {
                scripts.sub = std::move(script);
                list.back() = std::move(scripts);
                return;
            }
            if (slot == ScriptSlot::sup && !scripts.sup) {
                scripts.sup = std::move(script);
                list.back() = std::move(scripts);
                return;
            }
            if (slot == ScriptSlot::sup && isPrimeSuperscript(*scripts.sup)) {
                scripts.sup->insert(scripts.sup->end(), script.begin(), script.end());
                list.back() = std::move(scripts);
                return;
            }
        }
    }
    // Spaces and style switches are not used as a base. As at the start of a list, the script then
    // stands on an empty group.
    const bool takesBase = !list.empty() && !list.back().as<Node::Scripts>() && !list.back().as<Node::Space>()
        && !list.back().as<Node::StyleSwitch>();
    Node base = Node::Group{{}, Kind::ord};
    if (takesBase) {
        base = std::move(list.back());
        list.pop_back();
    }
    Node::Scripts scripts{std::move(base), std::nullopt, std::nullopt};
    (slot == ScriptSlot::sup ? scripts.sup : scripts.sub) = std::move(script);
    list.push_back(std::move(scripts));
}

// Readers

void Parser::skipBlanks()
{
    while (isBlank(m_source.peek()))
        m_source.advance();
}

// Expects the backslash to be consumed. A name of letters takes the blanks after it along; any
// other name is one scalar and leaves them. At the end of the source the name is empty.
Name Parser::readCommandName()
{
    if (m_source.atEnd())
        return {};
    if (!isASCIILetter(m_source.peek()))
        return Name(1, m_source.next());
    const NameView rest = m_source.unread();
    size_t length = 0;
    while (length < rest.size() && isASCIILetter(rest[length]))
        ++length;
    Name name(rest.substr(0, length));
    m_source.advance(qsizetype(length));
    skipBlanks();
    return name;
}

// Expects the opening brace to be consumed, hence the depth of 1. The closing brace is consumed
// but not returned, inner braces are kept, and an unclosed group yields all the text that is left.
Name Parser::rawGroupText()
{
    const NameView rest = m_source.unread();
    int depth = 1;
    size_t k = 0;
    for (; k < rest.size(); ++k) {
        const char32_t c = rest[k];
        if (c == U'\\') {
            ++k;  // the escaped scalar is never a brace
        } else if (c == U'{') {
            ++depth;
        } else if (c == U'}' && --depth == 0) {
            Name text(rest.substr(0, k));
            m_source.advance(qsizetype(k + 1));
            return text;
        }
    }
    Name text(rest);
    m_source.advance(qsizetype(rest.size()));
    return text;
}

Name Parser::readArgumentText()
{
    skipBlanks();
    if (m_source.atEnd())
        return {};
    if (m_source.next() == U'{')
        return rawGroupText();
    return Name(m_source.readSince(m_source.position() - 1));
}

std::optional<QString> Parser::readDelimiter()
{
    skipBlanks();
    if (m_source.atEnd())
        return std::nullopt;
    const char32_t c = m_source.next();
    if (c == U'.')
        return std::nullopt;
    if (c == U'\\') {
        const Name name = readCommandName();
        Name command(1, U'\\');
        command += name;
        if (const QString* entry = lookup(delimiterTable(), command))
            return *entry;
        // An escaped single character missing from the table stands for itself. A longer unknown
        // name gives no delimiter, as does a dot.
        if (name.size() == 1)
            return toQString(name);
        return std::nullopt;
    }
    const NameView token(&c, 1);
    if (const QString* entry = lookup(delimiterTable(), token))
        return *entry;
    return toQString(token);
}

std::optional<RGBA> Parser::readColor()
{
    const std::optional<Name> model = readOptionalText();
    const Name text = readArgumentText();
    if (!model || lowercased(toQString(*model)) != u"rgb")
        return parseColor(text);
    std::vector<double> components;
    // The bound includes text.size(), so a last piece after a trailing comma is visited too. At
    // the final piece comma equals the size, and start moves past it to end the loop.
    for (size_t start = 0; start <= text.size();) {
        const size_t comma = std::min(text.find(U',', start), text.size());
        if (const std::optional<double> number = readDecimal(trimmedText(NameView(text).substr(start, comma - start))))
            components.push_back(*number);
        start = comma + 1;
    }
    if (components.size() != 3)
        return std::nullopt;
    // Only the capital spelling divides by 255: [RGB]{255,128,0} gives about 1, 0.502 and 0.
    const double divisor = *model == U"RGB" ? 255 : 1;
    const auto component = [divisor](double value) { return std::clamp(value / divisor, 0.0, 1.0); };
    return RGBA{component(components[0]), component(components[1]), component(components[2]), 1};
}

// Reads a length written without braces. At most two letters are taken as the unit, so "3mux"
// yields "3mu" and leaves the x in the source.
Name Parser::readLengthText()
{
    skipBlanks();
    const NameView rest = m_source.unread();
    size_t length = 0;
    while (length < rest.size()
           && (isDigit(rest[length]) || isBlank(rest[length]) || rest[length] == U'+' || rest[length] == U','
               || rest[length] == U'-' || rest[length] == U'.'))
        ++length;
    for (int letters = 0; letters < 2 && length < rest.size() && isASCIILetter(rest[length]); ++letters)
        ++length;
    Name text(rest.substr(0, length));
    m_source.advance(qsizetype(length));
    return text;
}

// Returns nullopt when no bracket follows but an empty name for [], so callers can tell the two
// apart. The text ends at the first closing bracket, or at the end of the source if there is none.
std::optional<Name> Parser::readOptionalText()
{
    skipBlanks();
    if (m_source.peek() != U'[')
        return std::nullopt;
    m_source.advance();
    const NameView rest = m_source.unread();
    const size_t close = std::min(rest.find(U']'), rest.size());
    Name text(rest.substr(0, close));
    m_source.advance(qsizetype(std::min(close + 1, rest.size())));
    return text;
}

bool Parser::lookingAt(NameView literal) const
{
    const NameView rest = m_source.unread();
    // A letter right after the literal means a longer command name, so \end does not match at
    // \endgroup. Nothing is consumed.
    return rest.starts_with(literal) && (rest.size() == literal.size() || !isASCIILetter(rest[literal.size()]));
}

// Lengths and node lists

std::optional<double> parseLength(NameView text, BareUnit bareUnit)
{
    Name compact;
    compact.reserve(text.size());
    // Spaces are dropped and a comma counts as a decimal point, so "1,5 cm" is read as 1.5cm and
    // gives 1.5 * 2.845 = 4.2675 em.
    for (const char32_t c : text) {
        if (c != U' ')
            compact += c == U',' ? U'.' : c;
    }
    size_t length = 0;
    while (length < compact.size()
           && (hasNumericType(compact[length]) || compact[length] == U'.' || compact[length] == U'-'
               || compact[length] == U'+'))
        ++length;
    const std::optional<double> number = readDecimal(NameView(compact).substr(0, length));
    if (!number)
        return std::nullopt;
    const double em = *number * lengthUnit(NameView(compact).substr(length, 2), bareUnit);
    if (!std::isfinite(em))
        return std::nullopt;
    // Finite lengths are limited to 20 em either way: 10cm would be 28.45 and becomes 20.
    return std::clamp(em, -20.0, 20.0);
}

// Looks at the top level of the list only; a bar inside a group does not split. n bars give n + 1
// segments, some perhaps empty, and an empty list gives one empty segment.
std::vector<NodeList> splitAtBars(const NodeList& list)
{
    std::vector<NodeList> segments(1);
    for (const Node& node : list) {
        const auto* c = node.as<Node::Char>();
        if (c && c->text == u"|")
            segments.emplace_back();
        else
            segments.back().push_back(node);
    }
    return segments;
}

// Moves the collected text into one node and leaves text empty for the next run. An empty run adds
// no node.
void appendTextRun(Name& text, NodeList& list, TextFont font)
{
    if (text.empty())
        return;
    list.push_back(Node::Text{toQString(text), font});
    text.clear();
}

}  // namespace verrin::math
