#include "QuilletEditor/InlineRun.h"

#include "QuilletEditor/MarkdownBlockPreserver.h"

#include "base/UnicodeText.h"

#include <QRegularExpression>

namespace verrin {

namespace {

const QChar lineSeparator(0x2028);

bool isInlineWhiteSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == lineSeparator;
}

// "&#9;" for a tab: a character as a decimal character reference.
QString numericReference(QChar c)
{
    return QStringLiteral("&#") + QString::number(c.unicode()) + u';';
}

bool isAllInlineWhiteSpace(const QString& text)
{
    return std::all_of(text.begin(), text.end(), isInlineWhiteSpace);
}

// A space or an ASCII control character (DEL included), which no bare link
// destination or address holds.
bool isSpaceOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7f;
}

bool isLetterOrNumber(QStringView text, qsizetype index)
{
    if (index < 0 || index >= text.size())
        return false;
    // The scalar the code unit belongs to.
    if (text[index].isLowSurrogate() && index > 0)
        --index;
    const char32_t scalar = scalarAt(text, index);
    return isAlphabetic(scalar) || hasNumericType(scalar);
}

// Whether `text` holds a character reference ("&copy;", "&#169;", "&#xA9;")
// starting at `index`, which the parser would decode.
bool startsCharacterReference(QStringView text, qsizetype index)
{
    qsizetype i = index + 1;
    const auto digitsWhile = [&](auto accept, qsizetype most) {
        const qsizetype start = i;
        while (i < text.size() && i - start < most && accept(text[i].unicode()))
            ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == u'#') {
        ++i;
        if (i < text.size() && (text[i] == u'x' || text[i] == u'X')) {
            ++i;
            if (digitsWhile([](char16_t c) { return isASCIIHexDigit(c); }, 6) == 0)
                return false;
        } else if (digitsWhile([](char16_t c) { return isASCIIDigit(c); }, 7) == 0) {
            return false;
        }
    } else {
        if (i >= text.size() || !isASCIIAlpha(text[i].unicode()))
            return false;
        digitsWhile([](char16_t c) { return isASCIIAlpha(c) || isASCIIDigit(c); }, 48);
    }
    return i < text.size() && text[i] == u';';
}

// Backslashes before the characters of `special`, and before an "&" that
// would start a character reference.
QString escapedWith(const QString& text, QStringView special)
{
    QString result;
    result.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (special.contains(c) || (c == u'&' && startsCharacterReference(text, i)))
            result += u'\\';
        result += c;
    }
    return result;
}

bool isEmailCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return isASCIIAlpha(u) || isASCIIDigit(u) || u == u'.' || u == u'_' || u == u'+' || u == u'-';
}

// Whether the character at `index` is the one that would make the parser
// read plain text as an address of its own (it links "user@host",
// "http://...", "https://...", "ftp://..." and "www." by themselves).
bool startsAutolink(QStringView text, qsizetype index)
{
    const QChar c = text[index];
    if (c == u'@')
        return index > 0 && isEmailCharacter(text[index - 1]) && index + 1 < text.size()
            && (isASCIIAlpha(text[index + 1].unicode()) || isASCIIDigit(text[index + 1].unicode()));
    if (c == u':') {
        if (!text.sliced(index).startsWith(u"://"))
            return false;
        const QStringView before = text.first(index);
        return before.endsWith(u"http", Qt::CaseInsensitive) || before.endsWith(u"https", Qt::CaseInsensitive)
            || before.endsWith(u"ftp", Qt::CaseInsensitive);
    }
    if (c == u'.')
        return index >= 3 && text.sliced(index - 3, 3).compare(u"www", Qt::CaseInsensitive) == 0
            && (index == 3 || !isASCIIAlpha(text[index - 4].unicode()));
    return false;
}

// Where the address starts that the parser would scan for by itself
// ("www.", "http://", "https://", "ftp://") if the character at `index` ends
// its lead-in, else -1.
qsizetype scannedAddressStart(QStringView text, qsizetype index)
{
    if (text[index] == u'.')
        return index >= 3 && text.sliced(index - 3, 3).compare(u"www", Qt::CaseInsensitive) == 0 ? index - 3 : -1;
    if (text[index] != u':' || !text.sliced(index).startsWith(u"://"))
        return -1;
    for (QStringView scheme : {QStringView(u"http"), QStringView(u"https"), QStringView(u"ftp")})
        if (text.first(index).endsWith(scheme, Qt::CaseInsensitive))
            return index - scheme.size();
    return -1;
}

// The first letters of the addresses in a link's destination that stand
// right after "*", "_", "~" or "(". The parser scans a destination for
// addresses too, and one that starts after such a character reaches past the
// link's end, where it spoils the emphasis that follows.
std::set<qsizetype> addressesAfterDelimiters(QStringView destination)
{
    std::set<qsizetype> starts;
    for (qsizetype i = 0; i < destination.size(); ++i) {
        if (destination[i] != u'.' && destination[i] != u':')
            continue;
        const qsizetype start = scannedAddressStart(destination, i);
        if (start > 0 && QStringView(u"*_~(").contains(destination[start - 1]))
            starts.insert(start);
    }
    return starts;
}

// An address that "<...>" makes an e-mail link of, as CommonMark has it.
const QRegularExpression& emailAutolinkPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$)"));
    return pattern;
}

