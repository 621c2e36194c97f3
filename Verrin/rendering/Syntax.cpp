/*
 * Turns the text of a code block into coloured ranges. A Highlighter wraps a Lexer that keeps its
 * position between calls, so a long block can be lexed a stretch at a time; highlight() does it in
 * one go. The language's switches pick a diff, markup or generic step, and each step consumes at
 * least one unit, emits what it recognises and returns where the next one begins. That guarantee
 * of progress ends the loop. Separately, languageNamed() finds the description to lex with, and
 * kindColor() maps a token's kind to a colour of the theme.
 */
#include "Verrin/rendering/Syntax.h"

#include "base/UnicodeText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace verrin::Syntax {

namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Besides the newline this accepts U+2028, the line separator, so line comments, single-line
// strings and diff lines end at either.
bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == 0x2028;
}

bool isLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// From U+00C0 up nearly everything counts as a letter, surrogate halves included, so accented, CJK
// and supplementary-plane names stay whole. The general punctuation block and the ideographic
// space are cut out; U+2028 lies in that block, so a word cannot run across a line separator.
bool isWordStart(char16_t c)
{
    return isLetter(c) || (c >= 0x00C0 && !(c >= 0x2000 && c <= 0x206F) && c != 0x3000);
}

}  // namespace

// One lexing pass over a block's code units, a stretch at a time.
class Highlighter::Lexer {
public:
    Lexer(const QString& text, const Language& language) : m_text(text), m_language(language)
    {
        // Quotes beyond ASCII do not fit the table; isQuote() looks those up in the language's own
        // list.
        for (QChar quote : language.quotes)
            if (quote.unicode() < m_asciiQuotes.size())
                m_asciiQuotes[quote.unicode()] = true;
    }

    // A step begun before `end` is always finished, so the position may land past it; a later call
    // with an `end` already passed returns nothing. Handing over the vector leaves an empty one
    // for the next stretch.
    std::vector<Token> until(qsizetype end)
    {
        end = std::min(end, size());
        while (m_at < end)
            m_at = m_language.diff ? diffStep(m_at) : m_language.markup ? markupStep(m_at) : genericStep(m_at);
        return std::exchange(m_out, {});
    }

private:
    const QString& m_text;
    const Language& m_language;
    std::vector<Token> m_out;
    qsizetype m_at = 0;  // where the next step begins
    // The language's ASCII quotes, tested at every unit that begins no token.
    std::array<bool, 128> m_asciiQuotes{};

    bool isQuote(char16_t c) const
    {
        return c < m_asciiQuotes.size() ? m_asciiQuotes[c] : m_language.quotes.contains(QChar(c));
    }

    qsizetype size() const { return m_text.size(); }
    // Reading past the end gives a null unit, so steps can look ahead freely; where a real null
    // unit could be mistaken for the end, they compare the index with the size as well.
    char16_t at(qsizetype i) const { return i < size() ? m_text[i].unicode() : u'\0'; }
    // The first unit is compared here: most positions begin no prefix.
    bool startsAt(qsizetype i, const QString& prefix) const
    {
        return !prefix.isEmpty() && at(i) == prefix.front().unicode()
            && QStringView(m_text).sliced(i).startsWith(prefix);
    }

    void emit(qsizetype start, qsizetype end, Kind kind)
    {
        end = std::min(end, size());
        if (end > start)
            m_out.push_back({start, end - start, kind});
    }

    // With dashed words, "font-size" is one word; otherwise it is "font" and "size" with an
    // unmarked dash between. A dash never starts a word.
    bool continuesWord(char16_t c) const
    {
        return isWordStart(c) || isDigit(c) || (c == u'-' && m_language.dashedWords);
    }

    qsizetype wordEnd(qsizetype i) const
    {
        while (i < size() && continuesWord(at(i)))
            ++i;
        return i;
    }

    qsizetype nextNonBlank(qsizetype i) const
    {
        while (i < size() && isBlank(at(i)))
            ++i;
        return i;
    }

    qsizetype lineEnd(qsizetype i) const
    {
        while (i < size() && !isLineBreak(at(i)))
            ++i;
        return i;
    }

