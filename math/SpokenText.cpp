// Formulas described in words: the phrase sets of both languages, the walk
// over the nodes and the tidying pass.

#include "math/SpokenText.h"

#include "base/UnicodeText.h"

#include <algorithm>

namespace verrin::math {

namespace {

// A key and its English and French phrases; both languages have the same keys.
struct Phrase {
    // A key is a string and not one char16_t because some characters, such as 𝜕, take two UTF-16
    // units. phraseMap() reads it up to its terminating null.
    const char16_t* key;
    const char16_t* english;
    const char16_t* french;
};

// Characters (55 entries)
const Phrase symbolsPhrases[] = {
    {u"=", u"equals", u"égale"},
    {u"+", u"plus", u"plus"},
    {u"−", u"minus", u"moins"},
    {u"-", u"minus", u"moins"},
    {u"±", u"plus or minus", u"plus ou moins"},
    {u"∓", u"minus or plus", u"moins ou plus"},
    {u"×", u"times", u"fois"},
    {u"⋅", u"times", u"fois"},
    {u"·", u"times", u"fois"},
    {u"÷", u"divided by", u"divisé par"},
    {u"/", u"over", u"sur"},
    {u"<", u"is less than", u"est inférieur à"},
    {u">", u"is greater than", u"est supérieur à"},
    {u"≤", u"is less than or equal to", u"est inférieur ou égal à"},
    {u"≥", u"is greater than or equal to", u"est supérieur ou égal à"},
    {u"≠", u"is not equal to", u"est différent de"},
    {u"≈", u"is approximately", u"est environ égal à"},
    {u"≡", u"is equivalent to", u"est équivalent à"},
    {u"∼", u"is similar to", u"est semblable à"},
    {u"≅", u"is congruent to", u"est congru à"},
    {u"∝", u"is proportional to", u"est proportionnel à"},
    {u"→", u"tends to", u"tend vers"},
    {u"⟶", u"tends to", u"tend vers"},
    {u"↦", u"maps to", u"a pour image"},
    {u"⇒", u"implies", u"implique"},
    {u"⟹", u"implies", u"implique"},
    {u"⇔", u"if and only if", u"si et seulement si"},
    {u"⟺", u"if and only if", u"si et seulement si"},
    {u"∈", u"is in", u"appartient à"},
    {u"∉", u"is not in", u"n'appartient pas à"},
    {u"⊂", u"is a subset of", u"est inclus dans"},
    {u"⊆", u"is a subset of or equal to", u"est inclus ou égal à"},
    {u"∪", u"union", u"union"},
    {u"∩", u"intersection", u"inter"},
    {u"∖", u"minus", u"privé de"},
    {u"∀", u"for all", u"pour tout"},
    {u"∃", u"there exists", u"il existe"},
    {u"∞", u"infinity", u"l'infini"},
    {u"𝜕", u"partial", u"d rond"},
    {u"∂", u"partial", u"d rond"},
    {u"∇", u"nabla", u"nabla"},
    {u"′", u"prime", u"prime"},
    {u"″", u"double prime", u"seconde"},
    {u"!", u"factorial", u"factorielle"},
    {u"…", u"dot dot dot", u"points de suspension"},
    {u"⋯", u"dot dot dot", u"points de suspension"},
    {u"∘", u"composed with", u"rond"},
    {u"|", u"vertical bar", u"barre verticale"},
    {u"∣", u"divides", u"divise"},
    {u",", u",", u","},
    {u";", u";", u";"},
    {u":", u":", u":"},
    {u"%", u"percent", u"pour cent"},
    {u"°", u"degrees", u"degrés"},
    {u"∅", u"the empty set", u"l'ensemble vide"},
};

// Large operators (8 entries)
const Phrase operatorsPhrases[] = {
    {u"∑", u"the sum", u"la somme"},
    {u"∏", u"the product", u"le produit"},
    {u"∫", u"the integral", u"l'intégrale"},
    {u"∬", u"the double integral", u"l'intégrale double"},
    {u"∭", u"the triple integral", u"l'intégrale triple"},
    {u"∮", u"the contour integral", u"l'intégrale curviligne"},
    {u"⋃", u"the union", u"la réunion"},
    {u"⋂", u"the intersection", u"l'intersection"},
};

// Function names (12 entries)
const Phrase functionsPhrases[] = {
    {u"sin", u"sine", u"sinus"},
    {u"cos", u"cosine", u"cosinus"},
    {u"tan", u"tangent", u"tangente"},
    {u"ln", u"natural log", u"logarithme népérien"},
    {u"log", u"log", u"logarithme"},
    {u"lim", u"the limit", u"la limite"},
    {u"exp", u"exp", u"exponentielle"},
    {u"max", u"max", u"max"},
    {u"min", u"min", u"min"},
    {u"det", u"determinant", u"déterminant"},
    {u"gcd", u"G C D", u"P G C D"},
    {u"mod", u"mod", u"modulo"},
};

// Delimiters (14 entries)
const Phrase delimitersPhrases[] = {
    {u"(", u"open paren", u"parenthèse"},
    {u")", u"close paren", u"fin de parenthèse"},
    {u"[", u"open bracket", u"crochet"},
    {u"]", u"close bracket", u"fin de crochet"},
    {u"{", u"open brace", u"accolade"},
    {u"}", u"close brace", u"fin d'accolade"},
    {u"|", u"vertical bar", u"barre verticale"},
    {u"‖", u"norm", u"norme"},
    {u"⟨", u"open angle", u"chevron"},
    {u"⟩", u"close angle", u"fin de chevron"},
    {u"⌊", u"floor", u"partie entière"},
    {u"⌋", u"end floor", u"fin de partie entière"},
    {u"⌈", u"ceiling", u"plafond"},
    {u"⌉", u"end ceiling", u"fin de plafond"},
};

// Accents, by the combining mark of the accent node (8 entries)
const Phrase accentsPhrases[] = {
    {u"\u0302", u"% hat", u"% chapeau"},
    {u"\u0303", u"% tilde", u"% tilde"},
    {u"\u0304", u"% bar", u"% barre"},
    {u"\u0305", u"% bar", u"% barre"},
    {u"\u0307", u"% dot", u"% point"},
    {u"\u0308", u"% double dot", u"% deux points"},
    {u"\u20D7", u"vector %", u"vecteur %"},
    {u"\u030C", u"% check", u"% caron"},
};

// Picks the column of a Phrase that phraseMap() copies.
enum class Language { english, french };

// The array length n is deduced from the argument, so a table can gain entries without a count to
// update. If a key is listed twice, the later entry replaces the earlier one.
template <size_t n> QHash<QString, QString> phraseMap(const Phrase (&phrases)[n], Language language)
{
    QHash<QString, QString> map;
    for (const Phrase& phrase : phrases)
        map.insert(QString::fromUtf16(phrase.key),
                   QString::fromUtf16(language == Language::english ? phrase.english : phrase.french));
    return map;
}

// Fills the five lookup tables from the arrays above. The single phrases, `powers` and `matrix`
// are set by Words::english() and Words::french() themselves.
void addMaps(Words& words, Language language)
{
    words.symbols = phraseMap(symbolsPhrases, language);
    words.operators = phraseMap(operatorsPhrases, language);
    words.functions = phraseMap(functionsPhrases, language);
    words.delimiters = phraseMap(delimitersPhrases, language);
    words.accents = phraseMap(accentsPhrases, language);
}

// "Joined": the texts that are not empty, one space apart.
QString joinedPhrases(std::initializer_list<QString> texts)
{
    QStringList kept;
    for (const QString& text : texts) {
        if (!text.isEmpty())
            kept.append(text);
    }
    return kept.join(u' ');
}

// Works on a copy because the caller's list is const. A null QString compares equal to an empty
// one, so removeAll() drops both sorts.
QString joinedPhrases(const QStringList& texts)
{
    QStringList kept = texts;
    kept.removeAll(QString());
    return kept.join(u' ');
}

// Every scalar a digit 0-9 or "." (so the empty text too).
bool isNumberText(const QString& text)
{
    // Callers that need a real number must test for emptiness themselves, because all_of answers
    // true for no characters.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.'; });
}

// A scalar outside the basic plane is stored as a high and a low surrogate, so leaving out the low
// ones counts it once: 𝜕 has size 2 and count 1.
qsizetype scalarCount(const QString& text)
{
    return text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
}

// True for operators written as a word, such as lim. A Scripts node around such an operator
// answers false, so callers pass its base.
bool isWordOperator(const Node& node)
{
    const auto* op = node.as<Node::Op>();
    return op && op->word;
}

// The operators drawn as a sign, such as ∑; null for word operators and other nodes. The pointer
// leads into `node` and is valid no longer than it.
const Node::Op* signOperator(const Node& node)
{
    const auto* op = node.as<Node::Op>();
    return op && !op->word ? op : nullptr;
}

// Turns nodes into words by mutual recursion: list() takes a sequence, node() dispatches one node
// to its spoken() overload, and the overloads call list() again on their bodies. The walk changes
// no state. Stray spaces and doubled commas may come out of it, since tidySpokenText() removes
// them afterwards.
class Speaker {
public:
    explicit Speaker(const Words& words) : w(words) {}