bool isASCIIPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`') || (u >= u'{' && u <= u'~');
}

// Whether a formula as written ("$...$" or "$$...$$") reads back as that
// formula: a "$" of its own inside would end it early or, a run of another
// length, undo it.
bool readsAsFormula(const QString& formula)
{
    if (formula.size() < 2 || !formula.startsWith(u'$') || !formula.endsWith(u'$'))
        return false;
    const qsizetype fence = formula.size() >= 4 && formula.startsWith(u"$$") && formula.endsWith(u"$$") ? 2 : 1;
    for (qsizetype i = fence; i < formula.size() - fence; ++i) {
        if (formula[i] == u'\\') {
            // An escape may not take the closing "$".
            if (++i >= formula.size() - fence)
                return false;
        } else if (formula[i] == u'$') {
            return false;
        }
    }
    return true;
}

// Whether the part of a link that starts at `start` ("(destination title)"
// or "[label]") ends inside the formula. A quote or "<" could hide the end of
// a destination from this count, and a label holds no "[" of its own, so
// those count as running past.
bool linkPartEndsWithin(QStringView formula, qsizetype start)
{
    const bool label = formula[start] == u'[';
    qsizetype depth = 0;
    for (qsizetype i = start; i < formula.size(); ++i) {
        const QChar c = formula[i];
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (label) {
            if (c == u']')
                return true;
            if (c == u'[' && i > start)
                return false;
            continue;
        }
        if (c == u'"' || c == u'\'' || c == u'<')
            return false;
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return true;
    }
    return false;
}

// The parser pairs brackets into links before it reads formulas, so the
// brackets of a formula can make links across its end: a "]" that pairs with
// a "[" of an earlier formula, or whose "(" or "[" part runs past it, links
// over the formula's end, and a "[" left open pairs with a later "]". In a
// link's text a bracket left unpaired would pair with the link's own, and a
// link read inside the formula would undo the link around it.
// Returns the count of "[" left open after the formula, given those open
// before it, or nothing where the formula's brackets do not stay its own.
std::optional<qsizetype> openBracketsAfterFormula(QStringView formula, qsizetype openBefore, bool inLinkText)
{
    qsizetype inner = 0;
    for (qsizetype i = 0; i < formula.size(); ++i) {
        const QChar c = formula[i];
        if (c == u'\\') {
            ++i;  // an escaped bracket is text
            continue;
        }
        if (c == u'[') {
            ++inner;
            continue;
        }
        if (c != u']')
            continue;
        const bool linkPart = i + 1 < formula.size() && (formula[i + 1] == u'(' || formula[i + 1] == u'[');
        if (inner > 0) {
            --inner;
            if (linkPart && (inLinkText || !linkPartEndsWithin(formula, i + 1)))
                return std::nullopt;
        } else if (inLinkText || (openBefore > 0 && linkPart)) {
            return std::nullopt;
        } else if (openBefore > 0) {
            --openBefore;
        }
    }
    if (inLinkText && inner > 0)
        return std::nullopt;
    return openBefore + inner;
}

// The lengths of the runs of backticks in a text. In a formula, which the
// parser reads with its backslash escapes when it looks for code spans, a
// run after a backslash may also count one shorter (its first backtick is
// escaped): `inFormula` adds those lengths.
std::set<qsizetype> backtickRunLengths(QStringView text, bool inFormula = false)
{
    std::set<qsizetype> lengths;
    for (qsizetype i = text.indexOf(u'`'); i >= 0;) {
        qsizetype end = i;
        while (end < text.size() && text[end] == u'`')
            ++end;
        lengths.insert(end - i);
        if (inFormula && i > 0 && text[i - 1] == u'\\' && end - i > 1)
            lengths.insert(end - i - 1);
        i = text.indexOf(u'`', end);
    }
    return lengths;
}

// Emphasis delimiters are written in two steps: the runs become text pieces
// and delimiter tokens, then each delimiter pair gets its characters ("*" or
// "_", "**" or "__") such that the parser reads it as written: an opener must
// be able to open where it stands, a closer to close, and a closer never
// touches an opener of the same character (the two would fuse into one run).
// A pair that no character serves is written as HTML tags, which the browser
// reads as emphasis too.
class Writer {
public:
    // What the formulas written so far in the block, a link's text included,
    // leave for what follows them.
    struct Formulas {
        // The lengths of their backtick runs. The parser reads code spans
        // before formulas: a later run of one of these lengths would close a
        // code span opened inside a formula, so no code span's fence may have one.
        std::set<qsizetype> ticks;
        // Their "[" left open, which a later "]" of the text would close.
        qsizetype openBrackets = 0;
    };

    Writer(bool dollars, bool linkText, Formulas& formulas)
        : m_dollars(dollars), m_linkText(linkText), m_formulas(formulas)
    {
    }

