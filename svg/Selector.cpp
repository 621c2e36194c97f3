/*
 * Parses CSS selectors for SVG elements, weighs their specificity and matches them against an
 * element and its ancestors. Selector::parse has tokens cut the text into compounds and combinator
 * signs, and Compound::parse reads one compound, calling itself again through parsePseudo and
 * parseList for lists in parentheses. Invalid text gives no selector at all rather than a partial
 * one. Matching starts at the rightmost compound and works leftwards over parents and siblings,
 * backtracking where there are several candidates. The step count and the Budget are passed by
 * reference through that recursion, so its branches draw on one allowance.
 */
#include "svg/Selector.h"

#include "svg/TextMeasure.h"
#include "svg/Words.h"

#include "base/UnicodeText.h"

#include <algorithm>

namespace verrin::svg {

namespace {

bool isLetter(char32_t c)
{
    return QChar::isLetter(c);
}

bool isIdentifierCharacter(char32_t c)
{
    return QChar::isLetter(c) || QChar::isNumber(c) || c == U'-' || c == U'_';
}

// Width in UTF-16 units, which is what positions in a QStringView count. A character above U+FFFF
// takes two, so advancing by one would land inside a surrogate pair.
qsizetype scalarWidth(char32_t c)
{
    return c > 0xFFFF ? 2 : 1;
}

// The longest run of letters, digits, "-" and "_" at `position`, advanced past.
QString readIdentifier(QStringView text, qsizetype& position)
{
    const qsizetype start = position;
    while (position < text.size()) {
        const char32_t c = scalarAt(text, position);
        if (!isIdentifierCharacter(c))
            break;
        position += scalarWidth(c);
    }
    // Empty when the first character does not belong to an identifier. Compound::parse rejects an
    // empty class or id, and parsePseudo knows no pseudo-class with an empty name.
    return text.sliced(start, position - start).toString();
}

// The end of the parenthesis opened at `open` (nesting counted), or -1.
qsizetype matchingParenthesis(QStringView text, qsizetype open)
{
    // Counting begins on the opening parenthesis itself. In "(a(b)c)" the first ")" brings the
    // depth from 2 to 1 and only the last one brings it to 0.
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == u'(')
            ++depth;
        else if (text[i] == u')' && --depth == 0)
            return i;
    }
    return -1;
}