    // Joins the words of a sequence, treating two things specially: neighbouring digits become one
    // number, and a large operator is linked by "of" to what follows it.
    QString list(const NodeList& nodes) const
    {
        QStringList spoken;
        for (size_t k = 0; k < nodes.size();) {
            // Digits arrive as separate Char nodes, so the run from k is gathered first: "1", "2",
            // ".", "5" is spoken as "12.5" and not digit by digit.
            QString number;
            size_t end = k;
            for (; end < nodes.size(); ++end) {
                const auto* c = nodes[end].as<Node::Char>();
                if (!c || !isNumberText(c->text))
                    break;
                number += c->text;
            }
            if (!number.isEmpty()) {
                spoken.append(number);
                k = end;
                continue;
            }
            // Tried before node(), which would read the limits of ∑ as a subscript and a power.
            // With limits i=1 and n the phrase is "the sum from i equals 1 to n", then "of".
            if (const std::optional<QString> phrase = operatorPhrase(nodes[k])) {
                spoken.append(*phrase);
                // An operator at the end of the list has nothing to apply to, so it gets no "of".
                if (k + 1 < nodes.size())
                    spoken.append(w.of);
            } else {
                spoken.append(node(nodes[k]));
            }
            ++k;
        }
        // Nodes without words, such as spaces, gave empty strings, which are dropped here so that
        // they leave no double spaces.
        return joinedPhrases(spoken);
    }

private:
    // A large operator, with its limits as "from ... to ...".
    std::optional<QString> operatorPhrase(const Node& node) const
    {
        // The operator may stand alone or be the base of a Scripts node. Word operators yield
        // nothing here and go through spoken(Scripts), which words their subscript differently.
        const auto* scripts = node.as<Node::Scripts>();
        const Node::Op* op = signOperator(scripts ? scripts->base : node);
        if (!op)
            return std::nullopt;
        // An operator without a phrase is spoken as its own character.
        QString phrase = w.operators.value(op->text, op->text);
        // Each limit is optional by itself, so ∫ with a lower limit alone gives just the "from"
        // part.
        if (scripts && scripts->sub)
            phrase += u' ' + w.from + u' ' + list(*scripts->sub);
        if (scripts && scripts->sup)
            phrase += u' ' + w.to + u' ' + list(*scripts->sup);
        return phrase;
    }