    QString write(const std::vector<InlineRun>& runs)
    {
        const std::vector<InlineRun> merged = InlineRun::mergeRuns(runs);
        for (std::size_t i = 0; i < merged.size();) {
            const InlineRun& run = merged[i];
            if (run.link) {
                i = writeLink(merged, i);
                continue;
            }
            if (run.imageURL) {
                closeDelimiters(0);
                appendText(picture(run));
            } else if (!(run.flags & InlineIntent::code) && !run.isVerbatim() && isAllInlineWhiteSpace(run.text)
                       && !m_stack.contains(Delimiter::strikethrough)) {
                // White space between two spans of the same emphasis stays inside
                // it; struck-through white space would show, so strikethrough closes.
                appendText(run.text);
            } else {
                // A formula that would not read back as one is written as its text.
                const bool math = run.flags & InlineIntent::math;
                const std::optional<qsizetype> openBrackets = math && readsAsFormula(run.text)
                    ? openBracketsAfterFormula(run.text, m_formulas.openBrackets, m_linkText)
                    : std::nullopt;
                const bool formula = openBrackets.has_value();
                const bool verbatim = run.isVerbatim() && (formula || !math);
                const QString piece = verbatim ? run.text
                    : (run.flags & InlineIntent::code) ? InlineRun::codeSpan(run.text, m_formulas.ticks)
                                                        : escape(run.text, m_dollars || math);
                if (formula) {
                    m_formulas.ticks.merge(backtickRunLengths(run.text, true));
                    m_formulas.openBrackets = *openBrackets;
                }
                writePiece(piece, run.flags, {}, formula);
            }
            ++i;
        }
        closeDelimiters(0);
        return resolve();
    }

private:
    enum class Delimiter { strikethrough, strong, emphasis };
    struct Token {
        enum class Type { text, open, close };
        Type type = Type::text;
        QString text;
        Delimiter delimiter = Delimiter::emphasis;
        std::size_t pair = 0;
        // A link whose destination the parser may also scan as a bare
        // address: next to a delimiter that scan swallows the delimiter, so
        // there the link is written with its destination in angle brackets.
        QString guarded;
        // A formula as written: the parser reads its delimiters of emphasis
        // and strikethrough before the formula itself, so one of them may
        // close a pair opened before the formula.
        bool formula = false;
    };
    enum class Mark { asterisk, underscore, tag };

    std::vector<Token> m_tokens;
    QList<Delimiter> m_stack;
    std::vector<std::size_t> m_openPairs;  // beside m_stack: the pair of each open delimiter
    std::size_t m_pairs = 0;
    bool m_dollars = false;
    bool m_linkText = false;
    Formulas& m_formulas;

    static QList<Delimiter> delimitersOf(qint64 flags)
    {
        QList<Delimiter> delimiters;
        if (flags & InlineIntent::strikethrough)
            delimiters.append(Delimiter::strikethrough);
        if (flags & InlineIntent::stronglyEmphasized)
            delimiters.append(Delimiter::strong);
        if (flags & InlineIntent::emphasized)
            delimiters.append(Delimiter::emphasis);
        return delimiters;
    }

    void appendText(const QString& text)
    {
        if (text.isEmpty())
            return;
        if (!m_tokens.empty() && m_tokens.back().type == Token::Type::text && m_tokens.back().guarded.isEmpty()
            && !m_tokens.back().formula)
            m_tokens.back().text += text;
        else
            m_tokens.push_back(Token{Token::Type::text, text, Delimiter::emphasis, 0, {}, false});
    }

    QString escape(const QString& text, bool dollars) const
    {
        QString escaped = InlineRun::escapeText(text, dollars,
                                                m_linkText ? InlineRun::Context::linkText : InlineRun::Context::text);
        // In a link's text a "]" would end the text; after a formula's open
        // "[" it would close that.
        if (m_linkText || m_formulas.openBrackets > 0)
            escaped.replace(u']', QStringLiteral("\\]"));
        return escaped;
    }

    static QString picture(const InlineRun& run)
    {
        QString alt = InlineRun::escapeText(run.text, run.text.count(u'$') > 1, InlineRun::Context::linkText);
        alt.replace(u']', QStringLiteral("\\]"));
        return QStringLiteral("![") + alt + QStringLiteral("](") + escapeLinkDestination(*run.imageURL)
            + linkTitleSuffix(run.imageTitle) + u')';
    }