// A whole number with one optional sign. A sign alone, any other character or a value outside
// qint64 gives none, so parseNth can go on to try the text as An+B.
std::optional<qint64> integer(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// An+B, with every white space removed first.
std::optional<std::pair<qint64, qint64>> parseNth(QStringView argument)
{
    QString text;
    for (qsizetype i = 0; i < argument.size();) {
        const char32_t c = scalarAt(argument, i);
        if (!isWhiteSpace(c))
            text += argument.sliced(i, scalarWidth(c));
        i += scalarWidth(c);
    }
    text = text.toLower();
    // This limit keeps a and b below 10^16 in size, so subtracting b from a position in
    // Pseudo::matches cannot overflow.
    if (text.size() > 16)
        return std::nullopt;
    if (text == u"odd")
        return std::pair<qint64, qint64>(2, 1);
    if (text == u"even")
        return std::pair<qint64, qint64>(2, 0);
    if (const std::optional<qint64> b = integer(text))
        return std::pair<qint64, qint64>(0, *b);
    const qsizetype n = text.indexOf(u'n');
    if (n < 0)
        return std::nullopt;
    // "2n+1" splits into "2" and "+1" for (2, 1), and "-n+3" into "-" and "+3" for (-1, 3).
    // Nothing or a sign alone before the "n" stands for one.
    const QStringView before = QStringView(text).first(n);
    const QStringView after = QStringView(text).sliced(n + 1);
    std::optional<qint64> a;
    if (before.isEmpty() || before == u"+")
        a = 1;
    else if (before == u"-")
        a = -1;
    else
        a = integer(before);
    std::optional<qint64> b = 0;
    // b needs its sign: "2n1" is invalid, while "2n" keeps the 0 set above.
    if (!after.isEmpty())
        b = after.front() == u'+' || after.front() == u'-' ? integer(after) : std::nullopt;
    if (!a || !b)
        return std::nullopt;
    return std::pair(*a, *b);
}

// Entries are compounds, not complex selectors, so a combinator between two of them makes the list
// invalid. One bad entry spoils the whole list, and with it the selector around it.
std::optional<std::vector<Selector::Compound>> parseList(QStringView text, int depth)
{
    const std::vector<QStringView> pieces = Selector::splitList(text);
    if (pieces.empty() || pieces.size() > size_t(Selector::maxListEntries))
        return std::nullopt;
    std::vector<Selector::Compound> list;
    for (QStringView piece : pieces) {
        // An empty entry would be a universal selector nobody wrote.
        if (trimmedBlanks(piece).isEmpty())
            return std::nullopt;
        std::optional<Selector::Compound> compound = Selector::Compound::parse(trimmedBlanks(piece), depth + 1);
        if (!compound)
            return std::nullopt;
        list.push_back(std::move(*compound));
    }
    return list;
}

// A pseudo-class after ":" at `position`; false when it is invalid.
bool parsePseudo(QStringView text, qsizetype& position, int depth, Selector::Compound& compound)
{
    using Pseudo = Selector::Pseudo;
    const QString name = readIdentifier(text, position);
    if (name == u"first-child") {
        // Kept as a flag and not as a Pseudo, so Compound::matches and Compound::specificity each
        // handle it apart from the list.
        compound.firstChild = true;
        return true;
    }
    // Ready values for names without an argument, in the order of Pseudo's fields: kind, a, b,
    // fromEnd, ofType, list, counts. With a = 0 and b = 1 an nth entry selects position 1, so
    // last-child is position 1 counted from the end.
    static const struct {
        QStringView name;
        Pseudo pseudo;
    } plain[] = {
        {u"last-child", {Pseudo::Kind::nth, 0, 1, true, false, {}, false}},
        {u"only-child", {Pseudo::Kind::only, 0, 0, false, false, {}, false}},
        {u"first-of-type", {Pseudo::Kind::nth, 0, 1, false, true, {}, false}},
        {u"last-of-type", {Pseudo::Kind::nth, 0, 1, true, true, {}, false}},
        {u"only-of-type", {Pseudo::Kind::only, 0, 0, false, true, {}, false}},
        {u"root", {Pseudo::Kind::root, 0, 0, false, false, {}, false}},
        {u"empty", {Pseudo::Kind::empty, 0, 0, false, false, {}, false}},
    };
    for (const auto& entry : plain) {
        if (entry.name == name) {
            // The position stays just after the name. A "(" that follows is left for
            // Compound::parse, which rejects it.
            compound.pseudos.push_back(entry.pseudo);
            return true;
        }
    }
    const bool opens = position < text.size() && text[position] == u'(';
    if (name == u"nth-child" || name == u"nth-last-child" || name == u"nth-of-type" || name == u"nth-last-of-type") {
        const qsizetype close = opens ? matchingParenthesis(text, position) : -1;
        if (close < 0)
            return false;
        const auto nth = parseNth(text.sliced(position + 1, close - position - 1));
        if (!nth)
            return false;
        // The name supplies both flags: nth-last-of-type contains "last" and ends with "of-type",
        // so it counts from the end among elements of the same name.
        compound.pseudos.push_back(
            {Pseudo::Kind::nth, nth->first, nth->second, name.contains(u"last"), name.endsWith(u"of-type"), {}, false});
        position = close + 1;
        return true;
    }
    if (name == u"not" || name == u"is" || name == u"where" || name == u"matches") {
        const qsizetype close = opens ? matchingParenthesis(text, position) : -1;
        if (close < 0)
            return false;
        std::optional<std::vector<Selector::Compound>> list =
            parseList(text.sliced(position + 1, close - position - 1), depth);
        if (!list)
            return false;
        Pseudo pseudo;
        pseudo.kind = name == u"not" ? Pseudo::Kind::negation : Pseudo::Kind::any;
        pseudo.list = std::move(*list);
        pseudo.counts = name != u"where";
        compound.pseudos.push_back(std::move(pseudo));
        position = close + 1;
        return true;
    }
    if (name == u"lang") {
        const qsizetype close = opens ? text.indexOf(u')', position) : -1;
        if (close < 0)
            return false;
        // Lowered once here because Compound::matches compares it with a lowered attribute value.
        const QString lang = trimmedBlanks(text.sliced(position + 1, close - position - 1)).toString().toLower();
        if (lang.isEmpty())
            return false;
        compound.lang = lang;
        position = close + 1;
        return true;
    }
    return false;
}

// An attribute selector from "[" at `position`; false when it is invalid.
bool parseAttribute(QStringView text, qsizetype& position, Selector::Compound& compound)
{
    const qsizetype close = text.indexOf(u']', position);
    if (close < 0)
        return false;
    const QStringView inside = text.sliced(position + 1, close - position - 1);
    position = close + 1;
    Selector::Attribute attribute;
    const qsizetype equals = inside.indexOf(u'=');
    if (equals < 0) {
        attribute.name = trimmedBlanks(inside).toString();
        compound.attributes.push_back(std::move(attribute));
        return true;
    }
    // A two-character operator has its first character right before the "=". In href^='#' the "="
    // is at 5 and the "^" at 4, which gives the name "href", the operator "^=" and, once unquoted,
    // the value "#".
    qsizetype operatorStart = equals;
    if (equals > 0 && QStringView(u"~|^$*").contains(inside[equals - 1]))
        operatorStart = equals - 1;
    attribute.name = trimmedBlanks(inside.first(operatorStart)).toString();
    attribute.op = inside.sliced(operatorStart, equals + 1 - operatorStart).toString();
    QStringView value = trimmedBlanks(inside.sliced(equals + 1));
    // The size test keeps a lone quote character from serving as its own closing quote, which
    // would ask for a slice of length -1. Quotes that differ stay part of the value.
    if (value.size() > 1 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    attribute.value = value.toString();
    compound.attributes.push_back(std::move(attribute));
    return true;
}

// Cuts a complex selector into compounds and combinator signs.
std::vector<QStringView> tokens(QStringView text)
{
    std::vector<QStringView> list;
    bool inBrackets = false;
    int depth = 0;
    qsizetype start = 0;
    // Empty runs are dropped, so repeated spaces or spaces around a sign add no token, and
    // Compound::parse gets no empty text from here.
    const auto flush = [&](qsizetype end) {
        if (end > start)
            list.push_back(text.sliced(start, end - start));
    };
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = scalarAt(text, i);
        const qsizetype width = scalarWidth(c);
        if (c == U'[')
            inBrackets = true;
        else if (c == U']')
            inBrackets = false;
        else if (c == U'(')
            ++depth;
        else if (c == U')' && depth > 0)
            --depth;
        // Only outside brackets and parentheses do spaces and signs separate: "g > .a:not(.b, .c)"
        // yields "g", ">" and ".a:not(.b, .c)", and the "~" in [class~=x] does not cut.
        if (!inBrackets && depth == 0) {
            if (isWhiteSpace(c)) {
                flush(i);
                start = i + width;
            } else if (c == U'>' || c == U'+' || c == U'~') {
                flush(i);
                list.push_back(text.sliced(i, 1));
                start = i + 1;
            }
        }
        i += width;
    }
    flush(text.size());
    return list;
}

std::vector<QStringView> classWords(const Element& element)
{
    const std::optional<QString> value = element.attribute(u"class");
    return value ? splitWords(*value) : std::vector<QStringView>();
}

}  // namespace