    // The word for a character: its phrase if it has one, else its plain form. An italic 𝑥 has no
    // phrase and is spoken as "x", since NFKC maps styled letters to ordinary ones.
    QString symbolWord(const QString& text) const
    {
        if (const auto found = w.symbols.constFind(text); found != w.symbols.constEnd())
            return *found;
        // The plain form is used only if it is a single scalar. A character that decomposes into
        // several, such as ½, stays as it is.
        const QString composed = normalizedNFKC(text);
        if (composed == text || scalarCount(composed) != 1 || text.isEmpty())
            return text;
        // Double-struck letters keep their form because the style carries meaning: NFKC would turn
        // ℝ into a plain R, the same as a variable of that name.
        if (characterName(scalarAt(text, 0)).contains(u"DOUBLE-STRUCK"_qs))
            return text;
        return composed;
    }

    // The delimiter phrases come first, as "(" has no entry among the symbols. Others fall back to
    // symbolWord(), so "/" becomes "over". A lone "." is TeX's invisible delimiter and gives no
    // words.
    QString delimiterWord(const QString& text) const
    {
        if (const auto found = w.delimiters.constFind(text); found != w.delimiters.constEnd())
            return *found;
        return text == u"."_qs ? QString() : symbolWord(text);
    }

    // The short text of a script or index, or nothing.
    std::optional<QString> atomText(const NodeList& nodes) const
    {
        // Filled while all_of tests the nodes. If one of them is not a number, the digits gathered
        // so far are ignored.
        QString number;
        const bool allNumbers = std::all_of(nodes.begin(), nodes.end(), [&](const Node& node) {
            const auto* c = node.as<Node::Char>();
            if (!c || !isNumberText(c->text))
                return false;
            number += c->text;
            return true;
        });
        // The emptiness test matters for an empty list, for which all_of is true. Such a list goes
        // on to the size test and gives nothing.
        if (allNumbers && !number.isEmpty())
            return number;
        if (nodes.size() != 1)
            return std::nullopt;
        const Node& only = nodes.front();
        // Up to three scalars of text count as short: "max" is an atom, "total" is not.
        if (const auto* text = only.as<Node::Text>())
            return scalarCount(text->text) <= 3 ? std::optional(text->text) : std::nullopt;
        // Braces do not change the meaning, so {2} gives "2" just as a bare 2 does, at whatever
        // depth of nesting.
        if (const auto* group = only.as<Node::Group>())
            return atomText(group->body);
        if (const auto* c = only.as<Node::Char>())
            return symbolWord(c->text);
        return std::nullopt;
    }