    // A link whose text is its own address is written as the parser links
    // such text: "<http://...>", "<user@host>".
    static std::optional<QString> autolinkOf(const std::vector<InlineRun>& inner, const InlineRun& head)
    {
        if (inner.size() != 1 || inner.front().flags != 0 || inner.front().imageURL || head.linkTitle)
            return std::nullopt;
        const QString& text = inner.front().text;
        const QString& destination = *head.link;
        const bool plain = !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) {
            return isSpaceOrControl(c) || c == u'<' || c == u'>' || c == u'\\' || c == u'&' || c == u'`';
        });
        if (!plain)
            return std::nullopt;
        const auto hasScheme = [](const QString& address) {
            return address.startsWith(u"http://", Qt::CaseInsensitive) || address.startsWith(u"https://", Qt::CaseInsensitive)
                || address.startsWith(u"ftp://", Qt::CaseInsensitive);
        };
        if (text == destination && hasScheme(text))
            return u'<' + text + u'>';
        if (QStringLiteral("mailto:") + text == destination && emailAutolinkPattern().match(text).hasMatch())
            return u'<' + text + u'>';
        return std::nullopt;
    }

    // The runs from `first` on that share its link, written as one link whose
    // text holds them; returns the index after them.
    std::size_t writeLink(const std::vector<InlineRun>& runs, std::size_t first)
    {
        const InlineRun& head = runs[first];
        std::size_t end = first;
        qint64 common = ~qint64(0);
        bool anyText = false;
        while (end < runs.size() && runs[end].link == head.link && runs[end].linkTitle == head.linkTitle) {
            if (!runs[end].imageURL) {
                common &= runs[end].flags;
                anyText = true;
            }
            ++end;
        }
        // Emphasis that covers the whole link text is written around the link.
        common = anyText ? common & (InlineIntent::emphasized | InlineIntent::stronglyEmphasized
                                     | InlineIntent::strikethrough)
                         : 0;
        std::vector<InlineRun> inner(runs.begin() + std::ptrdiff_t(first), runs.begin() + std::ptrdiff_t(end));
        for (InlineRun& run : inner) {
            run.link.reset();
            run.linkTitle.reset();
            if (!run.imageURL)
                run.flags &= ~common;
        }
        if (const std::optional<QString> autolink = autolinkOf(inner, head)) {
            writePiece(*autolink, common);
            return end;
        }
        // Delimiters opened or closed for the link stand between it and the
        // text before it.
        // (Qt's list comparison hands empty lists' null data to memcmp.)
        const QList<Delimiter> wanted = delimitersOf(common);
        if (std::equal(m_stack.begin(), m_stack.end(), wanted.begin(), wanted.end()))
            escapeFinalExclamationMark();
        Writer text(m_dollars, true, m_formulas);
        const QString label = u'[' + text.write(inner) + QStringLiteral("](");
        const QString destination = escapeLinkDestination(*head.link);
        const QString tail = linkTitleSuffix(head.linkTitle) + u')';
        const bool scannable = !destination.startsWith(u'<')
            && (destination.contains(u"://") || destination.contains(u"www.", Qt::CaseInsensitive) || destination.contains(u'@'));
        writePiece(label + destination + tail, common,
                   scannable ? label + escapeLinkDestination(*head.link, true) + tail : QString());
        return end;
    }

    // A "!" right before a link's "[" would make the link a picture.
    void escapeFinalExclamationMark()
    {
        if (m_tokens.empty() || m_tokens.back().type != Token::Type::text || !m_tokens.back().text.endsWith(u'!'))
            return;
        QString& text = m_tokens.back().text;
        qsizetype backslashes = 0;
        while (backslashes + 1 < text.size() && text[text.size() - 2 - backslashes] == u'\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            text.insert(text.size() - 1, u'\\');
    }

    void writePiece(QString piece, qint64 flags, const QString& guarded = {}, bool formula = false)
    {
        const QList<Delimiter> wanted = delimitersOf(flags);
        qsizetype common = 0;
        while (common < m_stack.size() && common < wanted.size() && m_stack[common] == wanted[common])
            ++common;
        if (m_stack.size() > common)
            closeDelimiters(common);
        if (wanted.size() > common) {
            // Opening delimiters stand right before text, never before a space.
            qsizetype spaces = 0;
            while (spaces < piece.size() && isInlineWhiteSpace(piece[spaces]))
                ++spaces;
            appendText(piece.first(spaces));
            piece.remove(0, spaces);
            for (qsizetype i = common; i < wanted.size(); ++i) {
                m_tokens.push_back(Token{Token::Type::open, {}, wanted[i], m_pairs, {}, false});
                m_stack.append(wanted[i]);
                m_openPairs.push_back(m_pairs++);
            }
        }
        if (guarded.isEmpty() && !formula)
            appendText(piece);
        else if (!piece.isEmpty())
            m_tokens.push_back(Token{Token::Type::text, piece, Delimiter::emphasis, 0, guarded, formula});
    }

    // Closing delimiters stand right after text, never after a space.
    void closeDelimiters(qsizetype depth)
    {
        if (m_stack.size() <= depth)
            return;
        QString trailing;
        while (!m_tokens.empty() && m_tokens.back().type == Token::Type::text) {
            QString& text = m_tokens.back().text;
            qsizetype spaces = 0;
            while (spaces < text.size() && isInlineWhiteSpace(text[text.size() - 1 - spaces]))
                ++spaces;
            trailing.prepend(text.last(spaces));
            text.chop(spaces);
            if (!text.isEmpty())
                break;
            m_tokens.pop_back();
        }
        while (m_stack.size() > depth) {
            m_tokens.push_back(Token{Token::Type::close, {}, m_stack.takeLast(), m_openPairs.back(), {}, false});
            m_openPairs.pop_back();
        }
        appendText(trailing);
    }

    // ---- Choosing the delimiters' characters ---------------------------------

    static QString markText(Delimiter delimiter, Mark mark, bool opening)
    {
        if (delimiter == Delimiter::strikethrough)
            return mark == Mark::underscore ? QStringLiteral("~") : QStringLiteral("~~");
        if (mark == Mark::tag) {
            const QString name = delimiter == Delimiter::strong ? QStringLiteral("strong") : QStringLiteral("em");
            return (opening ? QStringLiteral("<") : QStringLiteral("</")) + name + u'>';
        }
        const QChar c = mark == Mark::underscore ? u'_' : u'*';
        return QString(delimiter == Delimiter::strong ? 2 : 1, c);
    }

    QChar markCharacter(const Token& token, const std::vector<Mark>& marks) const
    {
        if (token.delimiter == Delimiter::strikethrough)
            return u'~';
        const Mark mark = marks[token.pair];
        return mark == Mark::tag ? u'>' : mark == Mark::underscore ? u'_' : u'*';
    }

    static bool isPunctuation(char32_t c)
    {
        if (c < 0x80)
            return isASCIIPunctuation(QChar(char16_t(c)));
        return QChar::isPunct(c);  // as the parser counts: Unicode punctuation, not symbols
    }

    // The character before token `index` (none is white space).
    char32_t characterBefore(std::size_t index, const std::vector<Mark>& marks) const
    {
        if (index == 0)
            return U' ';
        const Token& token = m_tokens[index - 1];
        if (token.type != Token::Type::text)
            return markCharacter(token, marks).unicode();
        const QString& text = token.text;
        if (text.isEmpty())
            return U' ';
        qsizetype at = text.size() - 1;
        if (text[at].isLowSurrogate() && at > 0)
            --at;
        return scalarAt(text, at);
    }

    char32_t characterAfter(std::size_t index, const std::vector<Mark>& marks) const
    {
        if (index + 1 >= m_tokens.size())
            return U' ';
        const Token& token = m_tokens[index + 1];
        if (token.type != Token::Type::text)
            return markCharacter(token, marks).unicode();
        return token.text.isEmpty() ? U' ' : scalarAt(token.text, 0);
    }

    static bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == 0x2028 || isWhiteSpace(c); }

    struct Flanking {
        bool left = false;
        bool right = false;
    };

    static Flanking flanking(char32_t before, char32_t after)
    {
        return {!isSpace(after) && (!isPunctuation(after) || isSpace(before) || isPunctuation(before)),
                !isSpace(before) && (!isPunctuation(before) || isSpace(after) || isPunctuation(after))};
    }

    // Tildes open where no white space follows and close where none
    // precedes; "*" and "_" go by the flanking rules.
    static bool canOpen(QChar mark, char32_t before, char32_t after)
    {
        if (mark == u'~')
            return !isSpace(after);
        const Flanking f = flanking(before, after);
        return mark == u'_' ? f.left && (!f.right || isPunctuation(before)) : f.left;
    }

    static bool canClose(QChar mark, char32_t before, char32_t after)
    {
        if (mark == u'~')
            return !isSpace(before);
        const Flanking f = flanking(before, after);
        return mark == u'_' ? f.right && (!f.left || isPunctuation(after)) : f.right;
    }

    // Whether a run of `mark` in the formula could close a pair of `length`
    // such characters opened before it. Runs of tildes close only their own
    // length; runs of "*" and "_" close emphasis of any.
    static bool formulaCanClose(QStringView formula, QChar mark, qsizetype length)
    {
        for (qsizetype i = 0; i < formula.size();) {
            if (formula[i] != mark) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < formula.size() && formula[end] == mark)
                ++end;
            // A formula starts and ends with "$", so its runs have neighbours.
            const char32_t before = i > 0 ? formula[i - 1].unicode() : U' ';
            const char32_t after = end < formula.size() ? formula[end].unicode() : U' ';
            if ((mark != u'~' || end - i == length) && canClose(mark, before, after))
                return true;
            i = end;
        }
        return false;
    }

    struct Run {
        std::size_t first, last;  // tokens
    };

    // The run of delimiters of one character that token `index` belongs to.
    Run runOf(std::size_t index, const std::vector<Mark>& marks) const
    {
        const QChar mark = markCharacter(m_tokens[index], marks);
        const auto sameMark = [&](std::size_t i) {
            return m_tokens[i].type != Token::Type::text && markCharacter(m_tokens[i], marks) == mark;
        };
        Run run{index, index};
        while (run.first > 0 && sameMark(run.first - 1))
            --run.first;
        while (run.last + 1 < m_tokens.size() && sameMark(run.last + 1))
            ++run.last;
        return run;
    }

    qsizetype characterCount(const Run& run, const std::vector<Mark>& marks) const
    {
        qsizetype count = 0;
        for (std::size_t i = run.first; i <= run.last; ++i) {
            const Token& token = m_tokens[i];
            count += markText(token.delimiter, marks[token.pair], token.type == Token::Type::open).size();
        }
        return count;
    }

    // Whether the delimiter token at `index` is read as written.
    bool readsAsWritten(std::size_t index, const std::vector<Mark>& marks) const
    {
        const Token& token = m_tokens[index];
        if (token.delimiter != Delimiter::strikethrough && marks[token.pair] == Mark::tag)
            return true;
        const QChar mark = markCharacter(token, marks);
        const Run run = runOf(index, marks);
        for (std::size_t i = run.first; i < run.last; ++i)
            if (m_tokens[i].type == Token::Type::close && m_tokens[i + 1].type == Token::Type::open)
                return false;
        const char32_t before = characterBefore(run.first, marks);
        const char32_t after = characterAfter(run.last, marks);
        if (token.type == Token::Type::close)
            return canClose(mark, before, after);
        // A run that can also close is first tried as a closer.
        if (mark != u'~' && canClose(mark, before, after) && closesOpenDelimiter(run, marks))
            return false;
        return canOpen(mark, before, after);
    }

    // Whether a run stands inside a word: neither white space nor
    // punctuation on either side.
    bool withinWord(const Run& run, const std::vector<Mark>& marks) const
    {
        const auto wordCharacter = [](char32_t c) { return !isSpace(c) && !isPunctuation(c); };
        return wordCharacter(characterBefore(run.first, marks)) && wordCharacter(characterAfter(run.last, marks));
    }

    // Whether a run that can open and close would close a delimiter of its
    // character still open before it. For "*" the parser keeps the rule of
    // three where either run stands inside a word: the two runs' lengths may
    // then not add up to a multiple of three unless both are multiples of
    // three.
    bool closesOpenDelimiter(const Run& run, const std::vector<Mark>& marks) const
    {
        const QChar mark = markCharacter(m_tokens[run.first], marks);
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < run.first; ++i) {
            const Token& token = m_tokens[i];
            if (token.type == Token::Type::text || markCharacter(token, marks) != mark)
                continue;
            if (token.type == Token::Type::open)
                open.push_back(i);
            else
                std::erase_if(open, [&](std::size_t o) { return m_tokens[o].pair == token.pair; });
        }
        if (mark != u'*')
            return !open.empty();
        const qsizetype length = characterCount(run, marks);
        const bool inWord = withinWord(run, marks);
        return std::any_of(open.begin(), open.end(), [&](std::size_t o) {
            const Run opener = runOf(o, marks);
            const qsizetype openerLength = characterCount(opener, marks);
            return openerLength % 3 == 0 || (openerLength + length) % 3 != 0 || !(inWord || withinWord(opener, marks));
        });
    }

    bool pairReadsAsWritten(std::size_t pair, const std::vector<Mark>& marks) const
    {
        std::optional<std::size_t> opener;
        for (std::size_t i = 0; i < m_tokens.size(); ++i) {
            const Token& token = m_tokens[i];
            if (token.type == Token::Type::text) {
                if (opener && token.formula && formulaClosesPair(token.text, m_tokens[*opener], marks))
                    return false;
                continue;
            }
            if (token.pair != pair)
                continue;
            if (!readsAsWritten(i, marks))
                return false;
            if (token.type == Token::Type::open)
                opener = i;
            else
                return true;
        }
        return true;
    }

    bool formulaClosesPair(const QString& formula, const Token& opener, const std::vector<Mark>& marks) const
    {
        const Mark mark = marks[opener.pair];
        if (opener.delimiter != Delimiter::strikethrough && mark == Mark::tag)
            return false;
        return formulaCanClose(formula, markCharacter(opener, marks),
                               markText(opener.delimiter, mark, true).size());
    }

    // Whether a delimiter ("*", "_", "~", "$") stands between token `index`
    // and the next white space. A pair written as tags holds none.
    bool delimiterFollows(std::size_t index, const std::vector<Mark>& marks) const
    {
        for (std::size_t i = index + 1; i < m_tokens.size(); ++i) {
            if (m_tokens[i].type != Token::Type::text) {
                if (markCharacter(m_tokens[i], marks) == u'>')
                    continue;
                return true;
            }
            for (QChar c : m_tokens[i].text) {
                if (isInlineWhiteSpace(c))
                    return false;
                if (c == u'*' || c == u'_' || c == u'~' || c == u'$')
                    return true;
            }
        }
        return false;
    }

    // The characters of the pairs, those in `tags` written as tags.
    std::vector<Mark> chosenMarks(const std::vector<bool>& tags) const
    {
        std::vector<Mark> marks(m_pairs, Mark::asterisk);
        for (std::size_t pair = 0; pair < m_pairs; ++pair)
            if (tags[pair])
                marks[pair] = Mark::tag;
        const auto allRead = [&] {
            for (std::size_t pair = 0; pair < m_pairs; ++pair)
                if (!pairReadsAsWritten(pair, marks))
                    return false;
            return true;
        };
        // A later pair's choice can spoil an earlier one (by fusing with it):
        // a second pass mends that, with tags at the latest.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t pair = 0; pair < m_pairs; ++pair) {
                if (marks[pair] == Mark::tag || pairReadsAsWritten(pair, marks))
                    continue;
                marks[pair] = pass == 0 && marks[pair] == Mark::asterisk ? Mark::underscore : Mark::tag;
                if (pass == 0 && !pairReadsAsWritten(pair, marks))
                    marks[pair] = Mark::tag;
            }
        }
        // Asterisks wherever they serve, so that writing the text again
        // (where tags are text) chooses the same.
        for (std::size_t pair = 0; pair < m_pairs; ++pair) {
            if (marks[pair] != Mark::underscore)
                continue;
            marks[pair] = Mark::asterisk;
            if (!allRead())
                marks[pair] = Mark::underscore;
        }
        return marks;
    }

    QString resolve() const
    {
        // Pairs written as tags read back as text, not as pairs: the other
        // pairs' characters are chosen again as if the tags had stood there
        // from the start, so that writing the text again chooses the same.
        std::vector<bool> tags(m_pairs, false);
        std::vector<Mark> marks = chosenMarks(tags);
        for (bool more = true; more;) {
            more = false;
            for (std::size_t pair = 0; pair < m_pairs; ++pair) {
                if (marks[pair] == Mark::tag && !tags[pair]) {
                    tags[pair] = true;
                    more = true;
                }
            }
            if (more)
                marks = chosenMarks(tags);
        }
        QString out;
        for (std::size_t i = 0; i < m_tokens.size(); ++i) {
            const Token& token = m_tokens[i];
            if (token.type == Token::Type::text) {
                out += !token.guarded.isEmpty() && delimiterFollows(i, marks) ? token.guarded : token.text;
            } else
                out += markText(token.delimiter, marks[token.pair], token.type == Token::Type::open);
        }
        return out;
    }
};

}  // namespace