    // The order of the tests decides ties. Block comments come before line comments, since one
    // opener may begin with the other, as "--[[" does with "--". Both come before quotes and '#',
    // so a '#' that opens a comment is not taken for a hash word.
    qsizetype genericStep(qsizetype w)
    {
        if (m_language.blockComment && startsAt(w, m_language.blockComment->first)) {
            const qsizetype close = m_text.indexOf(m_language.blockComment->second, w + m_language.blockComment->first.size());
            // An unclosed comment runs to the end of the code.
            const qsizetype end = close < 0 ? size() : close + m_language.blockComment->second.size();
            emit(w, end, Kind::comment);
            return end;
        }
        for (const QString& prefix : m_language.lineComments)
            if (startsAt(w, prefix)) {
                const qsizetype end = lineEnd(w);
                emit(w, end, Kind::comment);
                return end;
            }
        const char16_t c = at(w);
        if (isQuote(c)) {
            const qsizetype end = stringEnd(w, c);
            const char16_t after = at(nextNonBlank(end));
            // A quoted string followed by ':' or '=' is a key where the language has keys: in
            // {"a": "b"} the first is an attribute, the second a string.
            const bool isKey = m_language.keys && nextNonBlank(end) < size() && (after == u':' || after == u'=');
            emit(w, end, isKey ? Kind::attribute : Kind::string);
            return end;
        }
        if (isDigit(c) || (c == u'.' && isDigit(at(w + 1)))) {
            const qsizetype end = numberEnd(w);
            emit(w, end, Kind::number);
            return end;
        }
        if (c == u'#' && m_language.hashWords && w + 1 < size())
            return hashWord(w);
        if (c == u'$' && m_language.dollarVariables && w + 1 < size())
            return dollarVariable(w);
        if (c == u'@' && m_language.attributes && isWordStart(at(w + 1))) {
            const qsizetype end = wordEnd(w + 1);
            // The lookup includes the '@', so the keyword list must hold such words with it.
            emit(w, end, m_language.keywords.contains(m_text.sliced(w, end - w)) ? Kind::keyword : Kind::attribute);
            return end;
        }
        if (isWordStart(c)) {
            const qsizetype end = wordEnd(w);
            classifyWord(w, end);
            return end;
        }
        return w + 1;
    }

    // Returns the position after the closing quote, or the end of the code when there is none. An
    // empty "" is not mistaken for a triple quote, as the third unit must match too.
    qsizetype stringEnd(qsizetype w, char16_t quote) const
    {
        if (m_language.tripleQuotes && at(w + 1) == quote && at(w + 2) == quote && w + 2 < size()) {
            qsizetype i = w + 3;
            while (i < size()) {
                if (at(i) == u'\\') {
                    // A backslash takes the next unit with it, so an escaped quote does not close
                    // the string. This may step past the end, which the loop condition and the
                    // final return absorb.
                    i += 2;
                    continue;
                }
                if (at(i) == quote && at(i + 1) == quote && at(i + 2) == quote && i + 2 < size())
                    return i + 3;
                ++i;
            }
            return size();
        }
        const bool multiline = m_language.multilineQuotes.contains(QChar(quote));
        qsizetype i = w + 1;
        while (i < size()) {
            const char16_t c = at(i);
            if (c == u'\\') {
                i += 2;
                continue;
            }
            if (c == quote || (!multiline && isLineBreak(c)))
                return i + 1;
            ++i;
        }
        return size();
    }

    // Letters are taken along, so "0xFF" and "10px" are single numbers. A dot belongs only before
    // a digit: "1.5" is whole, while "1..5" stops after the 1 and resumes as ".5".
    qsizetype numberEnd(qsizetype i) const
    {
        while (i < size()) {
            const char16_t c = at(i);
            if (isLetter(c) || isDigit(c) || (c >= 0x00C0 && !(c >= 0x2000 && c <= 0x206F) && c != 0x3000)
                || (c == u'.' && isDigit(at(i + 1))))
                ++i;
            else
                break;
        }
        return i;
    }

    // Marks "#[...]" as an attribute and "#include" as a keyword, the '#' included. Before
    // anything else the '#' stays plain and the next step begins right after it.
    qsizetype hashWord(qsizetype w)
    {
        const char16_t next = at(w + 1);
        if (next == u'[') {
            qsizetype i = w + 2;
            while (i < size() && at(i) != u']' && !isLineBreak(at(i)))
                ++i;
            const qsizetype end = std::min(i + 1, size());
            emit(w, end, Kind::attribute);
            return end;
        }
        if (isWordStart(next)) {
            const qsizetype end = wordEnd(w + 1);
            emit(w, end, Kind::keyword);
            return end;
        }
        return w + 1;
    }