    // Whether the nodes can be spoken without words that mark where they end. Fractions, roots and
    // scripts ask this before they add "end fraction" and the like. An empty list is not simple.
    bool isSimple(const NodeList& nodes) const
    {
        // atomText() counts Space nodes, so they are taken out first; otherwise a thin space
        // beside one letter would make it complex.
        NodeList rest;
        std::copy_if(nodes.begin(), nodes.end(), std::back_inserter(rest),
                     [](const Node& node) { return !node.as<Node::Space>(); });
        if (atomText(rest))
            return true;
        if (rest.size() != 1)
            return false;
        const Node& only = rest.front();
        if (only.as<Node::Char>() || isWordOperator(only))
            return true;
        // One letter with short scripts is still clear to a listener: x with index 1 and power 2
        // is simple, x to the power n+1 is not.
        const auto* scripts = only.as<Node::Scripts>();
        return scripts && scripts->base.as<Node::Char>() && (!scripts->sup || atomText(*scripts->sup))
            && (!scripts->sub || atomText(*scripts->sub));
    }

    // The visitor picks the overload by the type the variant holds, so a new kind of node needs a
    // spoken() that accepts it.
    QString node(const Node& node) const
    {
        return std::visit([this](const auto& value) { return this->spoken(value); }, node.value());
    }