bool InlineRun::sameFormatting(const InlineRun& a, const InlineRun& b)
{
    return a.flags == b.flags && a.link == b.link && a.linkTitle == b.linkTitle && a.imageURL == b.imageURL
        && a.imageTitle == b.imageTitle && a.rawMarkdownBlock == b.rawMarkdownBlock && !a.imageURL;
}

std::vector<InlineRun> InlineRun::mergeRuns(const std::vector<InlineRun>& runs)
{
    std::vector<InlineRun> merged;
    for (const InlineRun& run : runs) {
        if (!merged.empty() && sameFormatting(merged.back(), run))
            merged.back().text += run.text;
        else
            merged.push_back(run);
    }
    return merged;
}

QString InlineRun::writeMarkdown(const std::vector<InlineRun>& runs)
{
    // A "$" of the text may pair with any other written on the line, those in
    // link destinations and titles too.
    qsizetype dollars = 0;
    const auto count = [&](const std::optional<QString>& text) { dollars += text ? text->count(u'$') : 0; };
    for (const InlineRun& run : runs) {
        if (!run.imageURL)
            dollars += run.text.count(u'$');
        count(run.link);
        count(run.linkTitle);
        count(run.imageURL);
        count(run.imageTitle);
    }
    Writer::Formulas formulas;
    QString out = Writer(dollars > 1, false, formulas).write(runs);
    while (out.endsWith(lineSeparator))
        out.chop(1);
    out.replace(lineSeparator, QStringLiteral("\\\n"));
    return out;
}