    qsizetype dollarVariable(qsizetype w)
    {
        const char16_t next = at(w + 1);
        if (next == u'(' || next == u'{') {
            const char16_t close = next == u'(' ? u')' : u'}';
            qsizetype i = w + 2;
            while (i < size() && at(i) != close && !isLineBreak(at(i)))
                ++i;
            const qsizetype end = std::min(i + 1, size());
            emit(w, end, Kind::type);
            return end;
        }
        // Dashes end the name even in languages with dashed words: "$HOME-x" marks "$HOME". In
        // "$1" the '$' stays plain and the digit becomes a number in the next step.
        if (isWordStart(next)) {
            qsizetype i = w + 1;
            while (i < size() && (isWordStart(at(i)) || isDigit(at(i))))
                ++i;
            emit(w, i, Kind::type);
            return i;
        }
        return w + 1;
    }

    // The first match wins: keyword, listed type, key, call, capitalised type. So "if (" stays a
    // keyword. A word that matches none gets no token.
    void classifyWord(qsizetype s, qsizetype e)
    {
        // The word is looked up in place, without a copy of its own.
        QString word = QString::fromRawData(m_text.constData() + s, e - s);
        if (m_language.caseInsensitive)
            word = lowercased(word);
        if (m_language.keywords.contains(word))
            return emit(s, e, Kind::keyword);
        if (m_language.types.contains(word))
            return emit(s, e, Kind::type);
        const qsizetype nextAt = nextNonBlank(e);
        const char16_t n = nextAt < size() ? at(nextAt) : u'\0';
        if (m_language.keys && (n == u':' || n == u'=')) {
            qsizetype lineStart = s;
            while (lineStart > 0 && !isLineBreak(at(lineStart - 1)))
                --lineStart;
            // Without dashed words only the first word of a line can be a key: in "a: b = 1", "a"
            // is an attribute and "b" goes on to the tests below.
            if (m_language.dashedWords || nextNonBlank(lineStart) == s)
                return emit(s, e, Kind::attribute);
        }
        if (n == u'(' || (n == u'!' && at(e + 1) == u'(' && e + 1 < size()))
            return emit(s, e, Kind::call);
        if (m_language.capitalizedTypes && at(s) >= u'A' && at(s) <= u'Z')
            return emit(s, e, Kind::type);
    }

    qsizetype markupStep(qsizetype j)
    {
        if (startsAt(j, QStringLiteral("<!--"))) {
            const qsizetype close = m_text.indexOf(QStringLiteral("-->"), j + 4);
            const qsizetype end = close < 0 ? size() : close + 3;
            emit(j, end, Kind::comment);
            return end;
        }
        if (at(j) == u'&') {
            qsizetype i = j + 1;
            while (i < size() && (isWordStart(at(i)) || isDigit(at(i)) || at(i) == u'#'))
                ++i;
            // "&amp;" is marked as a number; without the semicolon the run is skipped unmarked.
            if (at(i) == u';' && i < size()) {
                emit(j, i + 1, Kind::number);
                return i + 1;
            }
            return i;
        }
        // A '<' before a blank or a digit, as in "a < b", opens no tag and stays plain.
        if (at(j) == u'<' && j + 1 < size()
            && (QStringView(u"!/?").contains(QChar(at(j + 1))) || isWordStart(at(j + 1))))
            return tag(j);
        return j + 1;
    }

    // Emits several tokens in one step: for <a href="x"> these are "<a", "href", the quoted value
    // and ">". The name may hold '!', '/' and '?', so "</div" and "<?xml" are one keyword each. An
    // unclosed tag runs to the end of the code.
    qsizetype tag(qsizetype j)
    {
        const auto isNameUnit = [](char16_t c) {
            return isWordStart(c) || isDigit(c) || QStringView(u"-:!/?").contains(QChar(c));
        };
        qsizetype i = j + 1;
        while (i < size() && isNameUnit(at(i)))
            ++i;
        emit(j, std::max(i, j + 2), Kind::keyword);
        i = std::max(i, j + 2);
        while (i < size()) {
            const char16_t c = at(i);
            if (c == u'>') {
                emit(i, i + 1, Kind::keyword);
                return i + 1;
            }
            if (c == u'"' || c == u'\'') {
                const qsizetype end = markupStringEnd(i, c);
                emit(i, end, Kind::string);
                i = end;
            } else if (isWordStart(c)) {
                qsizetype end = i;
                while (end < size() && (isWordStart(at(end)) || isDigit(at(end)) || at(end) == u'-' || at(end) == u':'))
                    ++end;
                emit(i, end, Kind::attribute);
                i = end;
            } else {
                ++i;
            }
        }
        return i;
    }