    // The kind matters since "(" has a phrase only among the delimiters. The fallback in
    // delimiterWord() matters too: characterKinds() gives "!" the kind close, and it still comes
    // out as "factorial".
    QString spoken(const Node::Char& c) const
    {
        if (c.kind == Kind::open || c.kind == Kind::close)
            return delimiterWord(c.text);
        return symbolWord(c.text);
    }
    // Function names without a phrase, such as arcsin, are spoken as written.
    QString spoken(const Node::Op& op) const { return w.functions.value(op.text, op.text); }
    QString spoken(const Node::Text& text) const { return text.text; }
    QString spoken(const Node::Error& error) const { return error.text; }
    // From here to Wide, the body alone is spoken. Colour, frames, shifts and strokes are left
    // out, so a cancelled term sounds like any other.
    QString spoken(const Node::Group& group) const { return list(group.body); }
    QString spoken(const Node::Underline& underline) const { return list(underline.body); }
    QString spoken(const Node::Boxed& boxed) const { return list(boxed.body); }
    QString spoken(const Node::Smash& smash) const { return list(smash.body); }
    QString spoken(const Node::Lap& lap) const { return list(lap.body); }
    QString spoken(const Node::Cancel& cancel) const { return list(cancel.body); }
    QString spoken(const Node::Centered& centered) const { return list(centered.body); }
    QString spoken(const Node::Reflected& reflected) const { return list(reflected.body); }
    QString spoken(const Node::Segment& segment) const { return list(segment.body); }
    QString spoken(const Node::Phase& phase) const { return list(phase.body); }
    QString spoken(const Node::ActuarialAngle& angle) const { return list(angle.body); }
    QString spoken(const Node::Sized& sized) const { return list(sized.body); }
    QString spoken(const Node::Raised& raised) const { return list(raised.body); }
    QString spoken(const Node::Color& color) const { return list(color.body); }
    QString spoken(const Node::ColorBox& box) const { return list(box.body); }
    QString spoken(const Node::FramedColorBox& box) const { return list(box.body); }
    QString spoken(const Node::Wide& wide) const { return list(wide.body); }
    // Speaking more than the first alternative would repeat the formula, so the others are
    // ignored.
    QString spoken(const Node::Choice& choice) const
    {
        return choice.choices.empty() ? QString() : list(choice.choices.front());
    }
    // These kinds add no words; their empty result is dropped when the list is joined.
    QString spoken(const Node::Space&) const { return {}; }
    QString spoken(const Node::StyleSwitch&) const { return {}; }
    QString spoken(const Node::Phantom&) const { return {}; }
    QString spoken(const Node::Rule&) const { return {}; }
    QString spoken(const Node::Big& big) const { return big.delimiter ? delimiterWord(*big.delimiter) : QString(); }
    QString spoken(const Node::Scripts& scripts) const;
    QString spoken(const Node::Fraction& fraction) const;
    QString spoken(const Node::Radical& radical) const;
    // The phrase says on which side the body goes: x gives "x hat" with "% hat" and "vector x"
    // with "vector %". A mark without a phrase leaves the body alone. The phrase is copied first
    // because replace() works in place and the Words are shared.
    QString spoken(const Node::Accent& accent) const
    {
        if (const auto found = w.accents.constFind(accent.text); found != w.accents.constEnd())
            return QString(*found).replace(u'%', list(accent.body));
        return list(accent.body);
    }
    // Borrows the phrase of the combining macron, so an overlined x is "x bar". value() returns a
    // copy, which replace() may change.
    QString spoken(const Node::Overline& overline) const
    {
        return w.accents.value(QString(QChar(0x0304))).replace(u'%', list(overline.body));
    }
    // Speaks the parts and the middle delimiters in turn, middle k after part k. The bounds test
    // is needed because the last part usually has no middle after it. Parts a and b in parentheses
    // with "|" between them give "open paren a vertical bar b close paren".
    QString spoken(const Node::Delimited& delimited) const
    {
        QStringList spoken;
        if (delimited.left)
            spoken.append(delimiterWord(*delimited.left));
        for (size_t k = 0; k < delimited.parts.size(); ++k) {
            spoken.append(list(delimited.parts[k]));
            if (k < delimited.middles.size() && delimited.middles[k])
                spoken.append(delimiterWord(*delimited.middles[k]));
        }
        if (delimited.right)
            spoken.append(delimiterWord(*delimited.right));
        return joinedPhrases(spoken);
    }
    // The base comes first, then what is above it, then what is below. Missing pieces become empty
    // strings, which the join drops.
    QString spoken(const Node::Stack& stack) const
    {
        return joinedPhrases({list(stack.base), stack.over ? list(*stack.over) : QString(),
                       stack.under ? list(*stack.under) : QString()});
    }
    // Same order as for a stack, with the arrow's own word in place of the base: → with f above it
    // is "tends to f".
    QString spoken(const Node::Arrow& arrow) const
    {
        return joinedPhrases({symbolWord(arrow.text), arrow.over ? list(*arrow.over) : QString(),
                       arrow.under ? list(*arrow.under) : QString()});
    }
    QString spoken(const Node::Table& table) const;
    QString spoken(const Node::Negated& negated) const { return w.notWord + u' ' + node(negated.node); }