QStringList InlineRun::openingDelimiters(qint64 flags)
{
    QStringList delimiters;
    if (flags & InlineIntent::strikethrough)
        delimiters.append(QStringLiteral("~~"));
    if (flags & InlineIntent::stronglyEmphasized)
        delimiters.append(QStringLiteral("**"));
    if (flags & InlineIntent::emphasized)
        delimiters.append(QStringLiteral("*"));
    return delimiters;
}

QString InlineRun::codeSpan(const QString& text, const std::set<qsizetype>& avoidedFences)
{
    const std::set<qsizetype> runLengths = backtickRunLengths(text);
    qsizetype fence = 1;
    while (runLengths.count(fence) || avoidedFences.count(fence))
        ++fence;
    QString body = text;
    body.replace(lineSeparator, u' ').replace(u'\n', u' ');
    // The parser strips one space at each end when both ends have one, and a
    // backtick at an end would join the fence.
    const bool allSpaces = std::all_of(body.begin(), body.end(), [](QChar c) { return c == u' '; });
    const bool pad = body.startsWith(u'`') || body.endsWith(u'`')
        || (!allSpaces && body.startsWith(u' ') && body.endsWith(u' '));
    const QString ticks(fence, u'`');
    const QString space = pad ? QStringLiteral(" ") : QString();
    return ticks + space + body + space + ticks;
}