// Yields at least one piece, even for empty text: "a, :is(b, c)" gives "a" and " :is(b, c)". A
// closing sign with nothing open is ignored, so the depth never falls below zero.
std::vector<QStringView> Selector::splitList(QStringView text)
{
    std::vector<QStringView> pieces;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'(' || c == u'[')
            ++depth;
        else if ((c == u')' || c == u']') && depth > 0)
            --depth;
        else if (c == u',' && depth == 0) {
            pieces.push_back(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(text.sliced(start));
    return pieces;
}

// Reads an optional type name or "*", then parts led by ".", "#", ":" or "[". Selector::parse
// passes depth 0 and each enclosing list adds one, so with a limit of 4 an entry at depth 5 is
// refused. This also bounds the recursion, here and in matching.
std::optional<Selector::Compound> Selector::Compound::parse(QStringView text, int depth)
{
    if (depth > maxListDepth)
        return std::nullopt;
    Compound compound;
    // Each full 16 characters add a unit: a compound of 40 characters costs 1 + 2 = 3.
    compound.cost = 1 + text.size() / charactersPerUnit;
    qsizetype position = 0;
    if (text.startsWith(u'*'))
        position = 1;
    else if (!text.isEmpty() && isLetter(scalarAt(text, 0)))
        compound.name = readIdentifier(text, position);
    while (position < text.size()) {
        const QChar c = text[position++];
        if (c == u'.' || c == u'#') {
            QString identifier = readIdentifier(text, position);
            if (identifier.isEmpty())
                return std::nullopt;
            if (c == u'.')
                compound.classes.push_back(std::move(identifier));
            else
                compound.id = std::move(identifier);
        } else if (c == u':') {
            if (!parsePseudo(text, position, depth, compound))
                return std::nullopt;
        } else if (c == u'[') {
            // parseAttribute expects to stand on the "[", so the position advanced at the top of
            // the loop is stepped back.
            if (!parseAttribute(text, --position, compound))
                return std::nullopt;
        } else
            return std::nullopt;
    }
    return compound;
}

std::optional<Selector> Selector::parse(QStringView text)
{
    if (utf8Length(text) > maxBytes)
        return std::nullopt;
    Selector selector;
    // A sign is held here until the compound after it arrives; with only white space between two
    // compounds it is unset and they get the descendant combinator. "a > b c" gives the compounds
    // a, b, c and the combinators child, descendant. There is one combinator fewer than compounds,
    // which matches() relies on when it reads combinators[index - 1].
    std::optional<Combinator> pending;
    bool lastWasCompound = false;
    for (QStringView token : tokens(text)) {
        if (token == u">" || token == u"+" || token == u"~") {
            pending = token == u">" ? Combinator::child : token == u"+" ? Combinator::adjacent : Combinator::sibling;
            lastWasCompound = false;
            continue;
        }
        std::optional<Compound> compound = Compound::parse(token, 0);
        if (!compound || (selector.compounds.empty() && pending))
            return std::nullopt;
        if (!selector.compounds.empty())
            selector.combinators.push_back(pending.value_or(Combinator::descendant));
        selector.compounds.push_back(std::move(*compound));
        pending.reset();
        lastWasCompound = true;
        if (selector.compounds.size() > size_t(maxCompounds))
            return std::nullopt;
    }
    // Refuses a sign at the end as well as text without any token, so a parsed selector holds at
    // least one compound.
    if (!lastWasCompound)
        return std::nullopt;
    return selector;
}

// An id weighs 10000, a class, attribute or plain pseudo-class 100 and a type name 1, so rect.a#b
// weighs 10101.
int Selector::Compound::specificity() const
{
    int weight = id ? 10000 : 0;
    weight += 100 * int(classes.size() + attributes.size()) + (firstChild ? 100 : 0) + (lang ? 100 : 0);
    weight += name ? 1 : 0;
    for (const Pseudo& pseudo : pseudos) {
        switch (pseudo.kind) {
        case Pseudo::Kind::nth:
        case Pseudo::Kind::only:
        case Pseudo::Kind::root:
        case Pseudo::Kind::empty:
            weight += 100;
            break;
        case Pseudo::Kind::negation:
        case Pseudo::Kind::any:
            if (pseudo.kind == Pseudo::Kind::negation || pseudo.counts) {
                // A list weighs as much as its heaviest entry, whichever entry matches: .a:is(.b,
                // #c) weighs 100 + 10000 = 10100 even on an element that matches through .b.
                int largest = 0;
                for (const Compound& entry : pseudo.list)
                    largest = std::max(largest, entry.specificity());
                weight += largest;
            }
            break;
        }
    }
    return weight;
}

int Selector::specificity() const
{
    int weight = 0;
    for (const Compound& compound : compounds)
        weight += compound.specificity();
    return weight;
}

// Begins at the last compound, which has to describe the element itself. The selector must hold at
// least one compound, as parse() ensures; without one the index would be -1.
bool Selector::matches(const Element& element, std::span<const Element> ancestors, Budget& budget) const
{
    int steps = 0;
    return matches(element, ancestors, int(compounds.size()) - 1, steps, budget);
}

bool Selector::matches(const Element& element, std::span<const Element> ancestors, int index, int& steps,
                       Budget& budget) const
{
    // Steps are counted and cost is charged before the test, so branches that fail use them up
    // too. Past maxSteps the remaining calls return false and the rule does not match, even if an
    // untried ancestor would have fitted.
    if (++steps > maxSteps)
        return false;
    if (!budget.charge(compounds[size_t(index)].cost))
        return false;
    if (!compounds[size_t(index)].matches(element, ancestors, budget))
        return false;
    if (index == 0)
        return true;
    // Compounds are left to match, and each combinator needs the parent or its children to find a
    // candidate.
    if (ancestors.empty())
        return false;
    const Element& parent = ancestors.back();
    const std::vector<Element>& siblings = parent.children();
    switch (combinators[size_t(index - 1)]) {
    case Combinator::child:
        return matches(parent, ancestors.first(ancestors.size() - 1), index - 1, steps, budget);
    case Combinator::descendant:
        // The nearest ancestor comes first, and the loop goes on when the compounds further left
        // fail there. For "a > b c" with the ancestors a, b, b, the inner b has another b as
        // parent and fails, while the outer b has a and matches. A candidate is given only the
        // ancestors above it.
        for (size_t i = ancestors.size(); i-- > 0;)
            if (matches(ancestors[i], ancestors.first(i), index - 1, steps, budget))
                return true;
        return false;
    case Combinator::adjacent: {
        const int position = element.index();
        // Only the entry at position - 1 is read, so position may equal the size of the list. A
        // first child has nothing before it.
        if (position <= 0 || int(siblings.size()) < position)
            return false;
        return matches(siblings[size_t(position - 1)], ancestors, index - 1, steps, budget);
    }
    case Combinator::sibling: {
        // Clamped so that neither a negative index nor one past the list reads outside it.
        // Siblings share the element's ancestors, which are passed on unchanged.
        const size_t end = std::min(size_t(std::max(element.index(), 0)), siblings.size());
        for (size_t i = 0; i < end; ++i)
            if (matches(siblings[i], ancestors, index - 1, steps, budget))
                return true;
        return false;
    }
    }
    return false;
}

bool Selector::Compound::matches(const Element& element, std::span<const Element> ancestors, Budget& budget) const
{
    if (name && *name != element.name())
        return false;
    // A missing attribute is an empty optional, which differs from every value, so an element
    // without an id fails here.
    if (id && element.attribute(u"id") != *id)
        return false;
    if (firstChild && element.index() != 0)
        return false;
    for (const Pseudo& pseudo : pseudos)
        if (!pseudo.matches(element, ancestors, budget))
            return false;
    if (lang) {
        std::optional<QString> value = element.attribute(u"lang");
        // The nearest lang attribute decides, the element's own first. The search ends at the
        // first one found, even if its value then does not match.
        for (size_t i = ancestors.size(); !value && i-- > 0;)
            value = ancestors[i].attribute(u"lang");
        if (!value)
            return false;
        const QString lower = value->toLower();
        // "en" matches "en" and "en-us" but not "eng". The size test keeps the index inside the
        // text.
        if (lower != *lang && !(lower.startsWith(*lang) && lower.size() > lang->size() && lower[lang->size()] == u'-'))
            return false;
    }
    if (!classes.empty()) {
        // Charged before the split it pays for: a class attribute of 200 characters asks for 3
        // units.
        if (!budget.charge(element.attribute(u"class").value_or(QString()).size() / classCharactersPerUnit))
            return false;
        const std::vector<QStringView> words = classWords(element);
        for (const QString& required : classes)
            if (std::find(words.begin(), words.end(), QStringView(required)) == words.end())
                return false;
    }
    for (const Attribute& attribute : attributes)
        if (!attribute.matches(element))
            return false;
    return true;
}

bool Selector::Attribute::matches(const Element& element) const
{
    const std::optional<QString> found = element.attribute(name);
    if (!found)
        return false;
    if (!op)
        return true;
    const QString& text = *found;
    if (*op == u"=")
        return text == value;
    if (*op == u"~=") {
        for (QStringView word : splitWords(text))
            if (word == value)
                return true;
        return false;
    }
    if (*op == u"|=")
        return text == value || (text.startsWith(value) && text.size() > value.size() && text[value.size()] == u'-');
    // Every text starts with, ends with and contains the empty string, so without this an empty
    // value would match wherever the attribute is present. "=" has returned by now and can still
    // match an empty attribute.
    if (value.isEmpty())
        return false;
    if (*op == u"^=")
        return text.startsWith(value);
    if (*op == u"$=")
        return text.endsWith(value);
    // Of the operators parseAttribute produces, only "*=" is left.
    return text.contains(value);
}

bool Selector::Pseudo::matches(const Element& element, std::span<const Element> ancestors, Budget& budget) const
{
    const bool hasParent = !ancestors.empty();
    // Null without a parent, so sameName and chargeSiblings may be called only where hasParent
    // holds.
    const std::vector<Element>* siblings = hasParent ? &ancestors.back().children() : nullptr;
    const auto sameName = [&](size_t end) {
        qint64 count = 0;
        for (size_t i = 0; i < end; ++i)
            count += (*siblings)[i].name() == element.name();
        return count;
    };
    const auto chargeSiblings = [&] { return budget.charge(qint64(siblings->size()) / siblingsPerUnit + 1); };
    switch (kind) {
    case Kind::only:
        if (!hasParent)
            return true;
        if (!ofType)
            return siblings->size() == 1;
        return chargeSiblings() && sameName(siblings->size()) == 1;
    case Kind::nth: {
        qint64 position = 1;
        // n is the number of siblings before the element, of its own name when ofType is set.
        // Among 5 children, the one at index 1 is at position 2 from the start and 5 - 1 = 4 from
        // the end. Without a parent the position is 1 from either end.
        if (hasParent) {
            qint64 n = element.index();
            qint64 total = qint64(siblings->size());
            if (ofType) {
                if (!chargeSiblings())
                    return false;
                n = sameName(std::min(size_t(std::max(element.index(), 0)), siblings->size()));
                total = sameName(siblings->size());
            }
            position = fromEnd ? total - n : n + 1;
        }
        // Handled apart because the remainder below would divide by zero.
        if (a == 0)
            return position == b;
        const qint64 d = position - b;
        // Some k of 0 or more must give a * k + b = position. For 2n+1, position 5 gives d = 4 and
        // k = 2. For -n+3, position 2 gives k = 1, while position 4 gives k = -1 and fails.
        return d % a == 0 && d / a >= 0;
    }
    case Kind::negation:
    case Kind::any: {
        // One unit per entry, paid before the first is tested. The entries are tested on the same
        // element, and lists inside them come back here through Compound::matches.
        if (!budget.charge(qint64(list.size())))
            return false;
        const bool found = std::any_of(list.begin(), list.end(), [&](const Compound& compound) {
            return compound.matches(element, ancestors, budget);
        });
        return kind == Kind::any ? found : !found;
    }
    case Kind::root:
        return !hasParent && element.serial() == 1;
    case Kind::empty:
        // White space counts as text, so a single space makes an element not empty. Content
        // entries that are not text are passed over.
        return element.children().empty()
            && std::all_of(element.content().begin(), element.content().end(),
                           [](const Element::Content& entry) { return !entry.isText() || entry.text.isEmpty(); });
    }
    return false;
}

}  // namespace verrin::svg