    // A reference, so the Words must outlive the Speaker. The sets from Words::english() and
    // Words::french() are static and do.
    const Words& w;
};

// Subscript first, then superscript: x with index 1 and power 2 is "x sub 1 squared". list() has
// already taken out the large operators, whose limits are worded as a range.
QString Speaker::spoken(const Node::Scripts& scripts) const
{
    QString text = node(scripts.base);
    if (scripts.sub) {
        // A word operator's subscript is a condition: lim with x→0 below is "the limit as x tends
        // to 0". That subscript is not simple, so a comma follows to separate it from the next
        // words.
        text += u' ' + (isWordOperator(scripts.base) ? w.when : w.sub) + u' ' + list(*scripts.sub);
        if (!isSimple(*scripts.sub))
            text += u',';
    }
    if (scripts.sup) {
        const NodeList& sup = *scripts.sup;
        // True when the superscript holds nothing but the prime characters U+2032 to U+2034. An
        // empty superscript passes too and adds a mere space, which tidying removes.
        const bool primes = std::all_of(sup.begin(), sup.end(), [](const Node& node) {
            const auto* c = node.as<Node::Char>();
            return c && std::all_of(c->text.begin(), c->text.end(), [](QChar q) {
                       return q.unicode() >= 0x2032 && q.unicode() <= 0x2034;
                   });
        });
        const std::optional<QString> atom = atomText(sup);
        // Primes are tested first because atomText() accepts a single prime as well, and f′ would
        // then be "f to the power prime" instead of "f prime".
        if (primes) {
            text += u' ' + list(sup);
        } else if (atom && w.powers.contains(*atom)) {
            text += u' ' + w.powers.value(*atom);
        } else {
            // The general case. A power of 12 gives "to the power 12"; n+1 gives "to the power n
            // plus 1, end power," so that the listener hears where the exponent stops.
            text += u' ' + w.power + u' ' + list(sup);
            if (!isSimple(sup))
                text += u", "_qs + w.endPower + u',';
        }
    }
    return text;
}

QString Speaker::spoken(const Node::Fraction& fraction) const
{
    // A fraction with no bar but with a left delimiter is taken for a binomial: 5 above 2 is "5
    // choose 2". Without the delimiter it is spoken like an ordinary fraction.
    if (!fraction.rule && fraction.left)
        return list(fraction.num) + u' ' + w.choose + u' ' + list(fraction.den);
    // Both halves must be simple, since a longer one would leave unclear where it begins or ends.
    // One half is just "1 over 2".
    if (isSimple(fraction.num) && isSimple(fraction.den))
        return list(fraction.num) + u' ' + w.over + u' ' + list(fraction.den);
    // The commas mark pauses around each half: a+b over c gives "fraction, a plus b, over, c, end
    // fraction,". The last comma may meet another one, and tidying merges the two.
    return w.fraction + u", "_qs + list(fraction.num) + u", "_qs + w.over + u", "_qs + list(fraction.den) + u", "_qs
        + w.endFraction + u',';
}

// The degree chooses the opening words, and a body that is not simple gets a closing phrase: the
// root of x+1 is "square root of x plus 1, end root,".
QString Speaker::spoken(const Node::Radical& radical) const
{
    QString prefix;
    // atomText() sees through braces, so a degree of {3} is a cube root too; if it gives nothing,
    // the comparison is false. Other degrees replace the "%" in a copy of the phrase: "root n of".
    if (!radical.degree)
        prefix = w.squareRoot + u' ';
    else if (atomText(*radical.degree) == u"3"_qs)
        prefix = w.cubeRoot + u' ';
    else
        prefix = QString(w.root).replace(u'%', list(*radical.degree)) + u' ';
    QString text = prefix + list(radical.body);
    if (!isSimple(radical.body))
        text += u", "_qs + w.endRoot + u',';
    return text;
}

// Builds the text of each row first, then decides how much framing the table needs. A 2 by 2
// matrix reads "2 by 2 matrix: row 1: a, b; row 2: c, d."
QString Speaker::spoken(const Node::Table& node) const
{
    const MathTable& table = node.table;
    QStringList rows;
    // The widest row counts, since rows may differ in length.
    size_t columns = 0;
    for (const MathTable::Row& row : table.rows) {
        QStringList cells;
        for (const MathTable::Cell& cell : row)
            cells.append(list(cell));
        // Empty cells are not spoken, but they still count towards the columns, which are taken
        // from the row itself.
        cells.removeAll(QString());
        rows.append(cells.join(u", "_qs));
        columns = std::max(columns, row.size());
    }
    if (rows.isEmpty())
        return {};
    // A single row needs neither a heading nor a row number, so its cells alone are spoken.
    if (rows.size() == 1)
        return rows.front();
    QString heading;
    // The size is announced for a table with a left delimiter or several columns. A left brace
    // marks a list of cases or a system, which is read as rows without being called a matrix.
    if ((table.left || columns > 1) && table.left != u"{"_qs)
        heading = w.matrix(int(rows.size()), int(columns)) + u": "_qs;
    QStringList numbered;
    // Rows are numbered from 1, and a row with no words keeps its number, so the count agrees with
    // the heading.
    for (qsizetype r = 0; r < rows.size(); ++r)
        numbered.append(w.row + u' ' + QString::number(r + 1) + u": "_qs + rows[r]);
    return heading + numbered.join(u"; "_qs) + u'.';
}

}  // namespace

// The lambda fills a local object and the static takes the result, so the shared set is const from
// the start. The returned reference stays valid until the program's statics are destroyed.
const Words& Words::english()
{
    static const Words words = [] {
        Words e;
        e.of = u"of"_qs;
        e.from = u"from"_qs;
        e.to = u"to"_qs;
        e.when = u"as"_qs;
        e.over = u"over"_qs;
        e.fraction = u"fraction"_qs;
        e.endFraction = u"end fraction"_qs;
        e.choose = u"choose"_qs;
        e.sub = u"sub"_qs;
        e.power = u"to the power"_qs;
        e.endPower = u"end power"_qs;
        e.squareRoot = u"square root of"_qs;
        e.cubeRoot = u"cube root of"_qs;
        e.root = u"root % of"_qs;
        e.endRoot = u"end root"_qs;
        e.notWord = u"not"_qs;
        e.row = u"row"_qs;
        // A lambda without captures converts to the plain function pointer that `matrix` is. The
        // field has to be set in both languages, because Speaker calls it without a test for null.
        e.matrix = [](int rows, int columns) {
            return QString::number(rows) + u" by "_qs + QString::number(columns) + u" matrix"_qs;
        };
        // The keys are compared with what atomText() returns for the superscript, so they must be
        // written as it writes numbers.
        e.powers = {{u"2"_qs, u"squared"_qs}, {u"3"_qs, u"cubed"_qs}};
        addMaps(e, Language::english);
        return e;
    }();
    return words;
}

// Must set the same fields as english(): a phrase forgotten here would stay empty and vanish from
// the speech without an error.
const Words& Words::french()
{
    static const Words words = [] {
        Words f;
        // "de" serves for both `of` and `from`: "la somme de i égale 1 à n de".
        f.of = u"de"_qs;
        f.from = u"de"_qs;
        f.to = u"à"_qs;
        f.when = u"quand"_qs;
        f.over = u"sur"_qs;
        f.fraction = u"fraction"_qs;
        f.endFraction = u"fin de fraction"_qs;
        f.choose = u"parmi"_qs;
        f.sub = u"indice"_qs;
        f.power = u"puissance"_qs;
        f.endPower = u"fin de puissance"_qs;
        f.squareRoot = u"racine carrée de"_qs;
        f.cubeRoot = u"racine cubique de"_qs;
        f.root = u"racine %-ième de"_qs;
        f.endRoot = u"fin de racine"_qs;
        f.notWord = u"non"_qs;
        f.row = u"ligne"_qs;
        f.matrix = [](int rows, int columns) {
            return u"matrice "_qs + QString::number(rows) + u" par "_qs + QString::number(columns);
        };
        f.powers = {{u"2"_qs, u"au carré"_qs}, {u"3"_qs, u"au cube"_qs}};
        addMaps(f, Language::french);
        return f;
    }();
    return words;
}

// Lowercasing first makes "FR-CA" match. An empty code falls to English.
const Words& Words::forLanguage(QStringView language)
{
    return language.toString().toLower().startsWith(u"fr"_qs) ? french() : english();
}

QString speakList(const NodeList& nodes, const Words& words)
{
    return Speaker(words).list(nodes);
}

QString spokenText(const NodeList& nodes, QStringView language)
{
    return tidySpokenText(speakList(nodes, Words::forLanguage(language)));
}

namespace {

// One test of white space shared by the passes below, so that they agree on what a space is.
bool isSpokenSpace(QChar c)
{
    return isPatternSpace(c.unicode());
}

// Every run of white space as one space.
QString singleSpaced(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (!isSpokenSpace(text[k])) {
            result += text[k];
            continue;
        }
        result += u' ';
        // Stops on the last space of the run; the outer loop's increment then moves past it.
        while (k + 1 < text.size() && isSpokenSpace(text[k + 1]))
            ++k;
    }
    return result;
}

// Every run of two or more commas apart only by white space, with the white
// space before it, as one comma.
QString singleCommas(const QString& text)
{
    // The first index from k on that holds no white space, which may be the size of the text.
    const auto afterSpaces = [&](qsizetype k) {
        while (k < text.size() && isSpokenSpace(text[k]))
            ++k;
        return k;
    };
    QString result;
    result.reserve(text.size());
    for (qsizetype k = 0; k < text.size();) {
        const qsizetype first = afterSpaces(k);
        if (first < text.size() && text[first] == u',') {
            // `end` is kept just after the last comma found, so the spaces after the run stay. In
            // "a , , b" the run starts with the space after a and ends after the second comma,
            // which gives "a, b".
            qsizetype end = first + 1;
            int more = 0;
            for (qsizetype next = afterSpaces(end); next < text.size() && text[next] == u','; next = afterSpaces(end)) {
                end = next + 1;
                ++more;
            }
            // A lone comma is copied as it stands, with its spaces; tidySpokenText() deals with a
            // space before it.
            if (more > 0) {
                result += u',';
                k = end;
                continue;
            }
        }
        // No run starts anywhere in the spaces before `first`, nor at it.
        const qsizetype stop = std::max(first, k + 1);
        // `first` equals k when k is not on a space, so k + 1 makes sure that the loop moves on.
        result += QStringView(text).mid(k, stop - k);
        k = stop;
    }
    return result;
}

}  // namespace

QString tidySpokenText(QString text)
{
    // Spaces come first: the replacements below look for exactly one space. Merging the commas
    // next lets them expect at most one comma.
    text = singleCommas(singleSpaced(text));
    // Joining puts a space before a comma that is itself a symbol: "a , b" becomes "a, b".
    text.replace(u" ,"_qs, u","_qs);
    // A table adds its full stop and semicolons directly after a cell, and the cell may end in a
    // comma: "end root,." becomes "end root.".
    text.replace(u",."_qs, u"."_qs);
    // A semicolon in the formula is joined with a space before it, hence this form as well as the
    // next.
    text.replace(u", ;"_qs, u";"_qs);
    text.replace(u",;"_qs, u";"_qs);
    qsizetype start = 0;
    qsizetype end = text.size();
    // Closing phrases end in a comma, so a formula that ends with a fraction would otherwise
    // finish on one. Text made only of spaces and commas ends up empty.
    while (start < end && (isSpokenSpace(text[start]) || text[start] == u','))
        ++start;
    while (end > start && (isSpokenSpace(text[end - 1]) || text[end - 1] == u','))
        --end;
    return text.mid(start, end - start);
}

}  // namespace verrin::math