std::set<qsizetype> InlineRun::wikiLinkOpenings(QStringView text)
{
    std::set<qsizetype> protectedPositions;
    qsizetype p = 0;
    while (p + 2 < text.size()) {
        if (text[p] != u'[' || text[p + 1] != u'[') {
            ++p;
            continue;
        }
        qsizetype q = p + 2;
        while (q < text.size() && text[q] != u'[' && text[q] != u']' && text[q] != u'\n' && text[q] != lineSeparator)
            ++q;
        if (q < text.size() && q > p + 2 && q + 1 < text.size() && text[q] == u']' && text[q + 1] == u']'
            && (q + 2 == text.size() || (text[q + 2] != u'(' && text[q + 2] != u'[' && text[q + 2] != u':'))) {
            protectedPositions.insert(p);
            protectedPositions.insert(p + 1);
            p = q + 2;
        } else {
            ++p;
        }
    }
    return protectedPositions;
}

QString InlineRun::escapeText(const QString& text, bool dollars, Context context)
{
    const std::set<qsizetype> protectedPositions = context == Context::text && text.contains(u"[[")
        ? wikiLinkOpenings(text)
        : std::set<qsizetype>();
    // Most text holds none of the characters that may need a backslash.
    const auto mayNeedEscape = [](QChar c) {
        switch (c.unicode()) {
        case u'\\': case u'*': case u'[': case u'<': case u'~': case u'$': case u'_':
        case u'&': case u'@': case u':': case u'.': case u'`': case u'\r':
            return true;
        default:
            return false;
        }
    };
    const qsizetype first = std::find_if(text.begin(), text.end(), mayNeedEscape) - text.begin();
    if (first == text.size())
        return text;
    QString result;
    result.reserve(text.size() + 8);
    result += QStringView(text).first(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = text[i];
        if (protectedPositions.count(i)) {
            result += c;
            continue;
        }
        // A backtick as a reference: a backslash would not stop it from
        // closing a code span that a backtick before it opens.
        if (c == u'`') {
            result += QStringLiteral("&#96;");
            continue;
        }
        // A carriage return in the text (md4c leaves one after an address at
        // a line's end) would end the line.
        if (c == u'\r') {
            result += QStringLiteral("&#13;");
            continue;
        }
        switch (c.unicode()) {
        case u'\\':
        case u'*':
        case u'[':
        case u'<':
        case u'~':
            result += u'\\';
            break;
        case u'$':
            if (dollars)
                result += u'\\';
            break;
        case u'_':
            if (!(isLetterOrNumber(text, i - 1) && isLetterOrNumber(text, i + 1)))
                result += u'\\';
            break;
        case u'&':
            if (startsCharacterReference(text, i))
                result += u'\\';
            break;
        case u'@':
        case u':':
        case u'.':
            if (startsAutolink(text, i))
                result += u'\\';
            break;
        default:
            break;
        }
        result += c;
    }
    return result;
}