    // Outside triple quotes, an attribute value may span lines whatever the language's multiline
    // quotes are.
    qsizetype markupStringEnd(qsizetype i, char16_t quote) const
    {
        if (m_language.tripleQuotes && at(i + 1) == quote && at(i + 2) == quote && i + 2 < size())
            return stringEnd(i, quote);
        qsizetype k = i + 1;
        while (k < size()) {
            if (at(k) == u'\\') {
                k += 2;
                continue;
            }
            if (at(k) == quote)
                return k + 1;
            ++k;
        }
        return size();
    }

    // Judges a whole line by its beginning. "+++" and "---" are held back from the inserted and
    // deleted tests so that they reach the keyword test for file headers. Context lines get no
    // token.
    qsizetype diffStep(qsizetype start)
    {
        const qsizetype end = lineEnd(start);
        const QStringView line = QStringView(m_text).sliced(start, end - start);
        if (line.startsWith(u'+') && !line.startsWith(u"+++"))
            emit(start, end, Kind::inserted);
        else if (line.startsWith(u'-') && !line.startsWith(u"---"))
            emit(start, end, Kind::deleted);
        else if (line.startsWith(u"@@"))
            emit(start, end, Kind::type);
        else if (line.startsWith(u"diff ") || line.startsWith(u"+++") || line.startsWith(u"---"))
            emit(start, end, Kind::keyword);
        // Steps over the line break; after the last line this is one past the size, which ends the
        // loop.
        return end + 1;
    }
};

Highlighter::Highlighter(const QString& code, const Language& language)
    : m_lexer(std::make_unique<Lexer>(code, language))
{
}

// Defined here because destroying the unique_ptr needs the complete Lexer, which the header only
// declares.
Highlighter::~Highlighter() = default;

std::vector<Token> Highlighter::until(qsizetype end)
{
    return m_lexer->until(end);
}

std::optional<Language> languageNamed(const std::optional<QString>& info)
{
    if (!info)
        return std::nullopt;
    const QStringList words = lowercased(*info).split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    const QString& word = words.front();
    // The word itself is the fallback, so a language's own name needs no alias entry.
    const QString name = languageAliases().value(word, word);
    const auto language = languages().constFind(name);
    if (language == languages().constEnd())
        return std::nullopt;
    return *language;
}

std::vector<Token> highlight(const QString& code, const Language& language)
{
    return Highlighter(code, language).until(code.size());
}

ThemeColor paletteColor(Kind kind)
{
    // Indexed by the value of Kind, as are the names below: both arrays must keep the enum's order
    // and grow with it. Each pair is light, then dark.
    static const std::array<std::pair<QRgb, QRgb>, 9> palette{{
        {0x9B2393, 0xFC5FA3}, {0x0B4F79, 0x5DD8FF}, {0xC41A16, 0xFC6A5D}, {0x5D6C79, 0x7F8C98}, {0x1C00CF, 0xD0BF69},
        {0x326D74, 0x67B7A4}, {0x815F03, 0xFD8F3F}, {0x1F7A33, 0x6BD17E}, {0xC41A16, 0xFC6A5D},
    }};
    const auto& [light, dark] = palette[size_t(kind)];
    return {QColor(light), QColor(dark)};
}

// These names are also the setting keys kindColor() asks the theme for, so changing one
// disconnects themes that set it.
QString kindName(Kind kind)
{
    static const std::array<const char*, 9> names{"keyword", "type", "string", "comment", "number",
                                                  "call", "attribute", "inserted", "deleted"};
    return QString::fromLatin1(names[size_t(kind)]);
}

ThemeColor kindColor(Kind kind, const Theme& theme)
{
    if (const auto own = Theme::color(theme.setting(ThemeSheet::Element::codeBlock, kindName(kind))))
        return *own;
    if (theme.isOn(ThemeSheet::Element::codeBlock, QStringLiteral("syntax-colors")))
        return paletteColor(kind);
    // With the palette off, the nine kinds share four theme colours.
    switch (kind) {
    case Kind::keyword:
    case Kind::number:
        return theme.link;
    case Kind::type:
    case Kind::call:
    case Kind::inserted:
        return theme.text;
    case Kind::comment:
        return theme.tertiary;
    case Kind::string:
    case Kind::attribute:
    case Kind::deleted:
        return theme.secondary;
    }
    return theme.text;
}

}  // namespace verrin::Syntax
