// Page macros: the definition commands and the expansion of defined names.

#include "math/Parser.h"

#include "math/ParserText_p.h"
#include "math/SymbolTables.h"

#include <algorithm>

namespace verrin::math {

qsizetype Parser::expansionRoom() const
{
    return m_lengthLimit - m_source.length();
}

bool Parser::expandMacro(NameView name)
{
    const MathMacros::Macro* macro = m_macros.find(name);
    if (!macro)
        return false;
    if (++m_expansions > maxExpansions)
        fail(MathError::Kind::tooLong);
    std::vector<Name> arguments;
    for (int k = 0; k < macro->parameters; ++k) {
        if (k > 0 || !macro->defaultFirst) {
            arguments.push_back(readMacroArgument());
            continue;
        }
        skipBlanks();
        if (m_source.peek() != U'[') {
            arguments.push_back(*macro->defaultFirst);
            continue;
        }
        // Brackets do not nest: the argument runs to the first "]".
        m_source.advance();
        const NameView rest = m_source.unread();
        const size_t close = std::min(rest.find(U']'), rest.size());
        arguments.emplace_back(rest.substr(0, close));
        m_source.advance(qsizetype(std::min(close + 1, rest.size())));
    }
    const Name expansion = substitute(*macro, arguments);
    if (!m_macros.chargeExpansion(qsizetype(expansion.size())))
        fail(MathError::Kind::tooLong);
    m_source.insert(expansion);
    return true;
}

// The body with the arguments in place of #1 ... #9 and one # for ##. Fails
// as soon as the result would not fit the source's length limit, before a
// body full of references to a long argument can take unbounded memory.
Name Parser::substitute(const MathMacros::Macro& macro, const std::vector<Name>& arguments) const
{
    const qsizetype room = expansionRoom();
    Name result;
    const Name& body = macro.body;
    for (size_t k = 0; k < body.size(); ++k) {
        const char32_t c = body[k];
        const char32_t following = k + 1 < body.size() ? body[k + 1] : 0;
        if (c == U'#' && following == U'#') {
            result += U'#';
            ++k;
        } else if (c == U'#' && following >= U'1' && following <= U'9'
                   && size_t(following - U'0') <= arguments.size()) {
            result += arguments[following - U'1'];
            ++k;
        } else {
            result += c;
        }
        if (qsizetype(result.size()) > room)
            fail(MathError::Kind::tooLong);
    }
    return result;
}

std::optional<Name> Parser::readMacroName()
{
    skipBlanks();
    if (m_source.peek() == U'\\' && m_source.peek(1) != SourceBuffer::endOfSource) {
        m_source.advance();
        return readCommandName();
    }
    if (m_source.peek() != U'{')
        return std::nullopt;
    m_source.advance();
    const Name text = rawGroupText();
    NameView name = trimmedText(text);
    if (!name.empty() && name.front() == U'\\')
        name.remove_prefix(1);
    return Name(name);
}

Name Parser::readMacroArgument()
{
    skipBlanks();
    if (m_source.atEnd())
        return {};
    const qsizetype start = m_source.position();
    const char32_t c = m_source.next();
    if (c == U'{')
        return rawGroupText();
    if (c == U'\\')
        readCommandName();
    return Name(m_source.readSince(start));
}

NodeList Parser::emptyNameError(NameView command) const
{
    return {Node::Error{QStringLiteral("\\") + toQString(command) + QStringLiteral("{}")}};
}

NodeList Parser::defineCommand(NameView command, Expanding expanding)
{
    const std::optional<Name> name = readMacroName();
    if (!name)
        return {};
    // Parameter text: only the highest #n counts; delimiters have no effect.
    int parameters = 0;
    while (!m_source.atEnd() && m_source.peek() != U'{') {
        if (m_source.peek() == U'#' && isDigit(m_source.peek(1))) {
            parameters = std::max(parameters, int(m_source.peek(1) - U'0'));
            m_source.advance(2);
        } else {
            m_source.advance();
        }
    }
    Name body = readArgumentText();
    if (expanding == Expanding::yes)
        body = expandBody(std::move(body));
    if (name->empty())
        return emptyNameError(command);
    m_macros.defineMacro(*name, {parameters, std::nullopt, std::move(body)});
    return {};
}

NodeList Parser::newCommand(NameView command, Provide provide)
{
    if (m_source.peek() == U'*')
        m_source.advance();
    const std::optional<Name> name = readMacroName();
    if (!name)
        return {};
    int parameters = 0;
    if (const std::optional<Name> count = readOptionalText())
        parameters = int(std::clamp(readInteger(trimmedText(*count)).value_or(0), 0LL, 9LL));
    std::optional<Name> defaultFirst = readOptionalText();
    Name body = readArgumentText();
    if (name->empty())
        return emptyNameError(command);
    if (provide == Provide::yes && (m_macros.find(*name) || lookup(symbolTable(), *name)))
        return {};
    if (parameters < 1)
        defaultFirst.reset();
    m_macros.defineMacro(*name, {parameters, std::move(defaultFirst), std::move(body)});
    return {};
}

NodeList Parser::letCommand(NameView command, Future future)
{
    const std::optional<Name> name = readMacroName();
    if (!name)
        return {};
    skipBlanks();
    const qsizetype position = m_source.position();
    Name value;
    if (future == Future::no) {
        if (m_source.peek() == U'=') {
            m_source.advance();
            skipBlanks();
        }
        value = readMacroArgument();
    } else {
        // \futurelet looks at two tokens and leaves both to be parsed.
        readMacroArgument();
        value = readMacroArgument();
        m_source.rewind(position);
    }
    if (name->empty())
        return emptyNameError(command);
    m_macros.defineMacro(*name, {0, std::nullopt, std::move(value)});
    return {};
}

Name Parser::expandBody(Name text)
{
    for (int pass = 1;; ++pass) {
        bool replaced = false;
        Name result;
        for (size_t k = 0; k < text.size();) {
            if (text[k] != U'\\' || k + 1 >= text.size() || !isASCIILetter(text[k + 1])) {
                result += text[k++];
            } else {
                size_t end = k + 1;
                while (end < text.size() && isASCIILetter(text[end]))
                    ++end;
                const MathMacros::Macro* macro = m_macros.find(NameView(text).substr(k + 1, end - k - 1));
                if (macro && macro->parameters == 0) {
                    if (++m_expansions > maxExpansions || !m_macros.chargeExpansion(qsizetype(macro->body.size())))
                        fail(MathError::Kind::tooLong);
                    result += macro->body;
                    replaced = true;
                } else {
                    result.append(text, k, end - k);
                }
                k = end;
            }
            if (qsizetype(result.size()) > m_lengthLimit)
                fail(MathError::Kind::tooLong);
        }
        text = std::move(result);
        if (!replaced || pass >= maxFullExpansionPasses)
            return text;
    }
}

}  // namespace verrin::math