QString escapeLinkDestination(const QString& destination, bool inAngleBrackets)
{
    // Parentheses stay as they are where they pair up: a backslash before one
    // would read as a TeX delimiter to the browser.
    qsizetype depth = 0;
    bool balanced = true;
    for (QChar c : destination) {
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth < 0)
            balanced = false;
    }
    balanced = balanced && depth == 0;
    const bool pointy = inAngleBrackets || destination.isEmpty() || destination.startsWith(u'<') || !balanced
        || std::any_of(destination.begin(), destination.end(), isSpaceOrControl);
    // Most destinations hold none of the characters that may need a backslash.
    const auto mayNeedEscape = [](QChar c) {
        switch (c.unicode()) {
        case u'<': case u'>': case u'`': case u'*': case u'~': case u'$': case u'_': case u'\\': case u'&':
        case u'[': case u']':
            return true;
        default:
            return false;
        }
    };
    const std::set<qsizetype> hiddenAddresses = addressesAfterDelimiters(destination);
    const qsizetype first = std::min<qsizetype>(
        std::find_if(destination.begin(), destination.end(), mayNeedEscape) - destination.begin(),
        hiddenAddresses.empty() ? destination.size() : *hiddenAddresses.begin());
    QString result;
    result.reserve(destination.size() + 4);
    result += QStringView(destination).first(first);
    for (qsizetype i = first; i < destination.size(); ++i) {
        const QChar c = destination[i];
        // A backtick could open a code span across the link or close one
        // opened before it, escaped or not, so it is written as a reference.
        if (c == u'`' || hiddenAddresses.count(i)) {
            result += numericReference(c);
            continue;
        }
        // A delimiter of emphasis or strikethrough could close one opened
        // before the link, a dollar sign could pair with another into a
        // formula across the link, and a bracket with one outside it into a
        // link over it. (A "_" before an address written as a reference
        // stands before the reference's "&".)
        const bool delimiter = c == u'*' || c == u'~' || c == u'$' || c == u'[' || c == u']'
            || (c == u'_'
                && !(isLetterOrNumber(destination, i - 1) && isLetterOrNumber(destination, i + 1)
                     && !hiddenAddresses.count(i + 1)));
        const bool escaped = (pointy && (c == u'<' || c == u'>')) || delimiter
            || (c == u'\\' && (i + 1 == destination.size() || isASCIIPunctuation(destination[i + 1])))
            || (c == u'&' && startsCharacterReference(destination, i));
        if (escaped)
            result += u'\\';
        result += c;
    }
    return pointy ? u'<' + result + u'>' : result;
}

QString escapeInfoString(const QString& language)
{
    // The parser takes the language up to the first white space, and drops
    // what white space ends the line: the language's own is a reference.
    QString result;
    for (QChar c : escapedWith(language, u"\\")) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v')
            result += numericReference(c);
        else
            result += c;
    }
    return result;
}

QString linkTitleSuffix(const std::optional<QString>& title)
{
    if (!title)
        return {};
    // Delimiters of emphasis, strikethrough and formulas and brackets in the
    // title could pair with those of the text around the link; a backtick,
    // escaped or not, could close a code span opened before it.
    return QStringLiteral(" \"") + escapedWith(*title, QStringLiteral("\"\\*_~$[]")).replace(u'`', QStringLiteral("&#96;"))
        + u'"';
}

QString escapeLineStart(const QString& line, bool continuation)
{
    if (line.isEmpty())
        return line;
    const QChar first = line[0];
    if (first == u'#') {
        qsizetype run = 0;
        while (run < line.size() && line[run] == u'#')
            ++run;
        if (run <= 6 && (run == line.size() || line[run] == u' ' || line[run] == u'\t'))
            return u'\\' + line;
        return line;
    }
    if (first == u'>')
        return u'\\' + line;
    if ((first == u'-' || first == u'+') && (line.size() == 1 || line[1] == u' ' || line[1] == u'\t'))
        return u'\\' + line;  // a list item
    if (first == u'-' || first == u'=') {
        const QStringView body = QStringView(line).trimmed();
        const bool marks = std::all_of(body.begin(), body.end(), [&](QChar c) { return c == first; });
        const bool rule = first == u'-' && body.count(u'-') >= 3
            && std::all_of(body.begin(), body.end(), [](QChar c) { return c == u'-' || c == u' ' || c == u'\t'; });
        // Three "-" make a rule; after a paragraph line, a line of "=" or "-"
        // underlines it as a heading.
        if (rule || (marks && continuation))
            return u'\\' + line;
        return line;
    }
    qsizetype digits = 0;
    while (digits < line.size() && hasNumericType(scalarAt(line, digits)) && !line[digits].isSpace()) {
        if (line[digits].isHighSurrogate())
            ++digits;
        ++digits;
    }
    if (digits > 0 && digits < line.size() && (line[digits] == u'.' || line[digits] == u')')
        && (digits + 1 == line.size() || line[digits + 1] == u' ' || line[digits + 1] == u'\t'))
        return line.first(digits) + u'\\' + line.sliced(digits);
    return line;
}

QString escapePipes(const QString& line)
{
    QString result;
    for (qsizetype i = 0; i < line.size();) {
        if (line[i] == u'\\' && i + 1 < line.size()) {
            result += line.sliced(i, 2);
            i += 2;
            continue;
        }
        if (line[i] == u'`') {
            qsizetype run = i;
            while (run < line.size() && line[run] == u'`')
                ++run;
            const QString fence = line.sliced(i, run - i);
            const qsizetype close = line.indexOf(fence, run);
            const qsizetype end = close < 0 ? run : close + fence.size();
            result += line.sliced(i, end - i);
            i = end;
            continue;
        }
        if (line[i] == u'|')
            result += u'\\';
        result += line[i++];
    }
    return result;
}

QString withLineEdgesWritten(QString line)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // A line of white space alone keeps its first character: an empty line
    // would end the paragraph.
    qsizetype end = line.size();
    while (end > 1 && isBlank(line[end - 1]))
        --end;
    line.truncate(end);
    if (!line.isEmpty() && isBlank(line.front()))
        line = numericReference(line.front()) + line.sliced(1);
    return line;
}

QStringList paragraphLines(const QString& markdown)
{
    // An empty line would end the paragraph.
    QStringList lines = markdown.split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        lines.append(QString());
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines[i] = withLineEdgesWritten(escapeLineStart(lines[i], i > 0));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (MarkdownBlockPreserver::startsTable(lines, i)) {
            lines[i] = escapePipes(lines[i]);
            lines[i + 1] = escapePipes(lines[i + 1]);
        }
    }
    return lines;
}

QString unescapeMarkdown(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && isASCIIPunctuation(text[i + 1])) {
            result += text[++i];
            continue;
        }
        result += text[i];
    }
    return result;
}

}  // namespace verrin
